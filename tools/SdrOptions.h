#pragma once

#include "CommandLine.h"
#include "IqSource.h"
#include "SoapyDevice.h"

#include <string>
#include <vector>

// The options for receiving straight from an SDR: a recording (--iq FILE, a SigMF
// recording or raw samples with --iq-format and --iq-rate), an rtl_tcp server
// (--rtl-tcp HOST:PORT) or a SoapySDR device (--soapy ARGS); --centre, --iq-offset,
// --iq-search and --gain. telvar-decode reads them, and the station reads the same
// keys through the same parser.
class CSdrOptions {
public:
    enum Result { kNotMine, kTaken, kBad };

    // Takes arg and its value when it is one of the SDR options; kBad with the
    // message in *error when its value is unusable.
    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // After all the arguments: empty when the SDR options go together.
    std::string Check() const;
    // Every SDR option as a configuration line, "key = value", as now in effect.
    std::string ConfigText() const;

    // An SDR is the source; and a live one (rtl_tcp, SoapySDR).
    bool Given() const { return sourceOption_ != nullptr; }
    bool IsLive() const { return Given() && settings_.kind != IqSourceSettings::Kind::kFile; }
    std::string SourceName() const { return IqSourceName(settings_); }
    const IqSourceSettings& Settings() const { return settings_; }

private:
    const char* sourceOption_ = nullptr;
    bool twoSources_ = false;
    std::string firstTuningOption_; // one that needs an SDR source
    bool formatGiven_ = false;
    bool rateGiven_ = false;
    IqSourceSettings settings_;
};

// The SoapySDR devices for --list-devices, one line each, or a note that there are none.
void PrintSdrDevices(const std::vector<SdrDeviceEntry>& devices);

// The help text's lines for these options.
extern const char* const kSdrOptionsUsage;
