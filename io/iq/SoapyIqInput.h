#pragma once

#include "IqInput.h"
#include "SoapyDevice.h"

#include <string>

// The samples of a SoapySDR device (RTL-SDR, Airspy, HackRF, SDRplay, Pluto ...,
// through whichever module the user installed), as they come.
class CSoapyIqInput final : public IqInput {
public:
    explicit CSoapyIqInput(CSoapyDevice::Settings settings) : settings_(std::move(settings)) {}

    int Open() override;
    int Read(IqSample* out, int count) override;
    void Close() override { device_.Close(); }
    double SampleRateHz() const override { return device_.SampleRateHz(); }
    double CentreHz() const override { return settings_.centreHz; }
    bool IsLive() const override { return true; }
    std::string Name() const override { return "SoapySDR " + settings_.args; }

    long long Overflows() const { return device_.Overflows(); }

private:
    const CSoapyDevice::Settings settings_;
    CSoapyDevice device_;
};
