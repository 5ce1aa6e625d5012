/*
 * Gathers the SDR-source options into one IqSourceSettings, checks once parsing is done that they
 * fit together, and can write them back as configuration lines. The caller hands each argument to
 * Take, which reads the option's value through the CArgumentReader. Take returns kNotMine, without
 * reading any value, for options it does not own, so the caller can offer them to another parser.
 * Take also records which options were seen in sourceOption_, twoSources_, formatGiven_,
 * rateGiven_ and firstTuningOption_. Check reads only those flags and settings_, so it gives a
 * full answer only after the last Take.
 */
#include "SdrOptions.h"

#include "SigmfRecording.h"

#include <cstdio>

// These are help lines indented to line up with the calling program's own usage text. The rate
// range Take accepts (8000 to 100000000) is not stated here.
const char* const kSdrOptionsUsage =
    "  --iq FILE          receive from a recording of an SDR's IQ samples: a SigMF\n"
    "                     recording (either its .sigmf-meta or its .sigmf-data file;\n"
    "                     cu8, ci8, ci16_le and cf32_le) or raw samples\n"
    "  --iq-format F      raw samples: cu8 (RTL-SDR), cs8 (HackRF), cs16 or cf32\n"
    "  --iq-rate HZ       raw samples: their rate; live SDRs: the rate to set\n"
    "                     (default 2048000)\n"
    "  --rtl-tcp HOST:PORT receive from an rtl_tcp server (port 1234 when left out)\n"
    "  --soapy ARGS       receive from a SoapySDR device, e.g. driver=rtlsdr (see\n"
    "                     --list-devices)\n"
    "  --centre HZ        live SDRs: the frequency to tune to; recordings: their centre\n"
    "                     frequency where the meta file names none or another is wanted\n"
    "  --iq-offset HZ     where the carrier is expected, from the centre (default 0;\n"
    "                     tuning off the carrier keeps it clear of the DC spike)\n"
    "  --iq-search HZ     how far either side of there the carrier is searched for\n"
    "                     (default 5000; 0: within the audio only)\n"
    "  --gain DB          live SDRs: the gain (default: the device's automatic gain)\n";

namespace {

// Returns false both when the arguments have run out and when the text is no number, so each
// caller gives one message for both cases.
bool TakeNumber(CArgumentReader& args, double* value)
{
    std::string text;
    return args.Value(&text) && ParseNumber(text, value);
}

} // namespace

CSdrOptions::Result CSdrOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    // Stores the message and yields kBad, so each refusal below is a single return.
    const auto bad = [error](const char* message) {
        *error = message;
        return kBad;
    };
    // twoSources_ latches true once any source option follows another, even a repeat of the same
    // one such as --iq a --iq b. The last option still wins sourceOption_ and kind, and Check
    // refuses the pair.
    const auto source = [this](const char* option, IqSourceSettings::Kind kind) {
        twoSources_ = twoSources_ || sourceOption_ != nullptr;
        sourceOption_ = option;
        settings_.kind = kind;
    };
    std::string text;
    double number = 0.0;
    if (arg == "--iq") {
        // The value goes straight into settings_.source before source() runs, so a second source
        // option overwrites the first one's text.
        if (!args.Value(&settings_.source) || settings_.source.empty()) return bad("--iq needs a recording");
        source("--iq", IqSourceSettings::Kind::kFile);
    } else if (arg == "--rtl-tcp") {
        std::string host;
        int port = 0;
        // The host and port parsed here are thrown away; this only validates. settings_.source
        // keeps the text as typed.
        if (!args.Value(&settings_.source) || !ParseRtlTcpAddress(settings_.source, &host, &port)) {
            return bad("--rtl-tcp needs HOST:PORT of an rtl_tcp server, for example 127.0.0.1:1234");
        }
        source("--rtl-tcp", IqSourceSettings::Kind::kRtlTcp);
    } else if (arg == "--soapy") {
        if (!args.Value(&settings_.source) || settings_.source.empty()) {
            return bad("--soapy needs SoapySDR's device arguments, for example driver=rtlsdr");
        }
        source("--soapy", IqSourceSettings::Kind::kSoapy);
    } else if (arg == "--iq-format") {
        IqFormat format;
        if (!args.Value(&text) || !ParseIqFormatName(text, &format))
            return bad("--iq-format needs cu8, cs8, cs16 or cf32");
        settings_.format = format;
        formatGiven_ = true;
    } else if (arg == "--iq-rate") {
        // The bounds are inclusive: 2048000 passes and 7999 is refused. rateGiven_ is kept apart
        // from sampleRateHz because the rate always has a value, and Check and ConfigText need to
        // know whether one was typed.
        if (!TakeNumber(args, &number) || number < 8000 || number > 100e6) {
            return bad("--iq-rate needs a sample rate from 8000 to 100000000");
        }
        settings_.sampleRateHz = number;
        rateGiven_ = true;
    } else if (arg == "--centre") {
        // centreHz is tested for presence in Check, so only a positive value is allowed to set it.
        if (!TakeNumber(args, &number) || number <= 0) return bad("--centre needs a frequency in Hz above 0");
        settings_.centreHz = number;
    } else if (arg == "--iq-offset") {
        if (!TakeNumber(args, &number)) return bad("--iq-offset needs a frequency in Hz");
        settings_.tuning.offsetHz = number;
        // Only whether this is empty is read (in Check), to refuse tuning options without a
        // source.
        if (firstTuningOption_.empty()) firstTuningOption_ = arg;
    } else if (arg == "--iq-search") {
        if (!TakeNumber(args, &number) || number < 0) return bad("--iq-search needs a width in Hz, 0 or more");
        settings_.tuning.searchHalfWidthHz = number;
        if (firstTuningOption_.empty()) firstTuningOption_ = arg;
    } else if (arg == "--gain") {
        if (!TakeNumber(args, &number)) return bad("--gain needs a gain in dB");
        settings_.gainDb = number;
    } else {
        // The value is left unread, so the next parser sees the same arguments.
        return kNotMine;
    }
    return kTaken;
}

