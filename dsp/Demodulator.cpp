// Front end and carrier loop. An oscillator mixes the tone to baseband, a 45-tap
// low-pass keeps the 400 bit/s signal and kills the mixing product at twice the
// tone, and the timing stage picks the one sample in ten where chips are strongest.
// Each chip is compared with the one before: the phase change steers the
// oscillator (with a dead zone so that noise does not walk it) and the comparison
// over one bit time decides the bit.
#include "Demodulator.h"
#include "DriftRate.h"
#include "TwoPi.h"

#include <array>
#include <cmath>

namespace {

constexpr double kChipPeriodS = 0.00125;

// h[0] to h[22]; the filter is symmetric, h[44 - k] = h[k]. They sum to 0.9954.
constexpr double kHalfTaps[23] = {
    0.0011274605,  0.0017161297, 0.0025885288, 0.0032682737, 0.0034097886, 0.0026544942, 0.00072913805, -0.0024377664,
    -0.0066150897, -0.011211219, -0.015286871, -0.017647482, -0.017019842, -0.012284455, -0.0027202612, 0.011779699,
    0.030576157,   0.052281552,  0.074881731,  0.09599675,   0.11321995,   0.12448646,   0.12841575,
};

// The table twice in a row: the filter reads 45 consecutive values from
// 45 - delay-line position and never wraps.
constexpr std::array<double, 2 * CDemodulator::kTaps> MakeDoubledTaps()
{
    std::array<double, 2 * CDemodulator::kTaps> taps{};
    for (int i = 0; i < 2 * CDemodulator::kTaps; ++i) {
        const int k = i % CDemodulator::kTaps;
        taps[i] = kHalfTaps[k <= 22 ? k : 44 - k];
    }
    return taps;
}

constexpr std::array<double, 2 * CDemodulator::kTaps> kTaps2 = MakeDoubledTaps();

constexpr double kSlotEnergyKeep = 0.9866666666666667; // averages over about 75 chips
constexpr double kSlotEnergyTake = 0.013333333333333334;
constexpr double kWeakChipProduct = 0.2; // |s0|·|s1| / 1000
constexpr double kErrorKeep = 0.996;
constexpr double kErrorTake = 0.00028388928317956;
constexpr double kDeadZone = 2.0;
constexpr double kIncrementPerError = 0.000006;
constexpr double kTrimPerError = 0.0002;

} // namespace

CDemodulator::CDemodulator() : phaseIncrement_(kTwoPi * 0.2)
{
    for (auto& v : vectorData_) v.store(1, std::memory_order_relaxed);
}

void CDemodulator::SetBlockListener(CFrameSynchronizer::BlockListener listener)
{
    if (!listener) {
        frames_.SetBlockListener(nullptr);
        return;
    }
    frames_.SetBlockListener([this, listener = std::move(listener)](bool crcGood) {
        blockEbN0Db_.store(quality_.EbN0Db(frames_.LastBlockChannel()), std::memory_order_relaxed);
        listener(crcGood);
    });
}

CDemodulator::~CDemodulator() = default;

void CDemodulator::Start(int sampleRate, int samplesPerCall)
{
    sampleRate_.store(static_cast<double>(sampleRate), std::memory_order_relaxed);
    samplesPerCall_ = samplesPerCall;
    Reset();

    chipClockS_ = 0.0;
    oscillatorPhase_ = 0.0;
    for (int i = 0; i < 4; ++i) chipI_[i] = chipQ_[i] = 0.0;
    frequencyError_.store(0.0, std::memory_order_relaxed);
    driftRateHzPerS_.store(0.0, std::memory_order_relaxed);
    frames_.Start();
    chosenSlot_ = bestSlot_ = slotCounter_ = 0;
    delayPosition_ = kTaps - 1;
}

void CDemodulator::Reset()
{
    for (int i = 0; i < kTaps; ++i) delayI_[i] = delayQ_[i] = 0.0;
    for (auto& v : vectorData_) v.store(1, std::memory_order_relaxed);
    for (double& e : slotEnergy_) e = 0.0;
    frames_.Reset();
    quality_.Reset();
    blockState_.store(0, std::memory_order_relaxed);
}

int CDemodulator::Process(const double* samples)
{
    frames_.ClearBadBlock();
    for (int n = 0; n < samplesPerCall_; ++n) {
        oscillatorPhase_ += phaseIncrement_.load(std::memory_order_relaxed) + phaseTrim_;
        if (oscillatorPhase_ > kTwoPi) oscillatorPhase_ -= kTwoPi;

        const double x = samples[n];
        delayI_[delayPosition_] = x * std::cos(oscillatorPhase_);
        delayQ_[delayPosition_] = x * std::sin(oscillatorPhase_);

        // Two partial sums per rail shorten the chain of dependent additions.
        const double* h = kTaps2.data() + (kTaps - delayPosition_);
        double i0 = 0.0, i1 = 0.0, q0 = 0.0, q1 = 0.0;
        for (int k = 0; k < kTaps - 1; k += 2) {
            i0 += h[k] * delayI_[k];
            q0 += h[k] * delayQ_[k];
            i1 += h[k + 1] * delayI_[k + 1];
            q1 += h[k + 1] * delayQ_[k + 1];
        }
        const double filteredI = i0 + i1 + h[kTaps - 1] * delayI_[kTaps - 1];
        const double filteredQ = q0 + q1 + h[kTaps - 1] * delayQ_[kTaps - 1];

        if (--delayPosition_ < 0) delayPosition_ = kTaps - 1;

        if (TimingStage(filteredI, filteredQ)) ChipStep(filteredI, filteredQ);
    }

    const double increment = phaseIncrement_.load(std::memory_order_relaxed) + phaseTrim_;
    receiveFrequencyHz_.store(static_cast<int>(increment * sampleRate_.load(std::memory_order_relaxed) / kTwoPi + 0.5),
                              std::memory_order_relaxed);
    return blockState_.load(std::memory_order_relaxed);
}

