#pragma once

#include "BlockSharing.h"
#include "SatelliteTracker.h"
#include "TelvarSettings.h"

#include <QString>

#include <cstdint>
#include <optional>

// The satellite as the program's settings name it (a TLE file, the satellite in
// it, the station's position and the downlink), seen from the station: where it is
// now, its Doppler, and the next pass while it is below the horizon.
class CStationOrbit {
public:
    // How far ahead the next pass is looked for.
    static constexpr double kPassSearchDays = 3.0;

    // Reads the TLE file and finds the satellite. Empty when ready, or when no TLE
    // file is set (there is then no orbit); else why there is none (the file's line
    // at fault, an unknown satellite, a station position that is not set or wrong).
    QString Apply(const TelvarSettings& settings);
    bool Active() const { return active_; }
    // "ISS (ZARYA) (25544)"
    QString SatelliteText() const;

    // The status pane: while the satellite is above the horizon "AZ 123° EL 45°
    // -3.72 km/s Doppler +3456 Hz, LOS 10:32 UTC" (no Doppler when no downlink is set);
    // below it the next pass above the minimum elevation, "AOS 10:21 UTC, max 54°",
    // or "no pass within 3 days". Empty without an orbit.
    QString PaneText(orbit::UtcTime now);

    // For the shared reports: the look angles at a reception time, and the downlink
    // with its Doppler when a downlink is set. None without an orbit.
    std::optional<CBlockSharing::Look> LookAt(int64_t utcMs);
    // The Doppler shift at the downlink now, for the receive to follow; none without
    // an orbit, a downlink, or while the satellite is below the horizon.
    std::optional<double> DopplerHzAt(int64_t utcMs);

private:
    orbit::SatelliteTracker tracker_;
    bool active_ = false;
    double minElevationDeg_ = 0.0;
    // the last pass found, kept until it is over: the search costs a few thousand steps
    std::optional<orbit::Pass> nextPass_;
    std::optional<orbit::UtcTime> noPassUntil_; // searched to here and found none
};
