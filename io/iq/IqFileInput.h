#pragma once

#include "IqInput.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// How a recording of IQ samples is laid out: given by the user for a raw file, read
// from its meta file for SigMF.
struct IqRecordingLayout {
    IqFormat format = IqFormat::kCu8;
    double sampleRateHz = 0.0;
    double centreHz = 0.0;     // 0 when unknown
    long long firstSample = 0; // samples before it are skipped
};

// A recording of IQ samples in a plain file, read as fast as it is wanted. A sample
// cut off by the end of the file is left out.
class CIqFileInput final : public IqInput {
public:
    static constexpr int kMaxSamplesPerRead = 16384;

    CIqFileInput(std::string path, IqRecordingLayout layout);
    ~CIqFileInput() override;

    int Open() override;
    int Read(IqSample* out, int count) override;
    void Close() override;
    double SampleRateHz() const override { return layout_.sampleRateHz; }
    double CentreHz() const override { return layout_.centreHz; }
    bool IsLive() const override { return false; }
    std::string Name() const override { return path_; }
    long long LengthSamples() const override { return lengthSamples_; }

private:
    const std::string path_;
    const IqRecordingLayout layout_;
    std::FILE* file_ = nullptr;
    std::vector<uint8_t> bytes_;
    long long lengthSamples_ = 0;
    long long samplesLeft_ = 0;
};
