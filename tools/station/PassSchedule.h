#pragma once

#include "SatelliteTracker.h"

#include <optional>
#include <string>

// When the station receives: while the satellite is above the minimum elevation.
// Told the time, it says whether a pass is on and until when, or when the next one
// begins; the station turns that into timers.
class CPassSchedule {
public:
    static constexpr double kSearchDays = 7.0;

    CPassSchedule(const orbit::SatelliteTracker& tracker, double minElevationDeg)
        : tracker_(tracker),
          minElevationDeg_(minElevationDeg)
    {
    }

    struct Next {
        bool found = false;  // no pass within kSearchDays (or the orbit cannot be predicted)
        bool inPass = false; // the satellite is up now: receive until pass.los
        orbit::Pass pass;
        std::string problem; // why nothing was found, for the log
    };
    Next At(orbit::UtcTime now);

    // "AOS 2026-12-15T10:21:33Z, highest 54.2 deg at 10:27:10Z, LOS 10:32:40Z"
    static std::string Describe(const orbit::Pass& pass);

    void Replace(const orbit::SatelliteTracker& tracker) { tracker_ = tracker; }
    const orbit::SatelliteTracker& Tracker() const { return tracker_; }

private:
    orbit::SatelliteTracker tracker_;
    double minElevationDeg_;
};
