#pragma once

#include "PassFinder.h"
#include "Sgp4.h"
#include "Tle.h"
#include "Topocentric.h"
#include "UtcTime.h"

#include <optional>
#include <vector>

// One satellite seen from one station: where to point and what Doppler shift to
// expect at a moment, and when it passes. Look allocates nothing and costs one
// SGP4 step, so a receiver may ask every second; one tracker per thread.
namespace orbit {

struct Observation {
    UtcTime utc;
    double azimuthDeg = 0.0;   // from north through east
    double elevationDeg = 0.0; // above the horizon
    double rangeKm = 0.0;
    double rangeRateKmPerS = 0.0; // positive when receding
    double dopplerHz = 0.0;       // at the downlink frequency; negative when receding
};

class SatelliteTracker : private ElevationSource {
public:
    Sgp4Error Init(const Tle& tle, const GroundStation& station, double downlinkHz,
                   Sgp4Mode mode = Sgp4Mode::kImproved);
    void SetDownlinkHz(double downlinkHz) { downlinkHz_ = downlinkHz; }

    Sgp4Error Look(UtcTime utc, Observation* observation);
    // The satellite's state in TEME at a moment.
    Sgp4Error Teme(UtcTime utc, TemeState* state);

    // The first pass above minElevationDeg whose AOS lies between after and until
    // (a pass in progress at after begins there); none when there is no such pass.
    Sgp4Error NextPass(UtcTime after, UtcTime until, double minElevationDeg, std::optional<Pass>* pass);
    // Every such pass, in order.
    Sgp4Error Passes(UtcTime from, UtcTime until, double minElevationDeg, std::vector<Pass>* passes);

    const Tle& Elements() const { return tle_; }
    const GroundStation& Station() const { return frame_.Station(); }
    double DownlinkHz() const { return downlinkHz_; }
    Sgp4Propagator& Propagator() { return propagator_; }

private:
    Sgp4Error ElevationDeg(UtcTime time, double* elevationDeg) override;

    Tle tle_;
    Sgp4Propagator propagator_;
    StationFrame frame_;
    double downlinkHz_ = 0.0;
};

} // namespace orbit
