// Averages the audio spectrum over successive Hann-windowed 1024-sample frames, in
// Bels above a reference or as the root of the magnitude, for the host's display;
// the same average, correlated with the signal's stored spectrum, finds the carrier.
#include "SpectrumAnalyzer.h"

#include "FftwPlannerLock.h"
#include "TwoPi.h"
#include "moravel.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kOverloadLevel = 29491.2; // 0.9 of full scale; only positive peaks count
constexpr double kPowerAtOneBel = 7036.445;
constexpr double kLinearFactor = 0.0034527286914848806;
constexpr int kCopiedBin = 256; // 2000 Hz: transformed but not averaged; shows bin 255's average
constexpr int kFirstSearchPosition = 13;
constexpr int kLastSearchPosition = 229;
constexpr int kSearchPositions = kLastSearchPosition - kFirstSearchPosition + 1;
constexpr int kCarrierOffsetInTemplate = 100;
constexpr double kSharpnessRatio = 2.3;

double TemplateScore(const double* spectrum, int position)
{
    double sum = 0.0;
    for (int k = 0; k < kSignalTemplateBins; ++k) sum += kSignalTemplate[k] * spectrum[position + k];
    return sum;
}

} // namespace

const double kSignalTemplate[kSignalTemplateBins] = {
    0.362245, 0.726316, 1.66759,  3.16434,  3.23513, 1.96128,  0.70784,  0.374534, 0.729382, 3.95711,  4.50391,
    3.84693,  0.651327, 0.797754, 1.6695,   3.64964, 4.77086,  4.60388,  2.8685,   1.43263,  0.619755, 0.577281,
    0.896443, 0.461981, 0.760545, 0.949337, 1.41347, 2.52696,  5.13609,  5.94787,  5.54369,  3.00362,  2.60419,
    3.56092,  5.17626,  6.68988,  6.75372,  5.46975, 3.68561,  2.6888,   3.24726,  6.82705,  7.36939,  6.70891,
    3.00662,  3.44309,  4.47693,  6.4349,   7.55567, 7.38642,  5.6472,   4.16071,  3.89477,  5.25489,  7.34024,
    7.63627,  6.6901,   4.44909,  3.43585,  4.03928, 6.66361,  7.47145,  7.06346,  4.5308,   3.16513,  3.62696,
    5.25152,  6.76131,  6.82186,  5.53309,  3.7598,  2.76923,  2.10084,  1.54187,  1.24132,  1.23556,  1.8578,
    2.51438,  3.53985,  5.49941,  6.61482,  6.44274, 4.69096,  3.16871,  3.09956,  4.51231,  6.59608,  6.88844,
    5.93795,  3.7122,   2.63779,  3.13365,  5.77138, 6.57505,  6.16347,  3.62135,  2.29918,  1.53204,  1.40262,
    1.68062,  0.952041, 0.628609, 0.654283, 1.32375, 2.57326,  6.05034,  6.58526,  5.91831,  2.36128,  2.76495,
    3.77691,  5.74282,  6.85329,  6.67771,  4.91943, 3.40543,  2.87214,  4.28405,  6.35763,  6.64636,  5.69119,
    3.46939,  2.41756,  1.66494,  1.20856,  1.13422, 1.5627,   2.00414,  2.71538,  3.63634,  5.26686,  6.76103,
    6.81503,  5.51441,  3.7451,   2.74146,  3.47253, 6.94726,  7.47843,  6.80747,  3.27749,  3.512,    4.51889,
    6.49195,  7.59787,  7.41865,  5.65572,  4.1754,  3.868,    5.2456,   5.2456,   7.584,    6.62401,  4.4005,
    3.28556,  3.85461,  6.55589,  7.35226,  6.93346, 4.35185,  3.0462,   3.55776,  5.20049,  6.68993,  6.74035,
    5.43445,  3.67545,  2.69616,  2.1245,   5.42449, 5.95119,  5.27591,  1.80686,  0.841571, 0.476186, 0.506915,
    0.404722, 0.483894, 0.622903, 0.487344, 1.16776, 2.46524,  4.51152,  4.79418,  3.82918,  1.66203,  0.713153,
    0.936349, 3.69663,  4.48424,  4.06287,  1.52113, 0.542617, 0.489631, 1.69747,  3.16875,  3.21413,  1.89019,
    0.593202, 0.363721,
};