// The checks run in a fixed order. Two sources are refused first. With no source, any dependent
// option is an error. A recording then splits on SigMF versus raw. For example, --iq x.sigmf-meta
// --iq-rate 48000 is refused, and a raw file without both --iq-format and --iq-rate is refused.
// --centre is allowed for recordings, to override the meta file.
std::string CSdrOptions::Check() const
{
    if (twoSources_) return "one source at a time, please";
    if (!Given()) {
        if (formatGiven_ || rateGiven_ || settings_.centreHz || settings_.gainDb || !firstTuningOption_.empty()) {
            return "--iq-format, --iq-rate, --centre, --iq-offset, --iq-search and --gain go with --iq, --rtl-tcp "
                   "or --soapy";
        }
        return std::string();
    }
    if (settings_.kind == IqSourceSettings::Kind::kFile) {
        if (IsSigmfPath(settings_.source) && (formatGiven_ || rateGiven_)) {
            return "a SigMF recording names its own format and rate: no --iq-format or --iq-rate";
        }
        if (!IsSigmfPath(settings_.source) && (!formatGiven_ || !rateGiven_)) {
            return "raw IQ samples need --iq-format and --iq-rate";
        }
        if (settings_.gainDb) return "--gain goes with a live SDR (--rtl-tcp or --soapy)";
        return std::string();
    }
    if (formatGiven_) return std::string(sourceOption_) + " sets its own format: no --iq-format";
    if (!settings_.centreHz) return std::string(sourceOption_) + " needs --centre, the frequency to tune to";
    return std::string();
}

// Every key is written once, empty when unset, so the text always lists all nine keys.
std::string CSdrOptions::ConfigText() const
{
    using Kind = IqSourceSettings::Kind;
    const IqSourceSettings& s = settings_;
    std::string text;
    const auto line = [&text](const std::string& key, const std::string& value) { text += key + " = " + value + "\n"; };
    // %.10g keeps up to ten significant digits without a trailing ".0": 2048000 prints as 2048000
    // and 145.8e6 as 145800000.
    const auto number = [](double value) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.10g", value);
        return std::string(digits);
    };
    // The source text appears only under the key of its own kind; the other two source keys are
    // written empty.
    line("iq", Given() && s.kind == Kind::kFile ? s.source : "");
    line("rtl-tcp", Given() && s.kind == Kind::kRtlTcp ? s.source : "");
    line("soapy", Given() && s.kind == Kind::kSoapy ? s.source : "");
    line("iq-format", s.format ? IqFormatName(*s.format) : "");
    // The rate is written only when given. A default rate written for a SigMF recording would read
    // back as a given rate, which Check refuses.
    line("iq-rate", rateGiven_ ? number(s.sampleRateHz) : "");
    line("centre", s.centreHz ? number(*s.centreHz) : "");
    // without an SDR they mean nothing, and would be refused when read back
    line("iq-offset", Given() ? number(s.tuning.offsetHz) : "");
    // These are the values in effect, defaults included, whenever a source is given.
    line("iq-search", Given() ? number(s.tuning.searchHalfWidthHz) : "");
    line("gain", s.gainDb ? number(*s.gainDb) : "");
    return text;
}

void PrintSdrDevices(const std::vector<SdrDeviceEntry>& devices)
{
    std::printf("SDR devices (--soapy ARGS):\n");
    // Each device takes two lines: its label, then the option to copy. The arguments are
    // single-quoted so a shell passes them as one word.
    for (const SdrDeviceEntry& d : devices) std::printf("  %s\n      --soapy '%s'\n", d.label.c_str(), d.args.c_str());
    if (devices.empty()) {
        std::printf("  (none found: is the SoapySDR module of your device installed, for example\n"
                    "   soapysdr-module-rtlsdr?)\n");
    }
}
