#include "IqFrontEnd.h"

#include <liquid/liquid.h>
#include <volk/volk.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinIntermediateRateHz = 16000.0;
// The band the search looks at is twice its half width plus a signal's width, and the
// decimators keep it within 40 % of the intermediate rate.
constexpr double kSignalWidthHz = 1000.0;
constexpr double kKeptShareOfRate = 0.4;
constexpr double kEarlyStopbandDb = 70.0;
constexpr double kAudioStopbandDb = 60.0;
constexpr double kAudioStopbandHz = 2150.0;
// A first stage brings the rate down to no less than this many times the
// intermediate rate, so that its filter stays short; a second goes the rest of the way.
constexpr double kFirstStageHeadroom = 4.0;
// liquid-dsp's arbitrary resampler: filter half-length, cut-off and bank size.
constexpr unsigned kResamplerHalfLength = 32;
constexpr double kResamplerCutoffHz = 3000.0;
constexpr unsigned kResamplerFilters = 64;
constexpr double kResampledRateHz = 16000.0;
// The AGC's loop: a time constant of about half a second at 8000 samples/s.
constexpr float kAgcBandwidth = 2.5e-4f;
constexpr int kAgcFirstMeasureSamples = 32;

bool IsMultipleOf(double rate, double base) { return rate >= base && std::fmod(rate, base) == 0.0; }

long long LargestDivisorAtMost(long long n, long long limit)
{
    for (long long d = std::min(n, limit); d > 1; --d) {
        if (n % d == 0) return d;
    }
    return 1;
}

} // namespace

IqDecimationPlan PlanIqDecimation(double inputRateHz, double searchHalfWidthHz)
{
    IqDecimationPlan plan;
    const double searchedHz = 2.0 * searchHalfWidthHz + kSignalWidthHz;
    const double minimumRateHz = std::max(kMinIntermediateRateHz, searchedHz / kKeptShareOfRate);
    long long factor = 1;
    if (inputRateHz > minimumRateHz) {
        const long long most = static_cast<long long>(inputRateHz / minimumRateHz);
        if (IsMultipleOf(inputRateHz, CIqFrontEnd::kOutputRateHz)) {
            // keep the intermediate rate a multiple of 8000, so that no resampler is needed
            factor = LargestDivisorAtMost(static_cast<long long>(inputRateHz / CIqFrontEnd::kOutputRateHz), most);
        } else {
            factor = most;
        }
    }
    if (factor > 1) {
        const long long first = LargestDivisorAtMost(factor, static_cast<long long>(factor / kFirstStageHeadroom));
        if (first > 1) plan.integerFactors.push_back(static_cast<int>(first));
        if (factor / first > 1) plan.integerFactors.push_back(static_cast<int>(factor / first));
    }
    plan.intermediateRateHz = inputRateHz / static_cast<double>(factor);
    // the audio's band too, however narrow the search: its edges would otherwise be cut
    // before the last filter shapes them
    plan.intermediatePassbandHz =
        std::min(std::max(searchedHz, CIqFrontEnd::kAudioHalfBandHz), kKeptShareOfRate * plan.intermediateRateHz);
    plan.arbitraryStage = !IsMultipleOf(plan.intermediateRateHz, CIqFrontEnd::kOutputRateHz);
    const double finalRateHz = plan.arbitraryStage ? kResampledRateHz : plan.intermediateRateHz;
    plan.finalFactor = static_cast<int>(std::lround(finalRateHz / CIqFrontEnd::kOutputRateHz));
    return plan;
}

struct CIqFrontEnd::Resampler {
    resamp_crcf q = nullptr;
    explicit Resampler(double inputRateHz)
    {
        const double rate = kResampledRateHz / inputRateHz;
        const double cutoff = std::min(0.45, kResamplerCutoffHz / inputRateHz);
        q = resamp_crcf_create(static_cast<float>(rate), kResamplerHalfLength, static_cast<float>(cutoff),
                               static_cast<float>(kEarlyStopbandDb), kResamplerFilters);
        if (!q) throw std::bad_alloc();
    }
    ~Resampler() { resamp_crcf_destroy(q); }
};

struct CIqFrontEnd::Agc {
    agc_crcf q = nullptr;
    Agc()
    {
        q = agc_crcf_create();
        if (!q) throw std::bad_alloc();
        agc_crcf_set_bandwidth(q, kAgcBandwidth);
    }
    ~Agc() { agc_crcf_destroy(q); }
};

