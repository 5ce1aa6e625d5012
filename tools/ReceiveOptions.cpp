/*
 * Gathers the audio-source and receiving options that the receive tools share, and then starts a
 * CReceiveSession from them. Take handles one option at a time and returns kNotMine for the rest,
 * so each tool can parse its own options around it. Plain arguments go to TakeFile, and SetSource
 * allows only one kind of source. Check must run after the last argument and before Start or
 * ConfigText: it converts the 1-based channel, copies the raw format into the UDP settings and
 * turns a device name into an index. RecordingStartFromFile estimates when a recording began from
 * its modification time and length.
 */
#include "ReceiveOptions.h"

#include "AudioFileSource.h"
#include "InputDevices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string Number(double value)
{
    char text[32];
    // %g drops trailing zeros, so 90.5 prints "90.5" and 3600 prints "3600".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

bool ParseHostAndPort(const std::string& text, std::string* host, int* port)
{
    std::string address = *host;
    std::string portText = text;
    // Using rfind means "[::1]:5000" splits at the last colon into "[::1]" and "5000", and the
    // brackets are then stripped to give "::1". Plain "5000" has no colon, so the address stays as
    // *host held it.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        // ":5000" names an empty address and is refused rather than clearing the host.
        if (address.empty()) return false;
    }
    long long number = 0;
    // *host and *port are written only after the port checks out, so they stay unchanged on
    // failure.
    if (!ParseInteger(portText, 0, 65535, &number)) return false;
    *host = address;
    *port = static_cast<int>(number);
    return true;
}

bool ParseYesNo(const std::string& text, bool* value)
{
    // The comparison ignores case, so "YES", "On" and "False" are all accepted.
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1") {
        *value = true;
    } else if (word == "no" || word == "false" || word == "off" || word == "0") {
        *value = false;
    } else {
        return false;
    }
    return true;
}

const std::vector<std::string>& CReceiveOptions::Flags()
{
    // --afc takes a yes or no value, so only --no-afc is listed here.
    static const std::vector<std::string> flags{"--no-afc"};
    return flags;
}

bool CReceiveOptions::SetSource(Source source, std::string* error)
{
    // Naming the same kind of source twice is allowed, so a later --device or --udp replaces the
    // earlier one. Only a different kind is refused.
    if (source_ != Source::kNone && source_ != source) {
        *error = "one source at a time, please";
        return false;
    }
    source_ = source;
    return true;
}

bool CReceiveOptions::TakeFile(const std::string& path, std::string* error)
{
    // A second file is refused, and so is a file after "-". "-" after a file is refused here too,
    // because path_ is already set.
    if (!path_.empty() || source_ == Source::kStandardInput) {
        *error = "only one file at a time, please";
        return false;
    }
    // "-" goes through SetSource, so it clashes with --udp or --device just as they clash with
    // each other.
    if (path == "-") return SetSource(Source::kStandardInput, error);
    if (source_ != Source::kNone) {
        *error = "give either a file or a live source, not both";
        return false;
    }
    source_ = Source::kFile;
    path_ = path;
    return true;
}

