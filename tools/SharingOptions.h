#pragma once

#include "CommandLine.h"
#include "SharingSettings.h"
#include "StationPlace.h"

#include <cstdint>
#include <optional>
#include <string>

// The command-line options of sharing with telemetry warehouses (SIDS), for
// telvar-decode and the station: --sids-url URL (again for each further warehouse),
// --norad-id N, --latitude DEG, --longitude DEG, --altitude M, --spool-dir DIR and
// --sids-max-reports N, each the long form of the config key of the same name; and
// telvar-decode's own --sids-wait S and --start-time TIME.
class CSharingOptions {
public:
    enum Result { kNotMine, kTaken, kBad };
    static constexpr double kDefaultWaitS = 60.0;

    // Takes arg and its value when it is one of these options; kBad with the message
    // in *error when its value is unusable.
    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // After all the arguments: empty when the sharing options go together, with the
    // station's call sign and log folder (the spool folder's default) filled in.
    std::string Check(const std::string& callsign, const std::string& logDir) const;

    bool Enabled() const { return settings_.Enabled(); }
    // latitude, longitude and altitude: the orbit needs them too, without sharing.
    StationPlace Place() const { return {settings_.latitudeDeg, settings_.longitudeDeg, settings_.altitudeM}; }
    bool AnyGiven() const { return !firstOption_.empty(); }
    // The settings with the call sign and the spool folder filled in: spool-dir, or
    // "sids-outbox" in the log folder, or ~/.local/share/telvar/sids-outbox.
    SharingSettings Settings(const std::string& callsign, const std::string& logDir) const;
    // The keys as a configuration file says them, URLs masked (a token is a secret).
    std::string ConfigText() const;
    // --sids-wait and --start-time belong to telvar-decode alone.
    static bool IsDecodeOnly(const std::string& arg) { return arg == "--sids-wait" || arg == "--start-time"; }
    // How long telvar-decode waits at the end for the outbox to empty.
    double WaitS() const { return waitS_; }
    // --start-time: when the recording began, ms since 1970 UTC.
    std::optional<int64_t> StartUtcMs() const { return startUtcMs_; }

private:
    SharingSettings settings_;
    std::string firstOption_;
    double waitS_ = kDefaultWaitS;
    std::optional<int64_t> startUtcMs_;
};

// "2026-12-15T10:21:33Z", "2026-12-15T10:21:33.560Z" or with an offset
// ("...+02:00"): ms since 1970 UTC; nothing for a time without its zone.
std::optional<int64_t> ParseUtcTime(const std::string& text);
