/*
 * Builds the input that the settings ask for and checks its address. A file is either a SigMF
 * recording, whose meta file is read at once, or raw samples, which need their format and rate. A
 * live rtl_tcp server or SoapySDR device needs a centre frequency. A missing rate is filled in
 * with the default rate, and a missing gain means the device's automatic gain. Failures come back
 * as a null pointer with a code and a reason, and nothing is opened here.
 */
#include "IqSource.h"

#include "IqFileInput.h"
#include "RtlTcpInput.h"
#include "SigmfRecording.h"
#include "SoapyIqInput.h"

#include <cstdlib>

namespace {

std::unique_ptr<IqInput> MakeFileInput(const IqSourceSettings& s, int* code, std::string* reason)
{
    if (IsSigmfPath(s.source)) {
        SigmfRecording recording;
        *code = ReadSigmfRecording(s.source, &recording, reason);
        if (*code != 0) return nullptr;
        // A centre frequency given in the settings takes the place of the one the meta file names.
        if (s.centreHz) recording.layout.centreHz = *s.centreHz;
        return std::make_unique<CIqFileInput>(recording.dataPath, recording.layout);
    }
    // The negated comparison also rejects a NaN rate, which a plain rate <= 0.0 test would let
    // through.
    if (!s.format || !(s.sampleRateHz > 0.0)) {
        *code = kIqBadSettings;
        *reason = "a raw recording needs its sample format and rate";
        return nullptr;
    }
    IqRecordingLayout layout;
    layout.format = *s.format;
    layout.sampleRateHz = s.sampleRateHz;
    layout.centreHz = s.centreHz.value_or(0.0);
    return std::make_unique<CIqFileInput>(s.source, layout);
}

} // namespace

std::unique_ptr<IqInput> MakeIqInput(const IqSourceSettings& s, int* code, std::string* reason)
{
    *code = 0;
    reason->clear();
    // Recordings are handled first, so they need no centre frequency; for them an unset one means
    // 0.
    if (s.kind == IqSourceSettings::Kind::kFile) return MakeFileInput(s, code, reason);
    if (!s.centreHz) {
        *code = kIqBadSettings;
        *reason = "a live SDR needs the frequency to tune to";
        return nullptr;
    }
    const double rate = s.sampleRateHz > 0.0 ? s.sampleRateHz : IqSourceSettings::kDefaultLiveRateHz;
    if (s.kind == IqSourceSettings::Kind::kRtlTcp) {
        RtlTcpSettings rtl;
        if (!ParseRtlTcpAddress(s.source, &rtl.host, &rtl.port)) {
            *code = kIqBadSettings;
            *reason = "not HOST:PORT";
            return nullptr;
        }
        rtl.sampleRateHz = rate;
        rtl.centreHz = *s.centreHz;
        rtl.automaticGain = !s.gainDb;
        rtl.gainDb = s.gainDb.value_or(0.0);
        return std::make_unique<CRtlTcpInput>(rtl);
    }
    // Any kind that is neither a file nor rtl_tcp ends up here as SoapySDR.
    CSoapyDevice::Settings soapy;
    soapy.args = s.source;
    soapy.sampleRateHz = rate;
    soapy.centreHz = *s.centreHz;
    soapy.automaticGain = !s.gainDb;
    soapy.gainDb = s.gainDb.value_or(0.0);
    return std::make_unique<CSoapyIqInput>(soapy);
}

std::string IqSourceName(const IqSourceSettings& settings)
{
    switch (settings.kind) {
    case IqSourceSettings::Kind::kFile:
        break;
    case IqSourceSettings::Kind::kRtlTcp:
        return "rtl_tcp " + settings.source;
    case IqSourceSettings::Kind::kSoapy:
        return "SoapySDR " + settings.source;
    }
    // A file is named by its path alone, with no prefix.
    return settings.source;
}

// Traced cases: "[::1]:1234" gives host "::1" and port 1234; "[::1]" and "host" get the default
// port; "host:" and "[::1]:" fail on the empty port; "::1" fails because it has more than one
// colon; "[::1]x" fails. host and port are written only when the whole text parses.
bool ParseRtlTcpAddress(const std::string& text, std::string* host, int* port)
{
    std::string hostPart = text;
    std::string portPart;
    if (!text.empty() && text.front() == '[') {
        const size_t closing = text.find(']');
        if (closing == std::string::npos) return false;
        hostPart = text.substr(1, closing - 1);
        if (closing + 1 < text.size()) {
            if (text[closing + 1] != ':') return false;
            portPart = text.substr(closing + 2);
        }
    } else if (text.find(':') != text.rfind(':')) {
        return false; // an IPv6 address without its brackets
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
    }
    if (hostPart.empty()) return false;
    int number = IqSourceSettings::kDefaultRtlTcpPort;
    // A trailing ':' sends an empty port into the check below, so it fails and does not fall back
    // to the default.
    if (!text.empty() && (text.back() == ':' || !portPart.empty())) {
        char* end = nullptr;
        const long value = std::strtol(portPart.c_str(), &end, 10);
        // end must reach the string's end, so "12a" is rejected; the range is that of a TCP port.
        if (portPart.empty() || *end != '\0' || value < 1 || value > 65535) return false;
        number = static_cast<int>(value);
    }
    *host = hostPart;
    *port = number;
    return true;
}
