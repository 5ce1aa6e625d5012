/*
 * Parses the rig options from the command line into one RigControl, checks that they fit together
 * and with the source, and writes them back as configuration lines. Take handles one argument at a
 * time, recording --rig itself and the first option of each kind that needs a particular rig;
 * Check, called after all the arguments, uses those records to name the offending option.
 * FollowOrbit turns an orbit's plan into a manual rate when the user gave none.
 * DescribeRigMovement formats a rig status for a summary line.
 */
#include "RigOptions.h"

#include <cstdio>

namespace {

// "hamlib:MODEL" or "hamlib:MODEL:PORT"; the port may hold colons of its own.
bool ParseHamlibSpec(const std::string& text, CatRigSettings* radio)
{
    const std::string prefix = "hamlib:";
    // rfind at position 0 is a starts-with test.
    if (text.rfind(prefix, 0) != 0) return false;
    const std::string rest = text.substr(prefix.size());
    // Only the first colon splits, so in "hamlib:2:host:port" the model is 2 and the port is
    // "host:port"; with no colon the whole rest is the model and the port stays empty.
    const size_t colon = rest.find(':');
    long long model = 0;
    if (!ParseInteger(rest.substr(0, colon), 1, 9999999, &model)) return false;
    const std::string port = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (port.size() > CatRigSettings::kMaxPortLength) return false;
    // radio is written only after every check passes, so a failed parse leaves it as it was.
    radio->model = static_cast<int>(model);
    radio->port = port;
    return true;
}

// "serial:N" (1 to 8) or "serial:DEVICE" for the device of one of those numbers.
bool ParseSerialSpec(const std::string& text, int* port)
{
    const std::string prefix = "serial:";
    if (text.rfind(prefix, 0) != 0) return false;
    const std::string rest = text.substr(prefix.size());
    long long number = 0;
    // A number is tried first; otherwise the text must equal the device path of one of the
    // numbered ports, which is then stored as its number.
    if (ParseInteger(rest, kFirstSerialPortNumber, kLastSerialPortNumber, &number)) {
        *port = static_cast<int>(number);
        return true;
    }
    for (int n = kFirstSerialPortNumber; n <= kLastSerialPortNumber; ++n) {
        if (SerialPortPath(n) == rest) {
            *port = n;
            return true;
        }
    }
    return false;
}

const char* ParityName(SerialParity parity)
{
    // None falls out of the switch, so it and any value outside the enum give "none".
    switch (parity) {
    case SerialParity::Even:
        return "even";
    case SerialParity::Odd:
        return "odd";
    case SerialParity::None:
        break;
    }
    return "none";
}

} // namespace

const std::vector<std::string>& CRigOptions::Flags()
{
    // Only --rig-lsb is a flag; every other rig option takes a value.
    static const std::vector<std::string> flags{"--rig-lsb"};
    return flags;
}

CRigOptions::Result CRigOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    long long value = 0;
    const auto bad = [error](const std::string& message) {
        *error = message;
        return kBad;
    };
    if (arg == "--rig") {
        if (!args.Value(&text)) return bad("--rig needs hamlib:MODEL:PORT or serial:PORT");
        // A Hamlib spec is tried before a serial one, and neither parser changes its output on
        // failure, so a rejected value leaves the earlier rig unchanged.
        if (ParseHamlibSpec(text, &control_.radio)) {
            control_.serial = false;
        } else if (ParseSerialSpec(text, &control_.serialRig.port)) {
            control_.serial = true;
        } else {
            return bad("--rig needs hamlib:MODEL:PORT, for example hamlib:2:127.0.0.1:4532, or serial:PORT with a "
                       "port from 1 to 8 or its device, for example serial:/dev/ttyUSB0");
        }
        // --rig returns here without touching firstRigOption_, which records only the options that
        // depend on --rig; a later --rig replaces the earlier kind.
        rigGiven_ = true;
        return kTaken;
    }
    // Points at the record of options that need one kind of rig, so Check can name the first one
    // that does not fit.
    std::string* firstOfItsKind = nullptr;
    if (arg == "--rig-lsb") {
        control_.upperSideband = false;
    } else if (arg == "--rig-centre") {
        if (!args.Value(&text) || !ParseInteger(text, MV_MIN_RECEIVE_HZ, MV_MAX_RECEIVE_HZ, &value)) {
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
        // Giving a rate, even 0, switches the rig from following the signal to manual stepping.
        control_.manual = true;
        control_.rateHzPerS = static_cast<int>(value);
    } else if (arg == "--rig-speed") {
        if (!args.Value(&text) || !ParseInteger(text, 1, 4000000, &value)) {
            return bad("--rig-speed needs the radio's serial speed in bit/s");
        }
        control_.radio.serialSpeed = static_cast<int>(value);
        firstOfItsKind = &firstHamlibOption_;
    } else if (arg == "--rig-method") {
        if (!args.Value(&text) || (text != "pulses" && text != "commands")) {
            return bad("--rig-method needs pulses (RTS up, DTR down) or commands (--rig-up and --rig-down)");
        }
        control_.serialRig.method = text == "commands" ? RigMethod::kCommandStrings : RigMethod::kPulses;
        firstOfItsKind = &firstSerialOption_;
    } else if (arg == "--rig-up" || arg == "--rig-down") {
        // An empty command is rejected because the radio would be sent nothing for a step.
        if (!args.Value(&text) || text.empty()) return bad(arg + " needs the command the radio takes");
        (arg == "--rig-up" ? control_.upCommand : control_.downCommand) = text;
        firstOfItsKind = &firstSerialOption_;
    } else if (arg == "--rig-baud") {
        // A value that does not parse leaves known false, so the loop never runs and listed stays
        // false.
        bool known = args.Value(&text) && ParseInteger(text, 1, 4000000, &value);
        bool listed = false;
        // mvSerialBitRate lists the accepted rates by index until it gives 0; the value must equal
        // one of them.
        for (int choice = 0; known && mvSerialBitRate(choice) != 0; ++choice)
            listed |= mvSerialBitRate(choice) == value;
        if (!listed) return bad("--rig-baud needs 1200, 2400, 4800, 9600, 14400, 19200, 38400 or 57600");
        control_.serialRig.line.baudRate = static_cast<int>(value);
        firstOfItsKind = &firstSerialOption_;
    } else if (arg == "--rig-parity") {
        if (!args.Value(&text) || (text != "none" && text != "even" && text != "odd")) {
            return bad("--rig-parity needs none, even or odd");
        }
        control_.serialRig.line.parity = text == "even"  ? SerialParity::Even
                                         : text == "odd" ? SerialParity::Odd
                                                         : SerialParity::None;
        firstOfItsKind = &firstSerialOption_;
    } else if (arg == "--rig-bits") {
        if (!args.Value(&text) || !ParseInteger(text, 7, 8, &value)) return bad("--rig-bits needs 7 or 8");
        control_.serialRig.line.dataBits = static_cast<int>(value);
        firstOfItsKind = &firstSerialOption_;
    } else {
        return kNotMine;
    }
    // Each option keeps only the first name seen, so a message always names the earliest offending
    // option.
    if (firstRigOption_.empty()) firstRigOption_ = arg;
    if (firstOfItsKind && firstOfItsKind->empty()) *firstOfItsKind = arg;
    return kTaken;
}