CReceiveOptions::Result CReceiveOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    const auto bad = [error](const std::string& message) {
        *error = message;
        return kBad;
    };
    if (arg == "--file") {
        if (!args.Value(&text) || text.empty()) return bad("--file needs a recording, or - for standard input");
        return TakeFile(text, error) ? kTaken : kBad;
    }
    // afc starts false, so --no-afc turns AFC off, while --afc sets it from its yes or no value.
    if (arg == "--no-afc" || arg == "--afc") {
        bool afc = false;
        if (arg == "--afc" && (!args.Value(&text) || !ParseYesNo(text, &afc))) return bad("--afc needs yes or no");
        afc_ = afc;
        audioOptionGiven_ = true;
    } else if (arg == "--detector") {
        if (!args.Value(&text) || (text != "standard" && text != "coherent")) {
            return bad("--detector needs standard or coherent");
        }
        detector_ = text == "coherent" ? MV_DETECTOR_COHERENT : MV_DETECTOR_STANDARD;
        audioOptionGiven_ = true;
    } else if (arg == "--freq") {
        if (!args.Value(&text) || !ParseInteger(text, MV_MIN_RECEIVE_HZ, MV_MAX_RECEIVE_HZ, &startFrequencyHz_)) {
            return bad("--freq needs a frequency from 200 to 3400 Hz");
        }
        audioOptionGiven_ = true;
    } else if (arg == "--device") {
        // For "default", ParseInteger is never called and device stays -1, which SourceName and
        // ConfigText treat as the default input. A name that is not a number from 0 to 999 is kept
        // for Check, which then overwrites device_.
        long long device = -1;
        if (!args.Value(&text) || text.empty()) {
            return bad("--device needs a device number or name (see --list-devices), or default");
        }
        if (!SetSource(Source::kDevice, error)) return kBad;
        deviceName_.clear();
        if (text != "default" && !ParseInteger(text, 0, 999, &device)) deviceName_ = text;
        device_ = static_cast<int>(device);
    } else if (arg == "--udp") {
        // The text is parsed before the source is claimed, into the existing udp_ fields. A bare
        // port therefore keeps the current address.
        if (!args.Value(&text) || !ParseHostAndPort(text, &udp_.address, &udp_.port)) {
            return bad("--udp needs a port from 0 to 65535, with a numeric address before it if any");
        }
        if (!SetSource(Source::kUdp, error)) return kBad;
    } else if (arg == "--rate") {
        long long rate = 0;
        if (!args.Value(&text) || !ParseInteger(text, MV_MIN_SOURCE_RATE, MV_MAX_SOURCE_RATE, &rate)) {
            return bad("--rate needs a number from 8000 to 192000");
        }
        raw_.sampleRate = static_cast<int>(rate);
        // The flag lets Check refuse --rate and --channels for sources that are not raw audio.
        rawFormatGiven_ = true;
    } else if (arg == "--channels") {
        long long channels = 0;
        if (!args.Value(&text) || !ParseInteger(text, 1, RawAudioFormat::kMaxChannels, &channels)) {
            return bad("--channels needs a number from 1 to 64");
        }
        raw_.channels = static_cast<int>(channels);
        rawFormatGiven_ = true;
    } else if (arg == "--channel") {
        // channel_ stays 1-based as typed. Channel() and Check subtract 1 from it.
        if (!args.Value(&text) || !ParseInteger(text, 1, RawAudioFormat::kMaxChannels, &channel_)) {
            return bad("--channel needs a channel number from 1 to 64");
        }
    } else if (arg == "--duration") {
        if (!args.Value(&text) || !ParseNumber(text, &durationS_) || durationS_ <= 0) {
            return bad("--duration needs a number of seconds above 0");
        }
    } else if (arg == "--record") {
        if (!args.Value(&recordPath_) || recordPath_.empty()) return bad("--record needs a file name");
    } else {
        // The caller receives kNotMine with *error untouched and can try its own options.
        return kNotMine;
    }
    return kTaken;
}

std::string CReceiveOptions::Check()
{
    const bool raw = source_ == Source::kStandardInput || source_ == Source::kUdp;
    if (rawFormatGiven_ && !raw) return "--rate and --channels go with - or --udp";
    // Only raw sources are checked against --channels, since a file's channel count is not known
    // here.
    if (raw && channel_ > raw_.channels) return "--channel is beyond --channels";
    // For example, --channel 2 becomes index 1. This must come before the next line, which copies
    // raw_ into the UDP settings.
    raw_.channel = static_cast<int>(channel_) - 1;
    udp_.format = raw_;
    // IsLive counts standard input as live, so "-" may take --duration and --record.
    if (durationS_ > 0 && !IsLive()) return "--duration goes with live audio";
    if (!recordPath_.empty() && !IsLive()) return "--record goes with live audio";
    if (!deviceName_.empty()) {
        // the first input device whose name holds the text, in any case
        CInputDevices devices;
        const int count = devices.Refresh();
        // -2 means not found yet. It is kept apart from -1, which stands for the default input.
        device_ = -2;
        for (int i = 0; i < count && device_ == -2; ++i) {
            // The first device whose name contains the text, in any case, wins. For example, "usb"
            // matches "Headset USB Audio".
            if (Lower(devices.Name(i)).find(Lower(deviceName_)) != std::string::npos) device_ = i;
        }
        if (device_ == -2) return "no input device is called " + deviceName_ + " (see --list-devices)";
    }
    return std::string();
}

