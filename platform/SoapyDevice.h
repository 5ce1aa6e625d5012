#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

// A device SoapySDR's modules found: a label for the user and the arguments that
// open it ("driver=rtlsdr,serial=00000001").
struct SdrDeviceEntry {
    std::string label;
    std::string args;
};

// The devices of every SoapySDR module installed (soapysdr-module-rtlsdr, -airspy,
// ...). Empty when there are none.
std::vector<SdrDeviceEntry> ListSoapyDevices();

// One SoapySDR device's receive stream of complex floats, with SoapySDR's C++ API and
// its exceptions kept behind this wrapper.
class CSoapyDevice {
public:
    enum OpenResult { kOpened, kNoMatch, kRefused };
    // Read's result while nothing came within the timeout.
    static constexpr int kTimedOut = -2;

    struct Settings {
        std::string args;
        double sampleRateHz = 2048000.0;
        double centreHz = 0.0;
        bool automaticGain = true;
        double gainDb = 0.0;
    };

    CSoapyDevice();
    ~CSoapyDevice();
    CSoapyDevice(const CSoapyDevice&) = delete;
    CSoapyDevice& operator=(const CSoapyDevice&) = delete;

    // kNoMatch when no device matches the arguments, kRefused when the device would
    // not take a setting or start its stream; Reason() says why.
    OpenResult Open(const Settings& settings);
    // At most count samples within timeoutMs: how many, kTimedOut, or -1 when the
    // device failed (Reason()). Samples lost to an overflow are counted and passed over.
    int Read(std::complex<float>* out, int count, int timeoutMs);
    void Close();

    // The rate the device runs at, which may differ a little from the one asked for.
    double SampleRateHz() const { return sampleRateHz_; }
    long long Overflows() const { return overflows_; }
    const std::string& Reason() const { return reason_; }

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    double sampleRateHz_ = 0.0;
    long long overflows_ = 0;
    std::string reason_;
};
