/*
 * Lists the devices SoapySDR's modules find as label and argument pairs, and runs one device's
 * receive stream. Open makes the device, sets rate, frequency and gain, then sets up and activates
 * a complex-float stream on channel 0. Read pulls samples from that stream and Close takes it down
 * again. The SoapySDR pointers sit in the Handles struct, so the header needs no SoapySDR types.
 * Each failure leaves its text in reason_, and Open begins with Close so that opening again first
 * releases the earlier device.
 */
#include "SoapyDevice.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>

#include <exception>
#include <stdexcept>

namespace {

// Read gives up after this many overflows in a row and returns kTimedOut, so a stream that keeps
// overflowing still hands control back to the caller.
constexpr int kReadsAfterOverflow = 4;

// "driver=rtlsdr, serial=..." as one argument string; the label on its own.
SdrDeviceEntry EntryOf(SoapySDR::Kwargs args)
{
    // args is taken by value, so erasing the label leaves the caller's map untouched.
    SdrDeviceEntry entry;
    const auto label = args.find("label");
    if (label != args.end()) {
        entry.label = label->second;
        // The label is removed so that it does not become part of the argument string that reopens
        // the device.
        args.erase(label);
    }
    entry.args = SoapySDR::KwargsToString(args);
    // With no label, the argument text itself becomes the label, so an entry never shows an empty
    // label.
    if (entry.label.empty()) entry.label = entry.args;
    return entry;
}

} // namespace

std::vector<SdrDeviceEntry> ListSoapyDevices()
{
    std::vector<SdrDeviceEntry> devices;
    try {
        for (const SoapySDR::Kwargs& args : SoapySDR::Device::enumerate()) devices.push_back(EntryOf(args));
    } catch (const std::exception&) {
        // a module that fails to enumerate lists nothing
    }
    return devices;
}

// Pointers owned by CSoapyDevice. stream is only non-null while device is, and Close clears both.
struct CSoapyDevice::Handles {
    SoapySDR::Device* device = nullptr;
    SoapySDR::Stream* stream = nullptr;
};

CSoapyDevice::CSoapyDevice() : handles_(std::make_unique<Handles>()) {}

CSoapyDevice::~CSoapyDevice() { Close(); }

CSoapyDevice::OpenResult CSoapyDevice::Open(const Settings& settings)
{
    // Resets the reason and the overflow count for each open, after any earlier device is
    // released.
    Close();
    reason_.clear();
    overflows_ = 0;
    try {
        // make may throw or return null, and both count as kNoMatch.
        handles_->device = SoapySDR::Device::make(settings.args);
    } catch (const std::exception& e) {
        reason_ = e.what();
        return kNoMatch;
    }
    if (!handles_->device) {
        reason_ = "no device";
        return kNoMatch;
    }
    SoapySDR::Device& device = *handles_->device;
    // Names the stage in progress, so a failure reads like "cannot tune: ...".
    const char* step = "set the sample rate";
    try {
        device.setSampleRate(SOAPY_SDR_RX, 0, settings.sampleRateHz);
        // Read back because the device may settle on a slightly different rate.
        sampleRateHz_ = device.getSampleRate(SOAPY_SDR_RX, 0);
        step = "tune";
        device.setFrequency(SOAPY_SDR_RX, 0, settings.centreHz);
        step = "set the gain";
        // The gain mode is only set where the device has one. A fixed gain is only sent when
        // automatic gain is off.
        if (device.hasGainMode(SOAPY_SDR_RX, 0)) device.setGainMode(SOAPY_SDR_RX, 0, settings.automaticGain);
        if (!settings.automaticGain) device.setGain(SOAPY_SDR_RX, 0, settings.gainDb);
        step = "start the stream";
        // CF32 matches the std::complex<float> buffers Read fills.
        handles_->stream = device.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0});
        const int activated = device.activateStream(handles_->stream);
        // An error code is turned into an exception so it takes the same path that builds reason_.
        if (activated != 0) throw std::runtime_error(SoapySDR::errToStr(activated));
    } catch (const std::exception& e) {
        reason_ = std::string("cannot ") + step + ": " + e.what();
        // Releases whatever was set up before the failing step. stream may still be null here.
        Close();
        return kRefused;
    }
    // Written as !(x > 0) so that a NaN rate is refused too.
    if (!(sampleRateHz_ > 0.0)) {
        reason_ = "the device reports no sample rate";
        Close();
        return kRefused;
    }
    return kOpened;
}

int CSoapyDevice::Read(std::complex<float>* out, int count, int timeoutMs)
{
    if (!handles_->stream) {
        reason_ = "the device is not open";
        return -1;
    }
    void* buffers[] = {out};
    // an overflow lost samples; the stream goes on, though not for ever in one call
    for (int attempt = 0; attempt < kReadsAfterOverflow; ++attempt) {
        int flags = 0;
        long long timeNs = 0;
        int got;
        try {
            // readStream takes its timeout in microseconds, so 250 ms becomes 250000.
            got = handles_->device->readStream(handles_->stream, buffers, static_cast<size_t>(count), flags, timeNs,
                                               static_cast<long>(timeoutMs) * 1000);
        } catch (const std::exception& e) {
            reason_ = e.what();
            return -1;
        }
        if (got > 0) return got;
        // Both zero samples and SOAPY_SDR_TIMEOUT mean nothing arrived in time.
        if (got == 0 || got == SOAPY_SDR_TIMEOUT) return kTimedOut;
        if (got != SOAPY_SDR_OVERFLOW) {
            reason_ = SoapySDR::errToStr(got);
            return -1;
        }
        // The overflow is counted and the next attempt reads on.
        ++overflows_;
    }
    return kTimedOut;
}

void CSoapyDevice::Close()
{
    // With no device open there is nothing to release, so Close may run any number of times,
    // including from the destructor.
    if (!handles_->device) return;
    try {
        if (handles_->stream) {
            handles_->device->deactivateStream(handles_->stream);
            handles_->device->closeStream(handles_->stream);
        }
    } catch (const std::exception&) {
        // a device that is gone cannot be stopped; it is released below all the same
    }
    // Cleared even when stopping the stream threw, so the stream is never closed twice.
    handles_->stream = nullptr;
    try {
        // The device is released even when its stream could not be stopped.
        SoapySDR::Device::unmake(handles_->device);
    } catch (const std::exception&) {
    }
    handles_->device = nullptr;
}
