#pragma once

#include "CommandLine.h"
#include "NetworkAudioSource.h"
#include "RawAudio.h"
#include "ReceiveSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The options every receiving tool shares, under the same names on the command line
// and in a configuration file: where the audio comes from (--file or a plain
// argument, -, --udp, --device, with --channel, --rate, --channels, --duration,
// --record) and how it is received (--freq, --afc / --no-afc, --detector).
class CReceiveOptions {
public:
    enum Result { kNotMine, kTaken, kBad };
    enum class Source { kNone, kFile, kStandardInput, kUdp, kDevice };

    // Takes arg and its value when it is one of these options; kBad with the message
    // in *error when its value is unusable.
    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // A plain argument: the recording, or - for standard input; false with a message.
    bool TakeFile(const std::string& path, std::string* error);
    // After all the arguments: empty when the options go together. Resolves a sound
    // card given by name against the devices there are now.
    std::string Check();

    // Selects the detector and starts receiving from the source; false with the
    // library's message.
    bool Start(CReceiveSession& session, std::string* error) const;

    // The options that take no value (a configuration file says "key = yes").
    static const std::vector<std::string>& Flags();
    // Every option as a configuration line, "key = value", as now in effect.
    std::string ConfigText() const;

    Source SourceKind() const { return source_; }
    bool IsLive() const
    {
        return source_ == Source::kUdp || source_ == Source::kDevice || source_ == Source::kStandardInput;
    }
    // The input as the user would name it: the file, "standard input", "UDP ...", ...
    std::string SourceName() const;
    const std::string& Path() const { return path_; }
    int Channel() const { return static_cast<int>(channel_) - 1; } // 0 = the first
    const RawAudioFormat& Raw() const { return raw_; }
    const NetworkAudioSettings& Udp() const { return udp_; }
    int Device() const { return device_; }
    int Detector() const { return detector_; }
    CReceiveSession::Tuning Tuning() const;
    double DurationS() const { return durationS_; }
    // --freq, --afc, --no-afc or --detector: options that make no sense for a log replay.
    bool AudioOptionGiven() const { return audioOptionGiven_; }
    bool RawFormatGiven() const { return rawFormatGiven_; }

private:
    bool SetSource(Source source, std::string* error);

    Source source_ = Source::kNone;
    std::string path_;
    long long channel_ = 1;
    RawAudioFormat raw_; // of standard input and UDP audio
    bool rawFormatGiven_ = false;
    NetworkAudioSettings udp_;
    int device_ = -1;
    std::string deviceName_; // a sound card named rather than numbered
    long long startFrequencyHz_ = MV_DEFAULT_RECEIVE_HZ;
    bool afc_ = true;
    int detector_ = MV_DETECTOR_STANDARD;
    double durationS_ = 0; // 0: until stopped
    std::string recordPath_;
    bool audioOptionGiven_ = false;
};

// "PORT", "HOST:PORT" or "[V6-ADDRESS]:PORT"; false for anything else. The address stays
// as it was when the text gives none.
bool ParseHostAndPort(const std::string& text, std::string* host, int* port);
// "yes", "no" (and true/false, on/off, 1/0); false for anything else.
bool ParseYesNo(const std::string& text, bool* value);
// The start of a recording as its modification time less its length, ms since 1970
// UTC, for a recorder that wrote it as the pass came in; nothing when the file cannot
// be probed.
std::optional<int64_t> RecordingStartFromFile(const std::string& path, int channel);
