/*
 * Turns an SGP4 state in TEME into what a ground station sees. GreenwichSiderealTimeRad gives the
 * angle by which TemeToEcef turns TEME about its z axis into the Earth-fixed frame. StationFrame
 * places the station on the WGS-84 ellipsoid once, when it is built, and Look then measures each
 * Earth-fixed state against that place and horizon. A caller goes from days since J2000 to
 * sidereal time, then to TemeToEcef, then to Look.
 */
#include "Topocentric.h"

#include <cmath>

namespace orbit {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// WGS-84
constexpr double kWgs84RadiusKm = 6378.137;
constexpr double kWgs84Flattening = 1.0 / 298.257223563;
constexpr double kWgs84EccentricitySquared = kWgs84Flattening * (2.0 - kWgs84Flattening);

} // namespace

double GreenwichSiderealTimeRad(double daysSinceJ2000)
{
    // tut1 counts Julian centuries of 36525 days; seconds is GMST in seconds of time. At tut1 = 0
    // it is 67310.54841 s, which is 280.46 degrees.
    const double tut1 = daysSinceJ2000 / 36525.0;
    const double seconds = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                           (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;
    // 240 seconds of time to the degree
    double gmst = std::fmod(seconds * kDegToRad / 240.0, kTwoPi);
    // fmod keeps the sign of its dividend, and seconds turns negative less than a day before
    // J2000, so the angle is lifted back into 0 to 2 pi.
    if (gmst < 0.0) gmst += kTwoPi;
    return gmst;
}

EcefState TemeToEcef(const TemeState& teme, double gmstRad)
{
    const double c = std::cos(gmstRad);
    const double s = std::sin(gmstRad);
    const Vector3& r = teme.positionKm;
    const Vector3& v = teme.velocityKmPerS;
    EcefState ecef;
    // A turn about z by the sidereal angle; the velocity below takes w x r from this turned
    // position.
    ecef.positionKm = {c * r.x + s * r.y, -s * r.x + c * r.y, r.z};
    // the frame turns under the satellite: v - w x r
    ecef.velocityKmPerS = {c * v.x + s * v.y + kEarthRotationRadPerS * ecef.positionKm.y,
                           -s * v.x + c * v.y - kEarthRotationRadPerS * ecef.positionKm.x, v.z};
    return ecef;
}

StationFrame::StationFrame(const GroundStation& station) : station_(station)
{
    const double lat = station.latitudeDeg * kDegToRad;
    const double lon = station.longitudeDeg * kDegToRad;
    sinLat_ = std::sin(lat);
    cosLat_ = std::cos(lat);
    sinLon_ = std::sin(lon);
    cosLon_ = std::cos(lon);
    const double heightKm = station.heightM / 1000.0;
    // n is the radius of curvature in the prime vertical. At latitude 0, longitude 0 and height 0
    // the station lies at (6378.137, 0, 0) km.
    const double n = kWgs84RadiusKm / std::sqrt(1.0 - kWgs84EccentricitySquared * sinLat_ * sinLat_);
    positionKm_ = {(n + heightKm) * cosLat_ * cosLon_, (n + heightKm) * cosLat_ * sinLon_,
                   (n * (1.0 - kWgs84EccentricitySquared) + heightKm) * sinLat_};
}

LookAngles StationFrame::Look(const EcefState& satellite) const
{
    const double dx = satellite.positionKm.x - positionKm_.x;
    const double dy = satellite.positionKm.y - positionKm_.y;
    const double dz = satellite.positionKm.z - positionKm_.z;
    // east, north and up of the local horizon
    const double east = -sinLon_ * dx + cosLon_ * dy;
    const double north = -sinLat_ * cosLon_ * dx - sinLat_ * sinLon_ * dy + cosLat_ * dz;
    const double up = cosLat_ * cosLon_ * dx + cosLat_ * sinLon_ * dy + sinLat_ * dz;
    LookAngles look;
    look.rangeKm = std::sqrt(dx * dx + dy * dy + dz * dz);
    // atan2 of up against the horizontal distance: 90 degrees straight overhead, negative below
    // the horizon.
    look.elevationDeg = std::atan2(up, std::sqrt(east * east + north * north)) * kRadToDeg;
    double azimuth = std::atan2(east, north) * kRadToDeg;
    // atan2 gives -180 to 180; a target due west (east -1, north 0) comes out as -90 and is lifted
    // to 270.
    if (azimuth < 0.0) azimuth += 360.0;
    look.azimuthDeg = azimuth;
    const Vector3& v = satellite.velocityKmPerS;
    // The station is fixed in this frame, so the range rate is the satellite's velocity along the
    // line of sight; at zero range it is set to 0 rather than divided by zero.
    look.rangeRateKmPerS = look.rangeKm > 0.0 ? (dx * v.x + dy * v.y + dz * v.z) / look.rangeKm : 0.0;
    return look;
}

} // namespace orbit
