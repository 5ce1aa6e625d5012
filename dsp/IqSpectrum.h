#pragma once

#include "ComplexTransform.h"

#include <complex>
#include <mutex>
#include <vector>

// The SDR's whole band for a wide waterfall: power spectra of frames of the raw
// samples, a few a second (the display needs no more), averaged, and handed out
// reduced to as many values as the display has columns. Update runs on the worker
// thread, Take on the host's.
class CIqSpectrum {
public:
    static constexpr int kFrameSamples = 4096;
    static constexpr int kFramesPerSecond = 20;

    CIqSpectrum(); // throws std::bad_alloc
    CIqSpectrum(const CIqSpectrum&) = delete;
    CIqSpectrum& operator=(const CIqSpectrum&) = delete;

    // A new stream at rateHz: nothing averaged yet.
    void Start(double rateHz);
    void Update(const std::complex<float>* samples, int count);

    // count values from the lowest frequency (-rate/2) up to the highest, each the
    // strongest bin it covers, in tenths of a dB against a full-scale carrier. False,
    // nothing written, when there has been no new frame since the last Take.
    bool Take(int* values, int count);

private:
    CComplexTransform transform_;
    std::vector<std::complex<float>> frame_;
    std::vector<double> power_;
    long long skipEvery_ = 0; // samples from one frame's start to the next
    long long position_ = 0;  // in that cycle
    int filled_ = 0;

    std::mutex mutex_;
    std::vector<double> averaged_; // under mutex_, bins from the lowest frequency up
    bool fresh_ = false;           // under mutex_
    bool any_ = false;             // under mutex_
};
