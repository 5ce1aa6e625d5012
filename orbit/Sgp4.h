#pragma once

#include "Sgp4DeepSpace.h"
#include "Tle.h"
#include "UtcTime.h"

// SGP4, and SDP4 for orbits of 225 minutes or more: the mean elements of a TLE
// propagated to a time, giving position and velocity in TEME (true equator, mean
// equinox of date). The algorithm of Spacetrack Report #3 as revised by Vallado,
// Crawford, Hujsak and Kelso ("Revisiting Spacetrack Report #3", AIAA 2006-6753),
// with WGS-72 constants as the element sets are made with. The short names inside
// follow that paper's code, so that each line can be checked against it.
namespace orbit {

// Improved: the revised report's fixes. AFSPC: Greenwich sidereal time at the epoch
// by the older formula and the node kept positive in the Lyddane branch, as the
// Air Force Space Command's own code does.
enum class Sgp4Mode { kImproved, kAfspc };

// The codes of the cases the reference refuses (5 is no longer given).
enum class Sgp4Error : int {
    kNone = 0,
    kMeanEccentricity = 1,      // mean eccentricity outside [0, 1), in the elements or after drag
    kMeanMotion = 2,            // mean motion at or below zero
    kPerturbedEccentricity = 3, // eccentricity after the lunar-solar terms outside [0, 1]
    kSemiLatusRectum = 4,       // semi-latus rectum below zero
    kDecayed = 6,               // the satellite is below the Earth's surface
};

// A short text for each code ("the satellite has decayed").
const char* Sgp4ErrorText(Sgp4Error error);

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct TemeState {
    Vector3 positionKm;
    Vector3 velocityKmPerS;
};

// WGS-72, the constants of the element sets and of the verification set.
namespace wgs72 {
constexpr double kMuKm3PerS2 = 398600.8;
constexpr double kEarthRadiusKm = 6378.135;
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
} // namespace wgs72

class Sgp4Propagator {
public:
    // Sets the propagator up from a TLE's elements and propagates to the epoch, as
    // the reference does; returns that propagation's code. Elements it cannot take
    // (eccentricity outside [0, 1), no mean motion) are refused before anything else.
    Sgp4Error Init(const Tle& tle, Sgp4Mode mode = Sgp4Mode::kImproved);

    // Position and velocity at minutes from the epoch (negative: before it). Allocates
    // nothing. With kDecayed the state is still written. Keeps the deep-space
    // resonance integration's last step between calls: one propagator per thread.
    Sgp4Error Propagate(double minutesSinceEpoch, TemeState* state);

    double MinutesSinceEpoch(UtcTime time) const { return SecondsBetween(epoch_, time) / 60.0; }
    UtcTime Epoch() const { return epoch_; }
    bool IsDeepSpace() const { return deepSpace_; }
    // The period from the unkozaied mean motion, in minutes.
    double PeriodMinutes() const;

private:
    Sgp4Mode mode_ = Sgp4Mode::kImproved;
    UtcTime epoch_;
    bool ready_ = false;                           // the elements were taken
    Sgp4Error initError_ = Sgp4Error::kMeanMotion; // why not, when not
    bool deepSpace_ = false;
    bool simplified_ = false; // isimp: perigee below 220 km, or deep space

    // elements
    double bstar_ = 0.0, ecco_ = 0.0, argpo_ = 0.0, inclo_ = 0.0, mo_ = 0.0, noUnkozai_ = 0.0, nodeo_ = 0.0;
    // near-Earth terms
    double aycof_ = 0.0, con41_ = 0.0, cc1_ = 0.0, cc4_ = 0.0, cc5_ = 0.0, d2_ = 0.0, d3_ = 0.0, d4_ = 0.0;
    double delmo_ = 0.0, eta_ = 0.0, argpdot_ = 0.0, omgcof_ = 0.0, sinmao_ = 0.0, t2cof_ = 0.0, t3cof_ = 0.0;
    double t4cof_ = 0.0, t5cof_ = 0.0, x1mth2_ = 0.0, x7thm1_ = 0.0, mdot_ = 0.0, nodedot_ = 0.0, xlcof_ = 0.0;
    double xmcof_ = 0.0, nodecf_ = 0.0;
    double ao_ = 0.0, sinio_ = 0.0, cosio_ = 0.0; // at the epoch, for the steps that keep them

    DeepSpaceTerms deep_;
    ResonanceStep resonance_;
};

} // namespace orbit
