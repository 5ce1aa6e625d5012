// telvar-predict: where the satellite is, from its TLE: look angles and Doppler
// shift from a station, its passes over it, and its TEME state as SGP4 gives it.
#include "CommandLine.h"
#include "SatelliteTracker.h"
#include "Tle.h"
#include "UtcTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Predicts a satellite's position from one element set and prints it as CSV on standard output,
// for one of three commands. main hands the command line to ParseOptions, which fills a
// PredictOptions and returns -1 to go on. ChooseSet then reads the TLE file and picks one set, and
// Look, Passes or Teme does the work. Options are collected before the command is known, so --step
// is held back to the end, and options that belong to another command are refused only after the
// whole line is read. Each command flushes the rows it has printed before writing a propagation
// error to stderr and returning 1.
const char* const kProgram = "telvar-predict";

const char* const kUsage = "Usage: telvar-predict look   --tle FILE [--satellite NAME|NUMBER] --station LAT,LON,ALT_M\n"
                           "                             [--start TIME] [--minutes N] [--step SECONDS] [--freq HZ]\n"
                           "       telvar-predict passes --tle FILE [--satellite NAME|NUMBER] --station LAT,LON,ALT_M\n"
                           "                             [--start TIME] [--days D] [--min-elevation DEG]\n"
                           "       telvar-predict teme   --tle FILE [--satellite NAME|NUMBER]\n"
                           "                             [--minutes-from A] [--minutes-to B] [--step MINUTES]\n"
                           "Predicts a satellite's orbit from its two-line elements (SGP4, and SDP4 for orbits of\n"
                           "225 minutes or more) and prints CSV on standard output:\n"
                           "  look    utc,azimuth_deg,elevation_deg,range_km,range_rate_km_s,doppler_hz\n"
                           "          from the station every --step seconds for --minutes (defaults 10 s, 60 min);\n"
                           "          the range rate is positive and the Doppler shift negative when it recedes\n"
                           "  passes  aos_utc,tca_utc,los_utc,max_elevation_deg\n"
                           "          every pass above --min-elevation (default 0) that begins within --days\n"
                           "          (default 1); one in progress at --start begins there\n"
                           "  teme    tsince_min,x_km,y_km,z_km,vx_km_s,vy_km_s,vz_km_s\n"
                           "          the state in TEME from --minutes-from to --minutes-to after the TLE's epoch\n"
                           "          every --step minutes, and at --minutes-to (defaults 0, 1440, 360)\n"
                           "\n"
                           "  --tle FILE            element sets, two or three lines each (a name line before the\n"
                           "                        two is optional), as many satellites as you like\n"
                           "  --satellite KEY       the catalogue number, or the name or part of it; needed when\n"
                           "                        FILE holds more than one satellite\n"
                           "  --station LAT,LON,ALT_M\n"
                           "                        the station: latitude and longitude in degrees (north and east\n"
                           "                        positive) and height above the WGS-84 ellipsoid in metres;\n"
                           "                        --latitude, --longitude and --altitude give them one by one\n"
                           "  --start TIME          UTC as 2026-12-15T10:21:33Z, fractions of a second allowed\n"
                           "                        (default: now)\n"
                           "  --freq HZ             downlink frequency for the Doppler shift (--downlink too; default\n"
                           "                        0: no shift)\n"
                           "  --mode MODE           improved (the default) or afspc: the Air Force Space Command's\n"
                           "                        own form of SGP4\n"
                           "  --help                show this text\n"
                           "  --version             show the version\n"
                           "\n"
                           "Exit status: 0 when everything asked for was printed, 1 for a wrong option, a file\n"
                           "that cannot be used, or an orbit that cannot be propagated (a decayed satellite).\n";

// ParseOptions passes this result back as the exit status, and main returns it whenever it is not
// negative.
int UsageError(const std::string& message) { return ReportUsageError(kProgram, message); }

enum class Command { kLook, kPasses, kTeme };

const char* CommandName(Command command)
{
    switch (command) {
    case Command::kLook:
        return "look";
    case Command::kPasses:
        return "passes";
    case Command::kTeme:
        return "teme";
    }
    // The switch covers every enumerator, so this return is reached only by a value outside them.
    return "";
}