std::string CRigOptions::Check(bool liveSource, bool afc) const
{
    // Checks run from the most basic to the most specific; with no --rig, any other rig option
    // given is reported as needing it.
    if (!rigGiven_) return firstRigOption_.empty() ? std::string() : firstRigOption_ + " goes with --rig";
    // With a Hamlib rig, "--rig-baud 9600" gives "--rig-baud goes with a serial rig".
    if (control_.serial && !firstHamlibOption_.empty()) return firstHamlibOption_ + " goes with a Hamlib rig";
    if (!control_.serial && !firstSerialOption_.empty()) return firstSerialOption_ + " goes with a serial rig";
    // Rig control needs real time: a file is decoded faster than the radio can be moved.
    if (!liveSource) return "--rig needs a live source (--device, --udp or -): a file is decoded faster than real time";
    // Following the signal relies on the signal search, so without a manual rate the search must
    // stay on.
    if (!control_.manual && !afc) {
        return "--rig without --rig-rate follows the signal, which --no-afc turns off; give --rig-rate or drop "
               "--no-afc";
    }
    return std::string();
}

bool CRigOptions::FollowOrbit()
{
    // A nonzero --rig-rate keeps the user's rate; a rate of 0 or no rate at all is replaced by
    // manual stepping at 0, which the receiver then keeps setting.
    if (control_.manual && control_.rateHzPerS != 0) return false;
    control_.manual = true;
    control_.rateHzPerS = 0;
    return true;
}

std::string CRigOptions::ConfigText() const
{
    const CReceiveSession::RigControl& c = control_;
    std::string rig;
    if (rigGiven_ && c.serial) {
        // The port is written as its number even when it was given as a device path, so reading
        // the line back gives the same port.
        rig = "serial:" + std::to_string(c.serialRig.port);
    } else if (rigGiven_) {
        rig = "hamlib:" + std::to_string(c.radio.model) + (c.radio.port.empty() ? "" : ":" + c.radio.port);
    }
    std::string text;
    const auto line = [&text](const std::string& key, const std::string& value) { text += key + " = " + value + "\n"; };
    line("rig", rig);
    // Without a rig the text is only "rig = " with an empty value.
    if (!rigGiven_) return text; // the rest means nothing without a rig
    line("rig-centre", std::to_string(c.centreHz));
    line("rig-step", std::to_string(c.stepHz));
    line("rig-lsb", c.upperSideband ? "no" : "yes");
    // An empty rate means the rig follows the signal; reading it back then sets no manual rate.
    line("rig-rate", c.manual ? std::to_string(c.rateHzPerS) : "");
    // A speed of 0 or below is written empty, which leaves the Hamlib default.
    line("rig-speed", c.radio.serialSpeed > 0 ? std::to_string(c.radio.serialSpeed) : "");
    line("rig-method", c.serialRig.method == RigMethod::kCommandStrings ? "commands" : "pulses");
    line("rig-up", c.upCommand);
    line("rig-down", c.downCommand);
    line("rig-baud", std::to_string(c.serialRig.line.baudRate));
    line("rig-parity", ParityName(c.serialRig.line.parity));
    line("rig-bits", std::to_string(c.serialRig.line.dataBits));
    return text;
}

std::string DescribeRigMovement(const CCatRigLink::Status& status)
{
    // The unconfirmed part is added to both outcomes, so a frequency sent but never confirmed is
    // reported even when the radio was not reached.
    const std::string unconfirmed =
        status.unconfirmedHz == 0 ? std::string()
                                  : "; " + FormatRadioFrequency(status.unconfirmedHz) + " was sent but not confirmed";
    // A radio frequency of 0 means no frequency was ever read back from the radio.
    if (status.radioHz == 0) return "; radio not reached" + unconfirmed;
    char moved[32];
    // The plus flag always gives a sign: a move of 2000 Hz prints "+2000", one of -150 Hz prints
    // "-150".
    std::snprintf(moved, sizeof moved, "%+lld", static_cast<long long>(status.movedHz));
    return std::string("; radio moved ") + moved + " Hz, to " + FormatRadioFrequency(status.radioHz) + unconfirmed;
}
