// From TEME to the station's horizon: sidereal time, the station's place, the
// conventions of azimuth, range rate and Doppler shift.
#include "Topocentric.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbit;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Topocentric, GreenwichSiderealTime)
{
    // Vallado, Fundamentals of Astrodynamics, example 3-5: 1992-08-20 12:14 UT1, to
    // the 40 microseconds of time that its Julian date in one double holds
    const double days = DaysSinceJ2000(UtcFromCalendar(1992, 8, 20, 12 * 3600 + 14 * 60));
    EXPECT_NEAR(GreenwichSiderealTimeRad(days) * 180.0 / kPi, 152.578787810, 2e-7);
    // J2000.0: 18 h 41 min 50.54841 s
    EXPECT_NEAR(GreenwichSiderealTimeRad(0.0) * 180.0 / kPi, 280.46061837504, 1e-9);
    // always within one turn, before 2000 too
    for (double d = -20000.0; d < 20000.0; d += 1234.567) {
        const double gmst = GreenwichSiderealTimeRad(d);
        EXPECT_GE(gmst, 0.0);
        EXPECT_LT(gmst, 2.0 * kPi);
    }
}

TEST(Topocentric, StationOnTheEllipsoid)
{
    struct Case {
        GroundStation station;
        Vector3 expectedKm;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, {6378.137, 0.0, 0.0}},        {{0.0, 90.0, 1000.0}, {0.0, 6379.137, 0.0}},
        {{0.0, -90.0, 0.0}, {0.0, -6378.137, 0.0}},     {{0.0, 270.0, 0.0}, {0.0, -6378.137, 0.0}},
        {{90.0, 0.0, 0.0}, {0.0, 0.0, 6356.752314245}}, {{-90.0, 0.0, 500.0}, {0.0, 0.0, -6357.252314245}},
    };
    for (const Case& c : cases) {
        const Vector3 p = StationFrame(c.station).PositionKm();
        EXPECT_NEAR(p.x, c.expectedKm.x, 1e-8);
        EXPECT_NEAR(p.y, c.expectedKm.y, 1e-8);
        EXPECT_NEAR(p.z, c.expectedKm.z, 1e-8);
    }
}

TEST(Topocentric, LookAnglesFromTheEquator)
{
    const StationFrame frame(GroundStation{0.0, 0.0, 0.0});
    const double r = 6378.137;
    struct Case {
        const char* where;
        Vector3 positionKm;
        Vector3 velocityKmPerS;
        double azimuthDeg, elevationDeg, rangeKm, rangeRateKmPerS;
    };
    const Case cases[] = {
        {"overhead, crossing", {7000.0, 0, 0}, {0, 7.5, 0}, -1.0, 90.0, 7000.0 - r, 0.0},
        {"overhead, climbing", {7000.0, 0, 0}, {1.0, 0, 0}, -1.0, 90.0, 7000.0 - r, 1.0},
        {"overhead, falling", {7000.0, 0, 0}, {-2.0, 0, 0}, -1.0, 90.0, 7000.0 - r, -2.0},
        {"north on the horizon", {r, 0, 1000.0}, {0, 0, 3.0}, 0.0, 0.0, 1000.0, 3.0},
        {"east", {r + 1000.0, 1000.0, 0}, {0, 0, 0}, 90.0, 45.0, std::sqrt(2.0) * 1000.0, 0.0},
        {"south", {r, 0, -1000.0}, {0, 0, 0}, 180.0, 0.0, 1000.0, 0.0},
        {"west, below", {r - 1000.0, -1000.0, 0}, {0, 0, 0}, 270.0, -45.0, std::sqrt(2.0) * 1000.0, 0.0},
        {"north-east", {r, 1000.0, 1000.0}, {0, 0, 0}, 45.0, 0.0, std::sqrt(2.0) * 1000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const LookAngles look = frame.Look(EcefState{c.positionKm, c.velocityKmPerS});
        if (c.azimuthDeg >= 0.0) {
            EXPECT_NEAR(look.azimuthDeg, c.azimuthDeg, 1e-9);
        }
        EXPECT_NEAR(look.elevationDeg, c.elevationDeg, 1e-9);
        EXPECT_NEAR(look.rangeKm, c.rangeKm, 1e-9);
        EXPECT_NEAR(look.rangeRateKmPerS, c.rangeRateKmPerS, 1e-12);
    }
}

TEST(Topocentric, DopplerShiftFallsAsTheSatelliteRecedes)
{
    EXPECT_NEAR(DopplerShiftHz(145.8e6, 1.0), -486.3364, 1e-4);
    EXPECT_NEAR(DopplerShiftHz(145.8e6, -7.0), 3404.3552, 1e-4);
    EXPECT_EQ(DopplerShiftHz(0.0, 5.0), 0.0);
}

TEST(Topocentric, TemeTurnsIntoEarthFixed)
{
    // a satellite at rest in TEME moves westward under the turning Earth
    const TemeState teme{{7000.0, 0, 0}, {0, 0, 0}};
    EcefState ecef = TemeToEcef(teme, 0.0);
    EXPECT_NEAR(ecef.positionKm.x, 7000.0, 1e-12);
    EXPECT_NEAR(ecef.velocityKmPerS.y, -kEarthRotationRadPerS * 7000.0, 1e-12);
    EXPECT_NEAR(ecef.velocityKmPerS.x, 0.0, 1e-12);
    // six hours of sidereal time later TEME's x axis lies under Earth-fixed -y
    ecef = TemeToEcef(teme, kPi / 2.0);
    EXPECT_NEAR(ecef.positionKm.x, 0.0, 1e-9);
    EXPECT_NEAR(ecef.positionKm.y, -7000.0, 1e-9);
    EXPECT_NEAR(ecef.velocityKmPerS.x, -kEarthRotationRadPerS * 7000.0, 1e-12);
    // one that keeps pace with the Earth stands still in it
    const TemeState synchronous{{42164.0, 0, 0}, {0, kEarthRotationRadPerS * 42164.0, 0}};
    ecef = TemeToEcef(synchronous, 1.0);
    EXPECT_NEAR(ecef.velocityKmPerS.x, 0.0, 1e-12);
    EXPECT_NEAR(ecef.velocityKmPerS.y, 0.0, 1e-12);
}

} // namespace