// The defaults match the usage text. The Given flags record what the user set, so ParseOptions can
// check combinations after the loop. start is taken from the clock when the struct is built.
struct PredictOptions {
    Command command = Command::kLook;
    std::string tlePath;
    std::string satellite;
    orbit::GroundStation station;
    bool stationGiven = false;
    // The station comes either whole from --station or in parts from --latitude and --longitude.
    // --altitude has no flag, so the height keeps its default when it is not given.
    bool latitudeGiven = false, longitudeGiven = false;
    orbit::UtcTime start = orbit::UtcNow();
    bool startGiven = false;
    double minutes = 60.0;
    // stepS serves look and stepMinutes serves teme; the single --step option sets whichever one
    // the command uses.
    double stepS = 10.0;
    double downlinkHz = 0.0;
    double days = 1.0;
    double minElevationDeg = 0.0;
    double minutesFrom = 0.0;
    double minutesTo = 1440.0;
    double stepMinutes = 360.0;
    orbit::Sgp4Mode mode = orbit::Sgp4Mode::kImproved;
};

bool InRange(double value, double low, double high) { return value >= low && value <= high; }

// Splits at the first two commas. For example, "51.5,-0.1,45" gives first 4 and second 9, so the
// fields are "51.5", "-0.1" (4 characters from 5) and "45". The height field takes everything
// after the second comma.
bool ParseStation(const std::string& text, orbit::GroundStation* station)
{
    const size_t first = text.find(',');
    // With no first comma there is no second search, so text with fewer than two commas fails at
    // the next line.
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos) return false;
    double lat = 0, lon = 0, height = 0;
    if (!ParseNumber(text.substr(0, first), &lat) || !ParseNumber(text.substr(first + 1, second - first - 1), &lon) ||
        !ParseNumber(text.substr(second + 1), &height)) {
        return false;
    }
    // Longitude accepts -180 to 360, so both the east-negative and the 0 to 360 conventions pass.
    // *station is written only when all three fields are valid, so it stays as it was on failure.
    if (!InRange(lat, -90, 90) || !InRange(lon, -180, 360) || !InRange(height, -1000, 100000)) return false;
    *station = {lat, lon, height};
    return true;
}

// A number option within [low, high]; false when it is missing or outside.
bool TakeNumber(CArgumentReader& args, double low, double high, double* value)
{
    std::string text;
    double v = 0;
    // *value is left untouched unless the text parses and lies in range, so a refused value keeps
    // the default.
    if (!args.Value(&text) || !ParseNumber(text, &v) || !InRange(v, low, high)) return false;
    *value = v;
    return true;
}

