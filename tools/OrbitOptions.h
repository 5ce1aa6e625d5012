#pragma once

#include "CommandLine.h"
#include "FrequencyPlan.h"
#include "SatelliteTracker.h"
#include "StationPlace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The orbit options of telvar-decode and the station: --tle FILE, --satellite
// NAME|NUMBER, --downlink HZ and --min-elevation DEG; the station's own --schedule
// yes|no and --tle-url URL. With a TLE the receive follows the orbit's Doppler shift.
class COrbitOptions {
public:
    enum Result { kNotMine, kTaken, kBad };
    static constexpr double kDefaultMinElevationDeg = 0.0;

    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // The station's own keys, refused by telvar-decode.
    static bool IsStationOnly(const std::string& arg) { return arg == "--schedule" || arg == "--tle-url"; }

    // After all the arguments: reads the TLE file and chooses the satellite. Empty
    // when the orbit can be used (or none is given), else what is wrong.
    std::string Check(const StationPlace& place);
    std::string ConfigText() const;

    bool Given() const { return !tlePath_.empty(); }
    bool Schedule() const { return schedule_; }
    double MinElevationDeg() const { return minElevationDeg_; }
    double DownlinkHz() const { return downlinkHz_; }
    const std::string& TlePath() const { return tlePath_; }
    const std::string& TleUrl() const { return tleUrl_; }
    const std::string& Satellite() const { return satellite_; }
    // After Check: the satellite seen from the station.
    const orbit::SatelliteTracker& Tracker() const { return tracker_; }
    // The Doppler shift from `startUtcMs` on, for the receive that starts then.
    std::shared_ptr<FrequencyPlan> Plan(int64_t startUtcMs) const;

private:
    bool Choose(const std::vector<orbit::Tle>& tles, const std::string& source, std::string* problem);

    std::string tlePath_;
    std::string tleUrl_;
    std::string satellite_;
    double downlinkHz_ = 0.0;
    double minElevationDeg_ = kDefaultMinElevationDeg;
    bool schedule_ = false;
    bool downlinkGiven_ = false;
    bool anyGiven_ = false;
    orbit::GroundStation station_;
    orbit::SatelliteTracker tracker_;
};

orbit::UtcTime UtcFromMs(int64_t utcMs);

// The orbit's Doppler shift against its value at startUtcMs, for a receive that starts then.
std::shared_ptr<FrequencyPlan> OrbitDopplerPlan(const orbit::SatelliteTracker& tracker, int64_t startUtcMs);

// A fresher set of elements for the tracker's satellite from a TLE text (fetched
// from tle-url, named by source); false, the tracker unchanged, when the text has a
// problem, lacks the satellite or holds an older set.
bool RefreshTracker(const std::string& text, const std::string& source, orbit::SatelliteTracker* tracker,
                    std::string* problem);