// Returns true at a chip instant. The chosen slot only moves half a chip away
// from the old instant, so no chip is taken twice or skipped.
bool CDemodulator::TimingStage(double filteredI, double filteredQ)
{
    const int n = slotCounter_;
    slotEnergy_[n] =
        slotEnergy_[n] * kSlotEnergyKeep + (filteredI * filteredI + filteredQ * filteredQ) * kSlotEnergyTake;

    const bool chipInstant = n == chosenSlot_;
    if (n == (chosenSlot_ + kSamplesPerChip / 2) % kSamplesPerChip) chosenSlot_ = bestSlot_;

    chipClockS_ += samplePeriodS_;
    if (chipClockS_ < kChipPeriodS) {
        slotCounter_ = n + 1 < kSamplesPerChip ? n + 1 : 0;
    } else {
        chipClockS_ -= kChipPeriodS;
        double largest = -1e10;
        for (int s = 0; s < kSamplesPerChip; ++s) {
            if (slotEnergy_[s] > largest) {
                largest = slotEnergy_[s];
                bestSlot_ = s;
            }
        }
        slotCounter_ = 0;
    }
    return chipInstant;
}

void CDemodulator::ChipStep(double filteredI, double filteredQ)
{
    for (int i = 3; i > 0; --i) {
        chipI_[i] = chipI_[i - 1];
        chipQ_[i] = chipQ_[i - 1];
    }
    chipI_[0] = filteredI;
    chipQ_[0] = filteredQ;

    // s0 · conj(s1): its angle is the phase change from the previous chip
    const double x = chipI_[0] * chipI_[1] + chipQ_[0] * chipQ_[1];
    const double y = chipQ_[0] * chipI_[1] - chipI_[0] * chipQ_[1];
    const double m = 0.001 * std::sqrt(x * x + y * y);

    int vectorU = 1;
    int vectorV = 1;
    if (m > kWeakChipProduct) {
        const double u = y / m; // 1000 · sin Δφ
        const double v = x / m; // 1000 · cos Δφ
        CarrierLoop(u, v);
        vectorU = static_cast<int>(u);
        vectorV = static_cast<int>(v);
    } else {
        frames_.ResetChannelStates(); // no signal: hunt again
    }
    vectorData_[vectorIndex_].store(vectorU, std::memory_order_relaxed);
    vectorData_[vectorIndex_ + 1].store(vectorV, std::memory_order_relaxed);
    vectorIndex_ = (vectorIndex_ + 2) % kVectorValues;

    quality_.AddChipPair(frames_.NextChannel(), chipI_[0], chipQ_[0], chipI_[1], chipQ_[1]);
    // Re(s0·conj(s2) + s1·conj(s3)): the bit's two chips against the bit before
    const double d = chipI_[1] * chipI_[3] + chipQ_[1] * chipQ_[3] + chipI_[0] * chipI_[2] + chipQ_[0] * chipQ_[2];
    blockState_.store(frames_.Step(d < 0.0 ? 1 : 0), std::memory_order_relaxed);
}

// A chip after a phase flip (v <= 0) measures the carrier's own turn plus π, so
// the sign of u is reversed; either way e is positive when the carrier is above
// the oscillator.
void CDemodulator::CarrierLoop(double u, double v)
{
    const double e = v > 0.0 ? -u : u;
    const double error = kErrorKeep * frequencyError_.load(std::memory_order_relaxed) + kErrorTake * e;
    frequencyError_.store(error, std::memory_order_relaxed);

    const double before = phaseIncrement_.load(std::memory_order_relaxed);
    double after = before;
    if (error > kDeadZone || error < -kDeadZone) {
        after = before + kIncrementPerError * error;
        if (after < kMinPhaseIncrement) {
            after = kMinPhaseIncrement;
        } else if (after > kMaxPhaseIncrement) {
            after = kMaxPhaseIncrement;
        }
        phaseIncrement_.store(after, std::memory_order_relaxed);
    }
    phaseTrim_ = error * kTrimPerError;

    driftRateHzPerS_.store(SmoothedDriftHzPerS(driftRateHzPerS_.load(std::memory_order_relaxed), after - before),
                           std::memory_order_relaxed);
}

void CDemodulator::SetFrequency(int hz, bool forced)
{
    if (!forced && !((IsSearching() || HasBadBlock()) && hz > 0)) return;
    blockState_.store(0, std::memory_order_relaxed);
    frames_.ResetChannelStates();
    if (hz == receiveFrequencyHz_.load(std::memory_order_relaxed)) return;

    frequencyError_.store(0.0, std::memory_order_relaxed);
    driftRateHzPerS_.store(0.0, std::memory_order_relaxed);
    receiveFrequencyHz_.store(hz, std::memory_order_relaxed);
    phaseIncrement_.store(kTwoPi * hz / sampleRate_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void CDemodulator::ShiftFrequency(int hz)
{
    const int frequency = receiveFrequencyHz_.fetch_add(hz, std::memory_order_relaxed) + hz;
    phaseIncrement_.store(kTwoPi * frequency / sampleRate_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void CDemodulator::GetVectorData(int* values) const
{
    for (int i = 0; i < kVectorValues; ++i) values[i] = vectorData_[i].load(std::memory_order_relaxed);
}

int CDemodulator::GetDataBlock(uint8_t* block) const { return frames_.GetDataBlock(block); }