// Formats a range for error messages with %g, so Range(0, 1e6) gives "0 to 1e+06" and Range(0,
// 366) gives "0 to 366".
std::string Range(double low, double high)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", low, high);
    return text;
}

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, PredictOptions* o)
{
    CArgumentReader args(argc, argv);
    bool commandGiven = false;
    double step = 0.0; // 0: not given
    // which options were given, to refuse those of another command
    std::vector<std::string> given;
    while (!args.AtEnd()) {
        const std::string arg = args.Next();
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") return PrintVersion(kProgram);
        // Only option names are recorded. Their values are consumed by args.Value before the next
        // Next, so a value never lands in this list.
        if (arg.rfind("--", 0) == 0) given.push_back(arg);
        struct NumberOption {
            const char* name;
            double low, high;
            double* value;
        };
        // The table is rebuilt on each pass, and it points into *o, so a match writes straight
        // into the options. --freq and --downlink share one target, and whichever comes last wins.
        const NumberOption numbers[] = {
            {"--minutes", 0.0, 1e6, &o->minutes},
            {"--freq", 0.0, 1e12, &o->downlinkHz},
            {"--downlink", 0.0, 1e12, &o->downlinkHz},
            {"--days", 0.0, 366.0, &o->days},
            {"--min-elevation", -90.0, 90.0, &o->minElevationDeg},
            {"--minutes-from", -1e8, 1e8, &o->minutesFrom},
            {"--minutes-to", -1e8, 1e8, &o->minutesTo},
            {"--latitude", -90.0, 90.0, &o->station.latitudeDeg},
            {"--longitude", -180.0, 360.0, &o->station.longitudeDeg},
            {"--altitude", -1000.0, 100000.0, &o->station.heightM},
        };
        bool isNumber = false;
        // No break is needed, because the names are distinct and at most one entry matches.
        for (const NumberOption& n : numbers) {
            if (arg != n.name) continue;
            isNumber = true;
            if (!TakeNumber(args, n.low, n.high, n.value)) {
                return UsageError(arg + " needs a number from " + Range(n.low, n.high));
            }
        }
        // A number option skips the chain below. Latitude and longitude get flags because the
        // station checks need them; the height needs none.
        if (isNumber) {
            if (arg == "--latitude") o->latitudeGiven = true;
            if (arg == "--longitude") o->longitudeGiven = true;
            continue;
        }
        if (arg == "--tle") {
            if (!args.Value(&o->tlePath) || o->tlePath.empty()) return UsageError("--tle needs a file");
        } else if (arg == "--satellite") {
            if (!args.Value(&o->satellite) || o->satellite.empty()) {
                return UsageError("--satellite needs a name or a catalogue number");
            }
        } else if (arg == "--station") {
            if (!args.Value(&text) || !ParseStation(text, &o->station)) {
                return UsageError("--station needs LAT,LON,ALT_M: latitude -90 to 90, longitude -180 to 360 "
                                  "(degrees, north and east positive), height -1000 to 100000 m");
            }
            o->stationGiven = true;
        } else if (arg == "--start") {
            std::string problem;
            // A time that fails to parse is refused with the parser's own explanation in problem.
            if (!args.Value(&text)) return UsageError("--start needs a UTC time like 2026-12-15T10:21:33Z");
            if (!orbit::ParseIso8601(text, &o->start, &problem)) return UsageError("--start: " + problem);
            o->startGiven = true;
        } else if (arg == "--step") {
            // seconds for look, minutes for teme: taken once the command is known
            if (!args.Value(&text) || !ParseNumber(text, &step) || step <= 0) {
                // A repeated --step overwrites the earlier one. The value is applied to the right
                // field only after the loop, once the command is known.
                return UsageError("--step needs a number above 0");
            }
        } else if (arg == "--mode") {
            if (!args.Value(&text) || (text != "improved" && text != "afspc")) {
                return UsageError("--mode needs improved or afspc");
            }
            o->mode = text == "afspc" ? orbit::Sgp4Mode::kAfspc : orbit::Sgp4Mode::kImproved;
        } else if (arg.rfind("-", 0) == 0) {
            return UsageError("unknown option " + arg);
        } else if (commandGiven) {
            // This test comes before the command-name test, so any bare word after the command
            // gets this message, not only a second command name.
            return UsageError("one command at a time, please: look, passes or teme");
        } else if (arg == "look" || arg == "passes" || arg == "teme") {
            o->command = arg == "look" ? Command::kLook : arg == "passes" ? Command::kPasses : Command::kTeme;
            commandGiven = true;
        } else {
            return UsageError("unknown command '" + arg + "': look, passes or teme");
        }
    }
    if (!commandGiven) return UsageError("no command given: look, passes or teme");
    // When the command is passes, --step is refused just below, so setting stepS here has no
    // effect.
    if (step > 0.0) (o->command == Command::kTeme ? o->stepMinutes : o->stepS) = step;
    if (o->tlePath.empty()) return UsageError("no --tle file given");

    // the options of other commands
    std::vector<std::string> foreign;
    const std::vector<std::string> lookOnly{"--minutes", "--freq", "--downlink"};
    const std::vector<std::string> passesOnly{"--days", "--min-elevation"};
    const std::vector<std::string> temeOnly{"--minutes-from", "--minutes-to"};
    const std::vector<std::string> stationOnes{"--station", "--latitude", "--longitude", "--altitude", "--start"};
    const auto add = [&foreign](const std::vector<std::string>& names) {
        foreign.insert(foreign.end(), names.begin(), names.end());
    };
    if (o->command != Command::kLook) add(lookOnly);
    if (o->command != Command::kPasses) add(passesOnly);
    if (o->command != Command::kTeme) add(temeOnly);
    // teme gives times as minutes from the TLE's epoch, so it takes no station and no --start.
    if (o->command == Command::kTeme) add(stationOnes);
    if (o->command == Command::kPasses) add({"--step"});
    // Checks in command-line order, so the message names the first option given that the chosen
    // command does not take.
    for (const std::string& name : given) {
        if (std::find(foreign.begin(), foreign.end(), name) != foreign.end()) {
            return UsageError(name + " does not go with " + CommandName(o->command));
        }
    }

    // A lone --altitude goes with either form of station. With --station it does not conflict, and
    // whichever of the two comes last sets the height.
    if (o->command != Command::kTeme) {
        if (o->stationGiven && (o->latitudeGiven || o->longitudeGiven)) {
            return UsageError("give the station either as --station or as --latitude and --longitude");
        }
        if (!o->stationGiven && !(o->latitudeGiven && o->longitudeGiven)) {
            return UsageError("no station given: --station LAT,LON,ALT_M");
        }
    } else if (o->minutesTo < o->minutesFrom) {
        return UsageError("--minutes-to is before --minutes-from");
    }
    // This caps the output. For example, --minutes 1e6 with --step 1 makes 6e7 rows and is
    // refused. stepS is above 0 here, either the default 10 or a checked --step.
    if (o->command == Command::kLook && o->minutes * 60.0 / o->stepS > 1e7) {
        return UsageError("--minutes and --step make more than ten million lines");
    }
    // minutesTo is not below minutesFrom at this point, and stepMinutes is positive, so the
    // quotient is the row count less one.
    if (o->command == Command::kTeme && (o->minutesTo - o->minutesFrom) / o->stepMinutes > 1e7) {
        return UsageError("--minutes-from, --minutes-to and --step make more than ten million lines");
    }
    return -1;
}

