#pragma once

#include "IqSamples.h"

#include <cstddef>
#include <memory>
#include <vector>

// One stage of decimation: a linear-phase low-pass of liquid-dsp's Kaiser design,
// evaluated only at the samples kept, each output one VOLK dot product over the
// filter's span. (Debian builds liquid-dsp without SIMD; its own decimators took 30
// to 70 times as long on the development machine, too slow for 2 MS/s.)
class CFirDecimator {
public:
    // Keeps factor-th samples (factor >= 1) of a stream at inputRateHz after a filter
    // flat to passbandHz and down by attenuationDb from stopbandHz. At most maxInput
    // samples per Process. Throws std::bad_alloc.
    CFirDecimator(int factor, double inputRateHz, double passbandHz, double stopbandHz, double attenuationDb,
                  size_t maxInput);

    // Returns how many samples were written to out: count / factor, give or take one.
    size_t Process(const IqSample* in, size_t count, IqSample* out);
    void Reset();

    int Factor() const { return factor_; }
    size_t Taps() const { return tapCount_; }
    // The filter's delay in output samples.
    double DelayOutputSamples() const { return 0.5 * static_cast<double>(tapCount_ - 1) / factor_; }

private:
    struct VolkFree {
        void operator()(float* p) const;
    };

    const int factor_;
    // VOLK's dot products load the taps as aligned (even the unaligned kernels of
    // VOLK 2.5), so they live in VOLK's own aligned memory.
    std::unique_ptr<float[], VolkFree> taps_;
    size_t tapCount_ = 0;
    // The span of the next output from its start, then the samples after it.
    std::vector<IqSample> history_;
    size_t held_ = 0;
    size_t skip_ = 0; // input samples to pass over before the next span begins
};
