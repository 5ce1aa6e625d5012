#pragma once

#include "IqBlockSource.h"
#include "IqInput.h"
#include "IqSamples.h"

#include <memory>
#include <optional>
#include <string>

// Which SDR input, and how it is to be received: what the command-line options, the
// station's settings and the library's start function all fill in.
struct IqSourceSettings {
    enum class Kind { kFile, kRtlTcp, kSoapy };
    static constexpr double kDefaultLiveRateHz = 2048000.0;
    static constexpr int kDefaultRtlTcpPort = 1234;

    Kind kind = Kind::kFile;
    // A recording (either file of a SigMF recording, or raw samples), "HOST:PORT" of an
    // rtl_tcp server, or SoapySDR's device arguments ("driver=rtlsdr,serial=...").
    std::string source;
    // Raw recordings: their layout (a SigMF recording names its own).
    std::optional<IqFormat> format;
    // Raw recordings: their rate; live inputs: the rate to set (0: kDefaultLiveRateHz).
    double sampleRateHz = 0.0;
    // Live inputs: where to tune (needed); recordings: the centre frequency, where the
    // meta file names none or another is wanted.
    std::optional<double> centreHz;
    // Live inputs: the gain in dB, none for the device's automatic gain.
    std::optional<double> gainDb;
    IqTuning tuning;
};

// The input the settings describe, ready to open (a SigMF meta file has been read):
// null with a code of IqInputError (or BlockSourceError) and the reason when it
// cannot be made.
std::unique_ptr<IqInput> MakeIqInput(const IqSourceSettings& settings, int* code, std::string* reason);

// What the input is, for messages: the recording's path, "rtl_tcp HOST:PORT",
// "SoapySDR ARGS".
std::string IqSourceName(const IqSourceSettings& settings);

// "HOST:PORT", "[V6-ADDRESS]:PORT" or "HOST" (port 1234); false for anything else.
bool ParseRtlTcpAddress(const std::string& text, std::string* host, int* port);