// The one element set the options choose; false with a message printed.
bool ChooseSet(const PredictOptions& o, orbit::Tle* tle)
{
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    if (!orbit::ReadTleFile(o.tlePath, &tles, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, o.tlePath.c_str(), error.Text().c_str());
        return false;
    }
    std::string problem;
    if (!orbit::ChooseTle(tles, o.satellite, o.tlePath, tle, &problem)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return false;
    }
    return true;
}

// Returns 1, so each command can return this call directly as its exit status.
int PropagationFailed(const orbit::Tle& tle, const std::string& when, orbit::Sgp4Error error)
{
    std::fprintf(stderr, "%s: %s cannot be predicted %s: %s (SGP4 error %d)\n", kProgram,
                 orbit::DescribeTle(tle).c_str(), when.c_str(), orbit::Sgp4ErrorText(error), static_cast<int>(error));
    return 1;
}

// A number with a fixed count of decimals, never "-0.0".
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // Rounding can leave a bare sign. For example, -0.0004 with 3 decimals prints "-0.000", which
    // holds no digit from 1 to 9, so the sign is dropped to give "0.000".
    if (text[0] == '-' && std::string(text).find_first_of("123456789") == std::string::npos) return text + 1;
    return text;
}

// Whole seconds when every time printed is one, else milliseconds.
int TimeDigits(orbit::UtcTime start, double stepS)
{
    // Three digits are chosen unless the start is a whole multiple of 1000000 ticks of UtcTime's
    // clock and the step is a whole number. For example, a 10 s step from a start on the second
    // gives 0, and a 0.5 s step gives 3.
    const bool wholeStart = start.time_since_epoch().count() % 1000000 == 0;
    return wholeStart && stepS == std::floor(stepS) ? 0 : 3;
}

int Look(const PredictOptions& o, const orbit::Tle& tle)
{
    orbit::SatelliteTracker tracker;
    // kDecayed at the epoch is let through. Each Look call then reports its own error, together
    // with the time it failed.
    if (const orbit::Sgp4Error error = tracker.Init(tle, o.station, o.downlinkHz, o.mode);
        error != orbit::Sgp4Error::kNone && error != orbit::Sgp4Error::kDecayed) {
        return PropagationFailed(tle, "at its epoch", error);
    }
    const int digits = TimeDigits(o.start, o.stepS);
    std::printf("utc,azimuth_deg,elevation_deg,range_km,range_rate_km_s,doppler_hz\n");
    // The loop includes both ends, so the defaults (60 min, 10 s) give 360 steps and 361 rows. The
    // 1e-9 keeps a quotient that should be whole but lands just below it from losing the last row.
    const long long steps = static_cast<long long>(std::floor(o.minutes * 60.0 / o.stepS + 1e-9));
    for (long long i = 0; i <= steps; ++i) {
        // Each time is computed from start as i * stepS, not by adding the step over and over, so
        // rounding does not build up over a long run.
        const orbit::UtcTime at = orbit::AddSeconds(o.start, static_cast<double>(i) * o.stepS);
        orbit::Observation look;
        if (const orbit::Sgp4Error error = tracker.Look(at, &look); error != orbit::Sgp4Error::kNone) {
            // Flushing here puts the rows printed so far ahead of the error when both streams go
            // to the same place. The partial CSV stays and the exit status is 1.
            std::fflush(stdout);
            return PropagationFailed(tle, "at " + orbit::FormatIso8601(at, digits), error);
        }
        std::printf("%s,%s,%s,%s,%s,%s\n", orbit::FormatIso8601(at, digits).c_str(), Fixed(look.azimuthDeg, 3).c_str(),
                    Fixed(look.elevationDeg, 3).c_str(), Fixed(look.rangeKm, 3).c_str(),
                    Fixed(look.rangeRateKmPerS, 6).c_str(), Fixed(look.dopplerHz, 1).c_str());
    }
    return 0;
}