CIqFrontEnd::CIqFrontEnd(double inputRateHz, double searchHalfWidthHz)
    : inputRateHz_(inputRateHz),
      plan_(PlanIqDecimation(inputRateHz, searchHalfWidthHz))
{
    double rate = inputRateHz;
    for (int factor : plan_.integerFactors) {
        const double outRate = rate / factor;
        integerStages_.push_back(std::make_unique<CFirDecimator>(factor, rate, plan_.intermediatePassbandHz,
                                                                 outRate - plan_.intermediatePassbandHz,
                                                                 kEarlyStopbandDb, kMaxInput));
        rate = outRate;
    }
    if (plan_.arbitraryStage) {
        resampler_ = std::make_unique<Resampler>(rate);
        rate = kResampledRateHz;
    }
    finalStage_ = std::make_unique<CFirDecimator>(plan_.finalFactor, rate, kAudioHalfBandHz, kAudioStopbandHz,
                                                  kAudioStopbandDb, kMaxInput);
    agc_ = std::make_unique<Agc>();
    rotated_.assign(kMaxInput, IqSample());
    for (auto& buffer : stageOutput_) buffer.assign(kMaxInput, IqSample());
    // the resampler may go up as well as down; a few samples more for its rounding
    const double resampledShare = plan_.arbitraryStage ? kResampledRateHz / plan_.intermediateRateHz : 1.0;
    resampled_.assign(static_cast<size_t>(kMaxInput * std::max(1.0, resampledShare)) + 16, IqSample());
    baseband_.assign(resampled_.size(), IqSample());
    Reset();
}

CIqFrontEnd::~CIqFrontEnd() = default;

void CIqFrontEnd::Reset()
{
    for (auto& stage : integerStages_) stage->Reset();
    if (resampler_) resamp_crcf_reset(resampler_->q);
    finalStage_->Reset();
    agc_crcf_reset(agc_->q);
    phase_ = {1.0f, 0.0f};
    outputIndex_ = 0;
    intermediateCount_ = 0;
    intermediate_ = rotated_.data();
    // the start-up of every filter, as audio samples, before the AGC measures the level
    double delay = finalStage_->DelayOutputSamples();
    double rate = inputRateHz_;
    for (const auto& stage : integerStages_) {
        rate /= stage->Factor();
        delay += stage->DelayOutputSamples() * kOutputRateHz / rate;
    }
    if (resampler_) delay += kResamplerHalfLength * kOutputRateHz / plan_.intermediateRateHz;
    outputsUntilAgc_ = static_cast<long long>(std::ceil(delay)) + 1;
    agcPrimed_ = false;
}

void CIqFrontEnd::Rotate(const IqSample* in, int count, IqSample* out)
{
    const double step = -kTwoPi * tuningHz_ / inputRateHz_;
    const lv_32fc_t increment(static_cast<float>(std::cos(step)), static_cast<float>(std::sin(step)));
    volk_32fc_s32fc_x2_rotator_32fc_u(out, in, increment, &phase_, static_cast<unsigned>(count));
    phase_ /= std::abs(phase_);
    tuningHz_ += tuningRateHzPerS_ * count / inputRateHz_;
}

int CIqFrontEnd::Process(const IqSample* in, int count, double* audio)
{
    count = std::min(count, kMaxInput);
    Rotate(in, count, rotated_.data());
    const IqSample* stream = rotated_.data();
    size_t n = static_cast<size_t>(count);
    for (size_t i = 0; i < integerStages_.size(); ++i) {
        IqSample* out = stageOutput_[i % 2].data();
        n = integerStages_[i]->Process(stream, n, out);
        stream = out;
    }
    intermediate_ = stream;
    intermediateCount_ = static_cast<int>(n);
    if (resampler_) {
        unsigned written = 0;
        resamp_crcf_execute_block(resampler_->q, const_cast<IqSample*>(stream), static_cast<unsigned>(n),
                                  resampled_.data(), &written);
        stream = resampled_.data();
        n = written;
    }
    n = finalStage_->Process(stream, n, baseband_.data());
    return ToAudio(baseband_.data(), static_cast<int>(n), audio);
}

// The AGC, then the upper sideband: the baseband shifted up by a quarter of the rate
// (multiplied by j^n) and its real part taken.
int CIqFrontEnd::ToAudio(IqSample* baseband, int count, double* audio)
{
    // The level is first measured on a whole call's output after the filters' start-up:
    // the loop alone would take seconds to come up from a weak SDR's level.
    if (!agcPrimed_ && outputsUntilAgc_ == 0 && count >= kAgcFirstMeasureSamples) {
        agc_crcf_init(agc_->q, baseband, static_cast<unsigned>(count));
        agcPrimed_ = true;
    }
    outputsUntilAgc_ -= std::min<long long>(outputsUntilAgc_, count);
    agc_crcf_execute_block(agc_->q, baseband, static_cast<unsigned>(count), baseband);
    // the AGC holds the complex power at 1, of which the real part carries half
    const double scale = kAudioRmsFullScale * 32768.0 * std::sqrt(2.0);
    for (int i = 0; i < count; ++i) {
        const IqSample y = baseband[i];
        double x = 0.0;
        switch (outputIndex_++ & 3u) {
        case 0:
            x = y.real();
            break;
        case 1:
            x = -y.imag();
            break;
        case 2:
            x = -y.real();
            break;
        default:
            x = y.imag();
            break;
        }
        audio[i] = scale * x;
    }
    return count;
}
