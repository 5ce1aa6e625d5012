/*
 * Tracks one satellite from one station. Init stores the elements, station frame and downlink
 * frequency and prepares the propagator. Look chains an SGP4 step, a TEME-to-ECEF rotation by
 * sidereal time, the station's look angles and a Doppler shift. ElevationDeg exposes Look's
 * elevation to PassFinder through the privately inherited ElevationSource. NextPass and Passes
 * build a finder over the tracker itself.
 */
#include "SatelliteTracker.h"

namespace orbit {

Sgp4Error SatelliteTracker::Init(const Tle& tle, const GroundStation& station, double downlinkHz, Sgp4Mode mode)
{
    tle_ = tle;
    frame_ = StationFrame(station);
    downlinkHz_ = downlinkHz;
    return propagator_.Init(tle, mode);
}

Sgp4Error SatelliteTracker::Teme(UtcTime utc, TemeState* state)
{
    return propagator_.Propagate(propagator_.MinutesSinceEpoch(utc), state);
}

Sgp4Error SatelliteTracker::Look(UtcTime utc, Observation* observation)
{
    TemeState teme;
    if (const Sgp4Error error = Teme(utc, &teme); error != Sgp4Error::kNone) return error;
    // The Earth's rotation angle at the same moment turns the inertial TEME state into Earth-fixed
    // coordinates for the station frame.
    const EcefState ecef = TemeToEcef(teme, GreenwichSiderealTimeRad(DaysSinceJ2000(utc)));
    const LookAngles look = frame_.Look(ecef);
    observation->utc = utc;
    observation->azimuthDeg = look.azimuthDeg;
    observation->elevationDeg = look.elevationDeg;
    observation->rangeKm = look.rangeKm;
    observation->rangeRateKmPerS = look.rangeRateKmPerS;
    observation->dopplerHz = DopplerShiftHz(downlinkHz_, look.rangeRateKmPerS);
    return Sgp4Error::kNone;
}

Sgp4Error SatelliteTracker::ElevationDeg(UtcTime time, double* elevationDeg)
{
    Observation observation;
    // On an error Look returns before filling observation, so elevationDeg receives the default 0
    // along with the error.
    const Sgp4Error error = Look(time, &observation);
    *elevationDeg = observation.elevationDeg;
    return error;
}

Sgp4Error SatelliteTracker::NextPass(UtcTime after, UtcTime until, double minElevationDeg, std::optional<Pass>* pass)
{
    // A new finder per call; it keeps no state between searches.
    PassFinder finder(*this);
    return finder.Next(after, until, minElevationDeg, pass);
}

Sgp4Error SatelliteTracker::Passes(UtcTime from, UtcTime until, double minElevationDeg, std::vector<Pass>* passes)
{
    passes->clear();
    PassFinder finder(*this);
    UtcTime start = from;
    for (;;) {
        std::optional<Pass> pass;
        if (const Sgp4Error error = finder.Next(start, until, minElevationDeg, &pass); error != Sgp4Error::kNone) {
            return error;
        }
        if (!pass) return Sgp4Error::kNone;
        passes->push_back(*pass);
        // A pass cut at the search limit has no real LOS to restart from, so the list ends there.
        if (pass->endsBeyondSearch) return Sgp4Error::kNone;
        // a second after LOS the satellite is below the minimum again
        start = pass->los + std::chrono::seconds(1);
    }
}

} // namespace orbit
