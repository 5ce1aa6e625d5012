// A SoapySDR device module for the tests: a "device" that plays a recording of cu8
// samples as if it received them. Loaded through SOAPY_SDR_PLUGIN_PATH; driver
// "telvarfile". Its arguments:
//   file=PATH          the recording (without it the device cannot be made)
//   rate=HZ            the one sample rate it runs at
//   log=PATH           each setting it is given, one line each: "rate 250000",
//                      "frequency 145800000", "gain mode manual", "gain 30"
//   vanish_after=N     after N samples the stream fails and the device is gone: it
//                      cannot be found or made again while the file gone=PATH exists,
//                      which it then creates
// After the recording's end it delivers nothing, as a receiver would on a quiet band.
#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Registry.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The driver key that Find matches, that the device reports, and under which the module registers.
const char* const kDriver = "telvarfile";

std::string Arg(const SoapySDR::Kwargs& args, const std::string& key)
{
    const auto it = args.find(key);
    return it == args.end() ? std::string() : it->second;
}

// An empty path is always false, so a device made without gone=PATH never counts as gone.
bool Exists(const std::string& path)
{
    std::ifstream file(path);
    return !path.empty() && file.good();
}

class FilePlayer final : public SoapySDR::Device {
public:
    // A missing rate is parsed as "0", which the rate check below rejects. Text that is not a
    // number makes std::stod throw instead.
    explicit FilePlayer(const SoapySDR::Kwargs& args)
        : path_(Arg(args, "file")),
          logPath_(Arg(args, "log")),
          gonePath_(Arg(args, "gone")),
          rate_(std::stod(Arg(args, "rate").empty() ? "0" : Arg(args, "rate")))
    {
        if (path_.empty()) throw std::runtime_error("the file player needs file=PATH");
        // Written as !(rate_ > 0) so that NaN is rejected too.
        if (!(rate_ > 0)) throw std::runtime_error("the file player needs rate=HZ");
        const std::string vanish = Arg(args, "vanish_after");
        // Without vanish_after, vanishAfter_ stays -1 and the stream never fails.
        if (!vanish.empty()) vanishAfter_ = std::stoll(vanish);
        file_ = std::fopen(path_.c_str(), "rb");
        if (!file_) throw std::runtime_error("cannot open " + path_);
    }
    ~FilePlayer() override
    {
        if (file_) std::fclose(file_);
    }

    std::string getDriverKey() const override { return kDriver; }
    std::string getHardwareKey() const override { return "file player"; }
    // One receive channel and no transmit channels.
    size_t getNumChannels(const int direction) const override { return direction == SOAPY_SDR_RX ? 1 : 0; }

    std::vector<double> listSampleRates(const int, const size_t) const override { return {rate_}; }
    SoapySDR::RangeList getSampleRateRange(const int, const size_t) const override { return {{rate_, rate_}}; }
    void setSampleRate(const int, const size_t, const double rate) override
    {
        Log("rate " + Number(rate));
        // The rate is logged before the check, so the log shows a refused rate too.
        if (rate != rate_) throw std::runtime_error("this player plays at " + Number(rate_) + " samples/s only");
    }
    double getSampleRate(const int, const size_t) const override { return rate_; }

    void setFrequency(const int, const size_t, const double hz, const SoapySDR::Kwargs&) override
    {
        frequency_ = hz;
        Log("frequency " + Number(hz));
    }
    double getFrequency(const int, const size_t) const override { return frequency_; }

    bool hasGainMode(const int, const size_t) const override { return true; }
    void setGainMode(const int, const size_t, const bool automatic) override
    {
        Log(std::string("gain mode ") + (automatic ? "automatic" : "manual"));
    }
    void setGain(const int, const size_t, const double db) override { Log("gain " + Number(db)); }

