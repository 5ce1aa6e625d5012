#pragma once

#include "FirDecimator.h"
#include "IqSamples.h"

#include <complex>
#include <memory>
#include <vector>

// How the front end brings a stream down to the receiver's 8000 samples/s: integer
// decimators to the rate at which the wide search looks (a multiple of 8000 where the
// input allows), then, for an input rate that is no multiple of 8000, liquid-dsp's
// arbitrary resampler to 16000, then the last decimator, whose filter shapes the
// audio band.
struct IqDecimationPlan {
    std::vector<int> integerFactors;
    double intermediateRateHz = 0.0;
    double intermediatePassbandHz = 0.0;
    bool arbitraryStage = false;
    int finalFactor = 1;
};

// The plan for an input rate (8000 samples/s or more) and a wide search reaching
// searchHalfWidthHz either side of the expected carrier.
IqDecimationPlan PlanIqDecimation(double inputRateHz, double searchHalfWidthHz);

// Turns an SDR's complex samples into the receiver's audio: an oscillator (VOLK's
// rotator) shifts the tuned frequency to baseband, the decimators keep the band
// around it, and the upper sideband becomes audio at 8000 samples/s, the tuned
// frequency at 2000 Hz and the band from 150 to 3850 Hz, as a receiver in USB with a
// 3.7 kHz filter would give it. A slow AGC (liquid-dsp's) holds the audio near
// -20 dBFS, so the detectors see the level they see from a sound card whatever the
// SDR's gain. The tuning may also move at a steady rate (the software rig's
// correction), changing a little with every call.
class CIqFrontEnd {
public:
    static constexpr int kMaxInput = 16384;
    static constexpr int kOutputRateHz = 8000;
    // The audio frequency of the tuned frequency, the middle of the audio band.
    static constexpr double kAudioCentreHz = 2000.0;
    static constexpr double kAudioHalfBandHz = 1850.0;
    static constexpr double kAudioRmsFullScale = 0.1;

    // Throws std::bad_alloc.
    CIqFrontEnd(double inputRateHz, double searchHalfWidthHz);
    ~CIqFrontEnd();
    CIqFrontEnd(const CIqFrontEnd&) = delete;
    CIqFrontEnd& operator=(const CIqFrontEnd&) = delete;

    // The baseband frequency (from the centre) that becomes kAudioCentreHz.
    void SetTuningHz(double hz) { tuningHz_ = hz; }
    double TuningHz() const { return tuningHz_; }
    // Moves the tuning on by hzPerS for every second of input.
    void SetTuningRate(double hzPerS) { tuningRateHzPerS_ = hzPerS; }
    double TuningRate() const { return tuningRateHzPerS_; }

    // Takes count (at most kMaxInput) samples; writes the audio they complete, on the
    // 16-bit scale, and returns how many (at most MaxOutput(count)).
    int Process(const IqSample* in, int count, double* audio);
    static int MaxOutput(int count) { return count + 8; }

    // The stream the wide search looks at, as the last Process left it: the tuned
    // frequency at 0.
    const IqSample* Intermediate() const { return intermediate_; }
    int IntermediateCount() const { return intermediateCount_; }
    double IntermediateRateHz() const { return plan_.intermediateRateHz; }
    // How far either side of 0 the intermediate stream is kept flat.
    double IntermediatePassbandHz() const { return plan_.intermediatePassbandHz; }
    double InputRateHz() const { return inputRateHz_; }

    void Reset();

private:
    void Rotate(const IqSample* in, int count, IqSample* out);
    int ToAudio(IqSample* baseband, int count, double* audio);

    const double inputRateHz_;
    const IqDecimationPlan plan_;
    double tuningHz_ = 0.0;
    double tuningRateHzPerS_ = 0.0;
    std::complex<float> phase_{1.0f, 0.0f};

    std::vector<std::unique_ptr<CFirDecimator>> integerStages_;
    std::unique_ptr<CFirDecimator> finalStage_;
    struct Resampler;
    std::unique_ptr<Resampler> resampler_;
    struct Agc;
    std::unique_ptr<Agc> agc_;

    std::vector<IqSample> rotated_;
    std::vector<IqSample> stageOutput_[2];
    std::vector<IqSample> resampled_;
    std::vector<IqSample> baseband_;
    const IqSample* intermediate_ = nullptr;
    int intermediateCount_ = 0;
    unsigned outputIndex_ = 0;      // of the audio, for the quarter-rate shift
    long long outputsUntilAgc_ = 0; // the filters' start-up, which the AGC should not learn from
    bool agcPrimed_ = false;
};