std::string CReceiveOptions::SourceName() const
{
    switch (source_) {
    case Source::kFile:
        return path_;
    case Source::kStandardInput:
        return "standard input";
    case Source::kUdp:
        return udp_.Name();
    case Source::kDevice:
        if (!deviceName_.empty()) return "input device \"" + deviceName_ + "\"";
        // A negative index, left by "default" or never set, names the default input.
        return device_ < 0 ? std::string("default input") : "input device " + std::to_string(device_);
    case Source::kNone:
        break;
    }
    return "no source";
}

bool CReceiveOptions::Start(CReceiveSession& session, std::string* error) const
{
    // The detector is selected before any source starts, on every path, even one that then fails.
    session.SelectDetector(detector_);
    switch (source_) {
    case Source::kFile:
        // A file takes the 0-based channel from Channel() and reads its format from the file
        // itself. Standard input and UDP instead use raw_, which Check has completed.
        return session.StartFile(path_, Channel(), Tuning(), error);
    case Source::kStandardInput:
        return session.StartStream(STDIN_FILENO, SourceName(), raw_, Tuning(), error);
    case Source::kUdp:
        return session.StartNetwork(udp_, Tuning(), error);
    case Source::kDevice:
        return session.StartSoundCard(device_, Tuning(), error);
    case Source::kNone:
        break;
    }
    *error = "no source to receive from";
    return false;
}

CReceiveSession::Tuning CReceiveOptions::Tuning() const
{
    CReceiveSession::Tuning tuning;
    tuning.startFrequencyHz = static_cast<int>(startFrequencyHz_);
    tuning.afc = afc_;
    tuning.recordPath = recordPath_;
    return tuning;
}

std::string CReceiveOptions::ConfigText() const
{
    std::string text;
    const auto line = [&text](const std::string& key, const std::string& value) { text += key + " = " + value + "\n"; };
    // Every key is written, empty when not in effect. Standard input shows as "file = -", the
    // channel stays 1-based, and afc is written as yes or no.
    line("file", source_ == Source::kFile ? path_ : source_ == Source::kStandardInput ? "-" : "");
    line("udp", source_ == Source::kUdp ? udp_.address + ":" + std::to_string(udp_.port) : "");
    line("device", source_ != Source::kDevice ? ""
                   : !deviceName_.empty()     ? deviceName_
                   : device_ < 0              ? "default"
                                              : std::to_string(device_));
    line("rate", std::to_string(raw_.sampleRate));
    line("channels", std::to_string(raw_.channels));
    line("channel", std::to_string(channel_));
    line("duration", durationS_ > 0 ? Number(durationS_) : "");
    line("record", recordPath_);
    line("freq", std::to_string(startFrequencyHz_));
    line("afc", afc_ ? "yes" : "no");
    line("detector", detector_ == MV_DETECTOR_COHERENT ? "coherent" : "standard");
    return text;
}

std::optional<int64_t> RecordingStartFromFile(const std::string& path, int channel)
{
    AudioFileInfo info;
    std::string reason;
    struct stat file {};
    // A failed probe or a sample rate of 0 or below gives nothing, which also keeps the division
    // below from dividing by zero.
    if (ProbeAudioFile(path, channel, &info, &reason) != 0 || info.sampleRate <= 0) return std::nullopt;
    if (::stat(path.c_str(), &file) != 0) return std::nullopt;
    const int64_t modifiedUtcMs = int64_t(file.st_mtim.tv_sec) * 1000 + file.st_mtim.tv_nsec / 1000000;
    // Subtracts the length in milliseconds, cut down to a whole number, from the modification
    // time. For example, a file modified at 60000 ms with 480000 frames at 48000 Hz gives 60000 -
    // 10000 = 50000.
    return modifiedUtcMs - int64_t(info.frames) * 1000 / info.sampleRate;
}