SignalSearchResult SearchSignal(const double* averagedSpectrum)
{
    double scores[kSearchPositions];
    int best = kFirstSearchPosition;
    for (int b = kFirstSearchPosition; b <= kLastSearchPosition; ++b) {
        const double score = TemplateScore(averagedSpectrum, b);
        scores[b - kFirstSearchPosition] = score;
        if (score > scores[best - kFirstSearchPosition]) best = b;
    }

    // Near either end the neighbours 3 and 6 bins away lie outside the searched
    // positions; the spectrum still covers them (bins 7 to 434), so they are scored
    // from it rather than guessed. A peak whose true maximum lies beyond the end
    // then fails the test instead of being taken for the signal.
    auto scoreAt = [&](int b) {
        if (b >= kFirstSearchPosition && b <= kLastSearchPosition) return scores[b - kFirstSearchPosition];
        return TemplateScore(averagedSpectrum, b);
    };
    const double peak = scores[best - kFirstSearchPosition];

    SignalSearchResult result;
    result.bestPosition = best;
    result.peakAt3Bins = 2.0 * peak - scoreAt(best - 3) - scoreAt(best + 3);
    result.peakAt6Bins = 2.0 * peak - scoreAt(best - 6) - scoreAt(best + 6);
    // A real signal's comb fits the template at one offset only: sharp between
    // the teeth (3 bins) and much less so one tooth away (6 bins). A broad hump
    // of noise fits about as well everywhere.
    if (kSharpnessRatio * result.peakAt6Bins < result.peakAt3Bins) {
        result.carrierHz = (best + kCarrierOffsetInTemplate) * MV_SAMPLE_RATE / kSpectrumFrameSamples;
    }
    return result;
}

struct CSpectrumAnalyzer::Transform {
    double* input = nullptr;
    fftw_complex* output = nullptr;
    fftw_plan plan = nullptr;

    Transform()
    {
        // The planner is not thread-safe, and analysers may be built on several threads.
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        input = fftw_alloc_real(kSpectrumFrameSamples);
        output = fftw_alloc_complex(kSpectrumFrameSamples / 2 + 1);
        // FFTW_ESTIMATE: the same plan on every run, so a recording always decodes
        // the same way; a measured plan would save little on 1024 points.
        if (input && output) plan = fftw_plan_dft_r2c_1d(kSpectrumFrameSamples, input, output, FFTW_ESTIMATE);
        if (!plan) {
            Release();
            throw std::bad_alloc();
        }
    }

    ~Transform()
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        Release();
    }

    void Release()
    {
        if (plan) fftw_destroy_plan(plan);
        fftw_free(output);
        fftw_free(input);
        plan = nullptr;
        output = nullptr;
        input = nullptr;
    }
};

CSpectrumAnalyzer::CSpectrumAnalyzer() : transform_(std::make_unique<Transform>())
{
    for (int i = 0; i < kSpectrumFrameSamples; ++i) {
        window_[i] = 0.5 - 0.5 * std::cos(kTwoPi * i / (kSpectrumFrameSamples - 1));
    }
    Clear();
}

CSpectrumAnalyzer::~CSpectrumAnalyzer() = default;

void CSpectrumAnalyzer::SetParams(int averages, double fullScale, int referenceDb)
{
    if (referenceDb != 0) {
        logarithmic_ = true;
        referenceBels_ = (referenceDb >= 10 && referenceDb <= 99) ? referenceDb * 0.1 : 0.0;
    } else {
        logarithmic_ = false;
        referenceBels_ = 0.0;
    }
    averagingCount_ = averages > 0 ? averages : 1;
    // Compared as passed: a count of 0 or less never matches, so it restarts the average each time.
    if (averages != lastAveragingCount_ || logarithmic_ != lastLogarithmic_) Clear();
    // The range from the reference up to a full-scale sine (10 Bels) spans 0 to fullScale.
    scale_ = fullScale / (10.0 - referenceBels_);
    lastLogarithmic_ = logarithmic_;
    lastAveragingCount_ = averagingCount_;
}

void CSpectrumAnalyzer::Clear() { std::fill(std::begin(averaged_), std::end(averaged_), 0.0); }

void CSpectrumAnalyzer::Update(const double* samples)
{
    double* input = transform_->input;
    int overload = 0;
    for (int i = 0; i < kSpectrumFrameSamples; ++i) {
        if (samples[i] > kOverloadLevel) overload = 1;
        input[i] = window_[i] * samples[i];
    }
    overload_ = overload;
    fftw_execute(transform_->plan);

    const fftw_complex* spectrum = transform_->output;
    const double keep = 1.0 - 1.0 / averagingCount_;
    const double weight = 1.0 / averagingCount_;
    for (int k = 1; k < kSpectrumBins; ++k) {
        if (k == kCopiedBin) continue;
        const double power = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        if (logarithmic_) {
            const double bels = std::log10(1.0 + power / kPowerAtOneBel) - referenceBels_;
            // Below the reference the bin only decays, so the average never goes negative.
            averaged_[k] = bels >= 0.0 ? keep * averaged_[k] + weight * bels : keep * averaged_[k];
        } else {
            averaged_[k] = keep * averaged_[k] + weight * kLinearFactor * std::sqrt(std::sqrt(power));
        }
    }
    averaged_[kCopiedBin] = averaged_[kCopiedBin - 1];
}

int CSpectrumAnalyzer::GetDisplayData(int* values, int firstBin, int lastBin) const
{
    for (int i = firstBin; i <= lastBin; ++i) {
        // Above bin 511 lie the Nyquist bin and the mirror image, which the average does not keep.
        values[i] = (i >= 0 && i < kSpectrumBins) ? static_cast<int>(averaged_[i] * scale_) : 0;
    }
    return overload_;
}

int CSpectrumAnalyzer::FindSignal() const { return SearchSignal(averaged_).carrierHz; }