int Passes(const PredictOptions& o, const orbit::Tle& tle)
{
    orbit::SatelliteTracker tracker;
    // The frequency is 0 because passes prints no Doppler shift.
    if (const orbit::Sgp4Error error = tracker.Init(tle, o.station, 0.0, o.mode);
        error != orbit::Sgp4Error::kNone && error != orbit::Sgp4Error::kDecayed) {
        return PropagationFailed(tle, "at its epoch", error);
    }
    // --days 0 is accepted and makes an empty window.
    const orbit::UtcTime until = orbit::AddSeconds(o.start, o.days * 86400.0);
    std::vector<orbit::Pass> passes;
    // The error is checked only after printing, so passes found before a failure are still written
    // out before it is reported.
    const orbit::Sgp4Error error = tracker.Passes(o.start, until, o.minElevationDeg, &passes);
    std::printf("aos_utc,tca_utc,los_utc,max_elevation_deg\n");
    for (const orbit::Pass& pass : passes) {
        std::printf("%s,%s,%s,%s\n", orbit::FormatIso8601(pass.aos).c_str(), orbit::FormatIso8601(pass.tca).c_str(),
                    orbit::FormatIso8601(pass.los).c_str(), Fixed(pass.maxElevationDeg, 2).c_str());
        // One warning goes out for each flagged pass. As the message says, that pass's LOS is the
        // time the search stopped, not a true setting.
        if (pass.endsBeyondSearch) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: still above %g degrees a day after the search's end; the last LOS is that time\n",
                         kProgram, o.minElevationDeg);
        }
    }
    if (error != orbit::Sgp4Error::kNone) {
        std::fflush(stdout);
        return PropagationFailed(tle, "through the days asked for", error);
    }
    return 0;
}

int Teme(const PredictOptions& o, const orbit::Tle& tle)
{
    // Propagates in TEME directly, with no station. Errors surface for each time through
    // Propagate.
    orbit::Sgp4Propagator propagator;
    propagator.Init(tle, o.mode);
    std::printf("tsince_min,x_km,y_km,z_km,vx_km_s,vy_km_s,vz_km_s\n");
    // the steps from the start, then the end itself when they miss it
    std::vector<double> times;
    // With the defaults 0 to 1440 every 360 minutes, steps is 4, giving 0, 360, 720, 1080 and
    // 1440. With a step of 500, floor(2.88) is 2, giving 0, 500 and 1000, and then 1440 is
    // appended because it is missed.
    const long long steps = static_cast<long long>(std::floor((o.minutesTo - o.minutesFrom) / o.stepMinutes + 1e-9));
    for (long long i = 0; i <= steps; ++i) times.push_back(o.minutesFrom + static_cast<double>(i) * o.stepMinutes);
    // times always holds at least minutesFrom, so back() is valid. The tolerance keeps an end that
    // was already reached from being printed twice.
    if (o.minutesTo - times.back() > 1e-9) times.push_back(o.minutesTo);
    for (const double t : times) {
        orbit::TemeState state;
        const orbit::Sgp4Error error = propagator.Propagate(t, &state);
        if (error != orbit::Sgp4Error::kNone) {
            std::fflush(stdout);
            char when[64];
            std::snprintf(when, sizeof when, "%g minutes from its epoch", t);
            return PropagationFailed(tle, when, error);
        }
        // Time and position are printed with 8 decimals and velocity with 9.
        std::printf("%s,%s,%s,%s,%s,%s,%s\n", Fixed(t, 8).c_str(), Fixed(state.positionKm.x, 8).c_str(),
                    Fixed(state.positionKm.y, 8).c_str(), Fixed(state.positionKm.z, 8).c_str(),
                    Fixed(state.velocityKmPerS.x, 9).c_str(), Fixed(state.velocityKmPerS.y, 9).c_str(),
                    Fixed(state.velocityKmPerS.z, 9).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    PredictOptions o;
    const int parsed = ParseOptions(argc, argv, &o);
    // -1 means go on. 0 comes from --help or --version. Any other value is an exit status from a
    // refused option.
    if (parsed >= 0) return parsed;
    orbit::Tle tle;
    if (!ChooseSet(o, &tle)) return 1;
    switch (o.command) {
    case Command::kLook:
        return Look(o, tle);
    case Command::kPasses:
        return Passes(o, tle);
    case Command::kTeme:
        return Teme(o, tle);
    }
    // Every command returns inside the switch, so this line answers only a value outside the enum.
    return 1;
}