    // Only CF32 is offered, although the file holds cu8; readStream does the conversion.
    std::vector<std::string> getStreamFormats(const int, const size_t) const override { return {SOAPY_SDR_CF32}; }
    SoapySDR::Stream* setupStream(const int direction, const std::string& format, const std::vector<size_t>&,
                                  const SoapySDR::Kwargs&) override
    {
        if (direction != SOAPY_SDR_RX || format != SOAPY_SDR_CF32) throw std::runtime_error("CF32 reception only");
        // There is no separate stream object: the device itself serves as the handle, which is why
        // closing, activating and deactivating do nothing.
        return reinterpret_cast<SoapySDR::Stream*>(this);
    }
    void closeStream(SoapySDR::Stream*) override {}
    int activateStream(SoapySDR::Stream*, const int, const long long, const size_t) override { return 0; }
    int deactivateStream(SoapySDR::Stream*, const int, const long long) override { return 0; }

    int readStream(SoapySDR::Stream*, void* const* buffers, const size_t count, int& flags, long long&,
                   const long timeoutUs) override
    {
        flags = 0;
        // Once played_ reaches the limit, every later read fails and (re)writes the gone file.
        // Find and Make then refuse the device while that file exists.
        if (vanishAfter_ >= 0 && played_ >= vanishAfter_) {
            if (!gonePath_.empty()) std::ofstream(gonePath_) << "gone\n";
            return SOAPY_SDR_STREAM_ERROR;
        }
        size_t wanted = count;
        // Clamps the read so it never passes the limit. Example: vanish_after=1000, played_=900,
        // count=4096 gives 100.
        if (vanishAfter_ >= 0) wanted = std::min<size_t>(wanted, static_cast<size_t>(vanishAfter_ - played_));
        bytes_.resize(2 * wanted);
        // fread counts whole 2-byte items, so an odd byte at the end of the file is never
        // delivered.
        const size_t got = std::fread(bytes_.data(), 2, wanted, file_);
        if (got == 0) {
            // At the end of the file it sleeps for the caller's timeout, capped at 100 ms, before
            // reporting a timeout, so a read loop does not spin.
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(timeoutUs, 100000L)));
            return SOAPY_SDR_TIMEOUT;
        }
        auto* out = static_cast<float*>(buffers[0]);
        // Maps each byte from 0..255 onto -1..+1: 0 gives -1, 255 gives +1, 127 gives about
        // -0.0039.
        for (size_t i = 0; i < 2 * got; ++i) out[i] = (bytes_[i] - 127.5f) / 127.5f;
        played_ += static_cast<long long>(got);
        // The count is in complex samples, not floats.
        return static_cast<int>(got);
    }

private:
    static std::string Number(double value)
    {
        char text[32];
        // "%.0f" rounds to a whole number, e.g. 145800000.0 is written as "145800000".
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    void Log(const std::string& line) const
    {
        // The file is reopened in append mode for each line, so every device made with the same
        // log=PATH adds to one file. Without log= nothing is written.
        if (!logPath_.empty()) std::ofstream(logPath_, std::ios::app) << line << "\n";
    }

    const std::string path_;
    const std::string logPath_;
    const std::string gonePath_;
    const double rate_;
    long long vanishAfter_ = -1;
    long long played_ = 0;
    double frequency_ = 0.0;
    std::FILE* file_ = nullptr;
    std::vector<uint8_t> bytes_;
};

// An empty driver matches as well. The found entry keeps every argument the caller gave, so file,
// rate and the rest reach Make.
SoapySDR::KwargsList Find(const SoapySDR::Kwargs& args)
{
    const std::string driver = Arg(args, "driver");
    if (!driver.empty() && driver != kDriver) return {};
    if (Exists(Arg(args, "gone"))) return {};
    SoapySDR::Kwargs found = args;
    found["driver"] = kDriver;
    found["label"] = "Telvar test file player";
    return {found};
}

SoapySDR::Device* Make(const SoapySDR::Kwargs& args)
{
    // This check keeps a vanished device from being made again.
    if (Exists(Arg(args, "gone"))) throw std::runtime_error("the device is gone");
    return new FilePlayer(args);
}

// A static object, so constructing it registers Find and Make when the module is loaded.
const SoapySDR::Registry kRegistration(kDriver, &Find, &Make, SOAPY_SDR_ABI_VERSION);

} // namespace
