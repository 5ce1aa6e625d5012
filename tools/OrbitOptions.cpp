/*
 * Parses and checks the orbit options, builds a satellite tracker for the station from a TLE file,
 * and turns it into a Doppler frequency plan for a receive. Take accepts one option at a time and
 * validates its value. Check runs after all the arguments: it needs the station's place and the
 * downlink, reads the TLE file and lets Choose pick the satellite and set up the tracker. Plan
 * then wraps a copy of that tracker in COrbitDopplerPlan, RefreshTracker swaps in a newer element
 * set, and ConfigText writes the settings back out as key lines.
 */
#include "OrbitOptions.h"

#include "ReceiveOptions.h"

#include <cmath>

namespace {

// The orbit's Doppler shift against the start of the receive.
class COrbitDopplerPlan final : public FrequencyPlan {
public:
    COrbitDopplerPlan(const orbit::SatelliteTracker& tracker, orbit::UtcTime start) : tracker_(tracker), start_(start)
    {
        orbit::Observation seen;
        // If the orbit cannot be looked up at the start, atStartHz_ stays 0 and later shifts are
        // the absolute Doppler.
        if (tracker_.Look(start_, &seen) == orbit::Sgp4Error::kNone) atStartHz_ = seen.dopplerHz;
    }

    double ShiftHzAt(double audioTimeS) override
    {
        orbit::Observation seen;
        // a set that can no longer be propagated keeps the last shift
        if (tracker_.Look(orbit::AddSeconds(start_, audioTimeS), &seen) == orbit::Sgp4Error::kNone) {
            // The shift is taken against the start: a Doppler of +3000 Hz at the start and -1200
            // Hz now give -4200 Hz.
            lastHz_ = seen.dopplerHz - atStartHz_;
        }
        return lastHz_;
    }

private:
    orbit::SatelliteTracker tracker_;
    orbit::UtcTime start_;
    double atStartHz_ = 0.0;
    double lastHz_ = 0.0;
};

std::string Number(double value)
{
    char text[32];
    // Ten significant digits keep a downlink such as 145880000 whole and drop trailing zeros, so
    // 0.5 prints as 0.5.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

// The milliseconds are taken as counted from the epoch of orbit::UtcTime's clock.
orbit::UtcTime UtcFromMs(int64_t utcMs) { return orbit::UtcTime(std::chrono::milliseconds(utcMs)); }

COrbitOptions::Result COrbitOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    const auto bad = [error](const std::string& message) {
        *error = message;
        return kBad;
    };
    if (arg == "--tle") {
        if (!args.Value(&tlePath_) || tlePath_.empty()) return bad("--tle needs a file of two-line elements");
    } else if (arg == "--tle-url") {
        // rfind at position 0 tests that the address starts with the scheme.
        if (!args.Value(&tleUrl_) || (tleUrl_.rfind("http://", 0) != 0 && tleUrl_.rfind("https://", 0) != 0)) {
            return bad("--tle-url needs an http:// or https:// address of two-line elements");
        }
    } else if (arg == "--satellite") {
        if (!args.Value(&satellite_) || satellite_.empty())
            return bad("--satellite needs a name or a catalogue number");
    } else if (arg == "--downlink") {
        // The downlink must lie from 1 MHz to 100 GHz.
        if (!args.Value(&text) || !ParseNumber(text, &downlinkHz_) || downlinkHz_ < 1e6 || downlinkHz_ > 100e9) {
            return bad("--downlink needs the satellite's downlink frequency in Hz, such as 145880000");
        }
        downlinkGiven_ = true;
    } else if (arg == "--min-elevation") {
        if (!args.Value(&text) || !ParseNumber(text, &minElevationDeg_) || minElevationDeg_ < -5 ||
            minElevationDeg_ > 89) {
            return bad("--min-elevation needs degrees from -5 to 89");
        }
    } else if (arg == "--schedule") {
        if (!args.Value(&text) || !ParseYesNo(text, &schedule_)) {
            return bad("--schedule needs yes or no: receive only while the satellite is up");
        }
    } else {
        return kNotMine;
    }
    // Any accepted option counts, so Check can tell orbit keys given without --tle apart from none
    // at all.
    anyGiven_ = true;
    return kTaken;
}

bool COrbitOptions::Choose(const std::vector<orbit::Tle>& tles, const std::string& source, std::string* problem)
{
    orbit::Tle tle;
    if (!orbit::ChooseTle(tles, satellite_, source, &tle, problem)) return false;
    // The tracker is built for station_, so Check must fill in the station before calling this.
    const orbit::Sgp4Error error = tracker_.Init(tle, station_, downlinkHz_);
    if (error != orbit::Sgp4Error::kNone) {
        *problem = orbit::DescribeTle(tle) + " in " + source + " cannot be predicted: " + orbit::Sgp4ErrorText(error);
        return false;
    }
    return true;
}

std::string COrbitOptions::Check(const StationPlace& place)
{
    if (!Given()) {
        return anyGiven_ ? "the orbit's keys (satellite, downlink, min-elevation, schedule, tle-url) go with --tle, "
                           "the satellite's elements"
                         : std::string();
    }
    // The place and the downlink are checked before the file is read, so a missing one is reported
    // even when the file is also bad.
    if (!place.latitudeDeg || !place.longitudeDeg) return "--tle needs the station's place: --latitude and --longitude";
    if (!downlinkGiven_) return "--tle needs --downlink, the satellite's downlink frequency in Hz";
    station_.latitudeDeg = *place.latitudeDeg;
    station_.longitudeDeg = *place.longitudeDeg;
    station_.heightM = place.altitudeM;
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    if (!orbit::ReadTleFile(tlePath_, &tles, &error)) return tlePath_ + ": " + error.Text();
    std::string problem;
    if (!Choose(tles, tlePath_, &problem)) return problem;
    return std::string();
}

bool RefreshTracker(const std::string& text, const std::string& source, orbit::SatelliteTracker* tracker,
                    std::string* problem)
{
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    if (!orbit::ParseTleText(text, &tles, &error)) {
        *problem = source + ": " + error.Text();
        return false;
    }
    orbit::Tle tle;
    // by its number: a name may have changed in the fresher file
    const std::string key = std::to_string(tracker->Elements().catalogueNumber);
    if (!orbit::ChooseTle(tles, key, source, &tle, problem)) return false;
    // The new tracker is built apart, so the caller's tracker stays as it was on every failure
    // below.
    orbit::SatelliteTracker fresh;
    const orbit::Sgp4Error sgp4 = fresh.Init(tle, tracker->Station(), tracker->DownlinkHz());
    if (sgp4 != orbit::Sgp4Error::kNone) {
        *problem = orbit::DescribeTle(tle) + " from " + source + " cannot be predicted: " + orbit::Sgp4ErrorText(sgp4);
        return false;
    }
    // An equal epoch is accepted; only a strictly older set is refused.
    if (fresh.Propagator().Epoch() < tracker->Propagator().Epoch()) {
        *problem = source + " holds an older set of " + orbit::DescribeTle(tle) + " than the one in use";
        return false;
    }
    *tracker = fresh;
    return true;
}

std::shared_ptr<FrequencyPlan> OrbitDopplerPlan(const orbit::SatelliteTracker& tracker, int64_t startUtcMs)
{
    // The plan holds its own copy of the tracker, so a later refresh does not change a running
    // plan.
    return std::make_shared<COrbitDopplerPlan>(tracker, UtcFromMs(startUtcMs));
}

std::shared_ptr<FrequencyPlan> COrbitOptions::Plan(int64_t startUtcMs) const
{
    // No TLE means no plan, and callers get a null pointer.
    if (!Given()) return nullptr;
    return OrbitDopplerPlan(tracker_, startUtcMs);
}

std::string COrbitOptions::ConfigText() const
{
    std::string text;
    // without a TLE every key is shown commented out: alone, each would be refused
    const std::string off = Given() ? "" : "#";
    const auto line = [&text, &off](const std::string& key, const std::string& value) {
        text += off + key + " = " + value + "\n";
    };
    line("tle", tlePath_);
    line("tle-url", tleUrl_);
    line("satellite", satellite_);
    // An unset downlink writes an empty value, not 0.
    line("downlink", downlinkGiven_ ? Number(downlinkHz_) : std::string());
    line("min-elevation", Number(minElevationDeg_));
    line("schedule", schedule_ ? "yes" : "no");
    return text;
}
