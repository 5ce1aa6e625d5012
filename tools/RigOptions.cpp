#include "RigOptions.h"

#include <cstdio>

namespace {

// "hamlib:MODEL" or "hamlib:MODEL:PORT"; the port may hold colons of its own.
bool ParseRigSpec(const std::string& text, CatRigSettings* radio)
{
    const std::string prefix = "hamlib:";
    if (text.rfind(prefix, 0) != 0) return false;
    const std::string rest = text.substr(prefix.size());
    const size_t colon = rest.find(':');
    long long model = 0;
    if (!ParseInteger(rest.substr(0, colon), 1, 9999999, &model)) return false;
    const std::string port = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (port.size() > CatRigSettings::kMaxPortLength) return false;
    radio->model = static_cast<int>(model);
    radio->port = port;
    return true;
}

} // namespace

CRigOptions::Result CRigOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    long long value = 0;
    const auto bad = [error](const char* message) {
        *error = message;
        return kBad;
    };
    if (arg == "--rig") {
        if (!args.Value(&text) || !ParseRigSpec(text, &control_.radio)) {
            return bad("--rig needs hamlib:MODEL:PORT, for example hamlib:2:127.0.0.1:4532");
        }
        rigGiven_ = true;
        return kTaken;
    }
    if (arg == "--rig-lsb") {
        control_.upperSideband = false;
    } else if (arg == "--rig-centre") {
        if (!args.Value(&text) || !ParseInteger(text, 200, 3400, &value)) {
            return bad("--rig-centre needs an audio frequency from 200 to 3400 Hz");
        }
        control_.centreHz = static_cast<int>(value);
    } else if (arg == "--rig-step") {
        if (!args.Value(&text) || !ParseInteger(text, 1, 100, &value)) {
            return bad("--rig-step needs a step from 1 to 100 Hz");
        }
        control_.stepHz = static_cast<int>(value);
    } else if (arg == "--rig-rate") {
        if (!args.Value(&text) || !ParseInteger(text, -200, 200, &value)) {
            return bad("--rig-rate needs a rate from -200 to 200 Hz/s");
        }
        control_.manual = true;
        control_.rateHzPerS = static_cast<int>(value);
    } else if (arg == "--rig-speed") {
        if (!args.Value(&text) || !ParseInteger(text, 1, 4000000, &value)) {
            return bad("--rig-speed needs the radio's serial speed in bit/s");
        }
        control_.radio.serialSpeed = static_cast<int>(value);
    } else {
        return kNotMine;
    }
    if (firstRigOption_.empty()) firstRigOption_ = arg;
    return kTaken;
}

std::string CRigOptions::Check(bool liveSource, bool afc) const
{
    if (!rigGiven_) return firstRigOption_.empty() ? std::string() : firstRigOption_ + " goes with --rig";
    if (!liveSource) {
        return "--rig needs a live source (--device, --udp, -, --rtl-tcp or --soapy): a file is decoded faster than "
               "real time";
    }
    if (!control_.manual && !afc) {
        return "--rig without --rig-rate follows the signal, which --no-afc turns off; give --rig-rate or drop "
               "--no-afc";
    }
    return std::string();
}

std::string DescribeRigMovement(const CCatRigLink::Status& status)
{
    if (status.radioHz == 0) return "; radio not reached";
    char moved[32];
    std::snprintf(moved, sizeof moved, "%+lld", static_cast<long long>(status.movedHz));
    return std::string("; radio moved ") + moved + " Hz, to " + FormatRadioFrequency(status.radioHz);
}
