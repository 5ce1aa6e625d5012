#!/usr/bin/python3
"""A second reading of orbits for the tests of orbit/: python3-sgp4's propagator
with a topocentric conversion of its own, written apart from the C++ one.

  sgp4_reference.py afspc VERIFICATION.TLE
      every case of the verification set in the AFSPC mode, at the times of its
      line 2: "INDEX TSINCE X Y Z VX VY VZ" (km, km/s) or "INDEX TSINCE error CODE"
  sgp4_reference.py look TLE_FILE LAT LON HEIGHT_M START_UNIX_S MINUTES STEP_S FREQ_HZ
      "look UNIX_S AZIMUTH ELEVATION RANGE_KM RANGE_RATE_KM_S DOPPLER_HZ" a line
  sgp4_reference.py passes TLE_FILE LAT LON HEIGHT_M START_UNIX_S DAYS MIN_ELEVATION
      "pass AOS_UNIX_S TCA_UNIX_S LOS_UNIX_S MAX_ELEVATION" a line

The TLE file holds one set (an optional name line, then its two lines). The range
rate here is the range's change over two seconds, not a velocity transformed, and the
local frame is south-east-zenith, so that the two readings share no shortcut.
"""
import math
import sys

from sgp4 import io
from sgp4.api import Satrec
from sgp4.earth_gravity import wgs72
from sgp4.propagation import sgp4

C_KM_S = 299792.458
UNIX_EPOCH_JD = 2440587.5


def read_set(path):
    lines = [l.rstrip() for l in open(path) if l.strip()]
    first = next(i for i, l in enumerate(lines) if l.startswith('1 '))
    return Satrec.twoline2rv(lines[first], lines[first + 1])


def gmst(jd_whole, jd_fraction):
    # IAU-82, seconds of time
    t = ((jd_whole - 2451545.0) + jd_fraction) / 36525.0
    seconds = (67310.54841 + (876600.0 * 3600.0 + 8640184.812866) * t + 0.093104 * t * t - 6.2e-6 * t * t * t)
    return math.radians((seconds / 240.0) % 360.0)


def station_ecef(lat_deg, lon_deg, height_m):
    a = 6378.137
    f = 1.0 / 298.257223563
    b = a * (1.0 - f)
    lat = math.radians(lat_deg)
    lon = math.radians(lon_deg)
    # from the reduced latitude, a route apart from the prime vertical radius
    beta = math.atan2(b * math.sin(lat), a * math.cos(lat))
    h = height_m / 1000.0
    rho = a * math.cos(beta) + h * math.cos(lat)
    z = b * math.sin(beta) + h * math.sin(lat)
    return (rho * math.cos(lon), rho * math.sin(lon), z)


class Observer:
    def __init__(self, sat, lat, lon, height_m):
        self.sat = sat
        self.lat = math.radians(lat)
        self.lon = math.radians(lon)
        self.site = station_ecef(lat, lon, height_m)

    def position(self, unix_s):
        days, seconds = divmod(unix_s, 86400.0)
        jd = UNIX_EPOCH_JD + days
        fr = seconds / 86400.0
        error, r, _ = self.sat.sgp4(jd, fr)
        if error:
            raise RuntimeError('sgp4 error %d' % error)
        theta = gmst(jd, fr)
        c, s = math.cos(theta), math.sin(theta)
        x = c * r[0] + s * r[1]
        y = -s * r[0] + c * r[1]
        return (x - self.site[0], y - self.site[1], r[2] - self.site[2])

    def look(self, unix_s):
        dx, dy, dz = self.position(unix_s)
        sl, cl = math.sin(self.lat), math.cos(self.lat)
        so, co = math.sin(self.lon), math.cos(self.lon)
        # rotate by the longitude about z, then by the colatitude about the new y
        x1 = co * dx + so * dy
        y1 = -so * dx + co * dy
        south = sl * x1 - cl * dz
        east = y1
        zenith = cl * x1 + sl * dz
        rng = math.sqrt(dx * dx + dy * dy + dz * dz)
        elevation = math.degrees(math.asin(zenith / rng))
        azimuth = math.degrees(math.atan2(east, -south)) % 360.0
        return azimuth, elevation, rng

    def range_rate(self, unix_s):
        # five-point central difference, half a second apart
        r = lambda dt: self.look(unix_s + dt)[2]
        return (r(-1.0) - 8.0 * r(-0.5) + 8.0 * r(0.5) - r(1.0)) / 6.0


def afspc(path):
    lines = [l.rstrip('\r\n') for l in open(path)]
    index = 0
    for i, line in enumerate(lines):
        if not line.startswith('1 '):
            continue
        line1, line2 = line[:69], lines[i + 1][:69]
        start, stop, step = (float(v) for v in lines[i + 1][69:].split())
        sat = io.twoline2rv(line1, line2, wgs72, opsmode='a')
        times = []
        t = start
        while t <= stop:
            times.append(t)
            t += step
        if t - stop < step - 1e-6:
            times.append(stop)
        if start != 0.0:
            times.insert(0, 0.0)
        for t in times:
            r, v = sgp4(sat, t)
            if sat.error:
                print('%d %.8f error %d' % (index, t, sat.error))
                break
            print('%d %.8f %.9f %.9f %.9f %.12f %.12f %.12f' % ((index, t) + tuple(r) + tuple(v)))
        index += 1


def look(path, lat, lon, height_m, start, minutes, step, freq):
    observer = Observer(read_set(path), lat, lon, height_m)
    t = start
    while t <= start + minutes * 60.0 + 1e-9:
        azimuth, elevation, rng = observer.look(t)
        rate = observer.range_rate(t)
        print('look %.3f %.6f %.6f %.6f %.9f %.3f' % (t, azimuth, elevation, rng, rate, -freq * rate / C_KM_S))
        t += step


def passes(path, lat, lon, height_m, start, days, min_elevation):
    observer = Observer(read_set(path), lat, lon, height_m)
    height = lambda t: observer.look(t)[1] - min_elevation

    def crossing(below, above):
        while abs(above - below) > 0.001:
            middle = 0.5 * (below + above)
            if height(middle) >= 0.0:
                above = middle
            else:
                below = middle
        return above

    def top(a, b):
        # ternary search; a pass has one top
        while b - a > 0.001:
            m1 = a + (b - a) / 3.0
            m2 = b - (b - a) / 3.0
            if height(m1) < height(m2):
                a = m1
            else:
                b = m2
        return 0.5 * (a + b)

    end = start + days * 86400.0
    step = 10.0
    t = start
    up = height(t) >= 0.0
    aos = start if up else None
    while (up or t < end) and t < end + 86400.0:
        t_next = t + step
        up_next = height(t_next) >= 0.0
        if not up and up_next:
            aos = crossing(t, t_next)
            if aos > end:
                break
        if up and not up_next:
            los = crossing(t_next, t)
            tca = top(aos, los)
            print('pass %.3f %.3f %.3f %.6f' % (aos, tca, los, height(tca) + min_elevation))
        t, up = t_next, up_next


def main(argv):
    command = argv[1]
    if command == 'afspc':
        afspc(argv[2])
    elif command == 'look':
        look(argv[2], *(float(v) for v in argv[3:]))
    elif command == 'passes':
        passes(argv[2], *(float(v) for v in argv[3:]))
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main(sys.argv)
