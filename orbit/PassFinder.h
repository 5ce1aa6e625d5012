#pragma once

#include "Sgp4.h"
#include "UtcTime.h"

#include <optional>

// Finds passes of a satellite over a station from its elevation over time: coarse
// steps, a bisection for each crossing of the minimum elevation, and a golden-section
// search at every local peak of the steps, so that a pass shorter than a step is
// found too.
namespace orbit {

struct Pass {
    UtcTime aos; // acquisition of signal: the satellite rises above the minimum elevation
    UtcTime tca; // the highest point
    UtcTime los; // loss of signal: it sets below the minimum elevation again
    double maxElevationDeg = 0.0;
    bool inProgressAtStart = false; // already up when the search began: aos is the search's start
    bool endsBeyondSearch = false;  // still up a day after the search's end: los is that time
};

class ElevationSource {
public:
    virtual ~ElevationSource() = default;
    virtual Sgp4Error ElevationDeg(UtcTime time, double* elevationDeg) = 0;
};

class PassFinder {
public:
    // The peak search assumes one top of the elevation between two samples a step
    // either side of the highest; at 30 s that holds for low orbits, whose elevation
    // has one top a revolution, and for everything slower.
    static constexpr double kDefaultCoarseStepS = 30.0;

    explicit PassFinder(ElevationSource& source, double coarseStepS = kDefaultCoarseStepS)
        : source_(source),
          stepS_(coarseStepS)
    {
    }

    // The first pass above minElevationDeg whose AOS lies in [from, until]; none
    // when there is no such pass. A propagation error ends the search.
    Sgp4Error Next(UtcTime from, UtcTime until, double minElevationDeg, std::optional<Pass>* pass);

private:
    // elevation above the minimum at seconds after the search's start
    Sgp4Error Height(double s, double* height);
    // the crossing between a time below the minimum and one above it, to 10 ms
    Sgp4Error Crossing(double below, double above, double* crossing);
    // the highest point in [a, b], to 50 ms
    Sgp4Error Peak(double a, double b, double* peakS, double* peakHeight);
    // from a time at or above the minimum: the end of the pass and its top
    Sgp4Error FinishPass(double aosS, double limitS, Pass* pass);

    ElevationSource& source_;
    double stepS_;
    UtcTime from_;
    double minElevationDeg_ = 0.0;
};

} // namespace orbit
