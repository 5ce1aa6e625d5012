#pragma once

#include "Sgp4.h"

// From TEME to a station on the ground: Earth-fixed coordinates by the Greenwich
// mean sidereal time (IAU-82, as SGP4's report uses; no polar motion), the station
// on the WGS-84 ellipsoid, and the look angles, range, range rate and Doppler shift.
namespace orbit {

constexpr double kSpeedOfLightKmPerS = 299792.458;
constexpr double kEarthRotationRadPerS = 7.292115146706979e-5;

struct GroundStation {
    double latitudeDeg = 0.0;  // north positive
    double longitudeDeg = 0.0; // east positive
    double heightM = 0.0;      // above the WGS-84 ellipsoid
};

// Earth-fixed (pseudo Earth-fixed: the frame turning with the Earth about TEME's z).
struct EcefState {
    Vector3 positionKm;
    Vector3 velocityKmPerS;
};

struct LookAngles {
    double azimuthDeg = 0.0;   // from north through east, 0 to 360
    double elevationDeg = 0.0; // above the horizon, negative below it
    double rangeKm = 0.0;
    double rangeRateKmPerS = 0.0; // positive when receding
};

// IAU-82 Greenwich mean sidereal time, radians from 0 to 2 pi, at days since J2000.0 (UT1).
double GreenwichSiderealTimeRad(double daysSinceJ2000);

EcefState TemeToEcef(const TemeState& teme, double gmstRad);

// The shift of a downlink heard at the station: negative when the satellite recedes.
inline double DopplerShiftHz(double downlinkHz, double rangeRateKmPerS)
{
    return -downlinkHz * rangeRateKmPerS / kSpeedOfLightKmPerS;
}

// A station's place and its local horizon, worked out once.
class StationFrame {
public:
    explicit StationFrame(const GroundStation& station = GroundStation());

    const GroundStation& Station() const { return station_; }
    const Vector3& PositionKm() const { return positionKm_; }
    LookAngles Look(const EcefState& satellite) const;

private:
    GroundStation station_;
    Vector3 positionKm_;
    double sinLat_, cosLat_, sinLon_, cosLon_;
};

} // namespace orbit
