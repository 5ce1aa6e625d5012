#include "CoherentDemodulator.h"
#include "TwoPi.h"

#include <cmath>

namespace {

constexpr double kSampleRate = 8000.0;
constexpr int kSamplesPerChip = CChipClock::kSamplesPerChip;
// A chip pair whose magnitudes multiply to less than this share of the average
// chip power carries no signal: digital silence, or a dropout of the input. The
// share is so small that noise at any level, with or without a signal, almost
// never goes below it, so the detector works the same at any input level.
constexpr double kWeakChipShare = 1e-6;
constexpr double kChipPowerTake = 1.0 / 256.0; // about 0.3 s of chips
constexpr double kErrorKeep = 0.996;
constexpr double kErrorTake = 0.00028388928317956;

double RadiansPerSample(int hz) { return kTwoPi * hz / kSampleRate; }

} // namespace

CCoherentDemodulator::CCoherentDemodulator()
{
    loop_.Retune(RadiansPerSample(1600));
    SetOscillator(0.0);
    for (auto& v : vectorData_) v.store(1, std::memory_order_relaxed);
}

CCoherentDemodulator::~CCoherentDemodulator() = default;

void CCoherentDemodulator::SetBlockListener(CFrameSynchronizer::BlockListener listener)
{
    if (!listener) {
        frames_.SetBlockListener(nullptr);
        return;
    }
    frames_.SetBlockListener([this, listener = std::move(listener)](bool crcGood) {
        const int channel = frames_.Path(frames_.AnnouncedPath()).LastBlockChannel();
        blockEbN0Db_.store(quality_.EbN0Db(channel), std::memory_order_relaxed);
        listener(crcGood);
    });
}

void CCoherentDemodulator::Start(int /*sampleRate: always 8000*/, int samplesPerCall)
{
    samplesPerCall_ = samplesPerCall;
    TakeTuning();
    loop_.Retune(loop_.Frequency()); // a new receive starts where the last one ended
    SetOscillator(0.0);
    clock_.Reset();
    analytic_.Reset();
    for (int k = 0; k < kChipHistory; ++k) chipI_[k] = chipQ_[k] = 0.0;
    bitSign_[0] = bitSign_[1] = false;
    chipPower_ = 0.0;
    quality_.Reset();
    for (auto& v : vectorData_) v.store(1, std::memory_order_relaxed);
    frequencyError_.store(0.0, std::memory_order_relaxed);
    driftRateHzPerS_.store(0.0, std::memory_order_relaxed);
    blockState_.store(0, std::memory_order_relaxed);
    frames_.Start();
}

int CCoherentDemodulator::Process(const double* samples)
{
    frames_.ClearBadBlock();
    const bool analytic = clock_.Edges() == ChipEdges::kRounded;
    for (int n = 0; n < samplesPerCall_; ++n) {
        double i;
        double q;
        if (analytic) {
            // the conjugate of the analytic signal, x - jH(x), turned by the oscillator
            double x;
            double h;
            analytic_.Push(samples[n], &x, &h);
            i = 0.5 * (x * oscillatorI_ + h * oscillatorQ_);
            q = 0.5 * (x * oscillatorQ_ - h * oscillatorI_);
        } else {
            i = samples[n] * oscillatorI_;
            q = samples[n] * oscillatorQ_;
        }
        const double nextI = oscillatorI_ * stepI_ - oscillatorQ_ * stepQ_;
        oscillatorQ_ = oscillatorI_ * stepQ_ + oscillatorQ_ * stepI_;
        oscillatorI_ = nextI;
        if (clock_.Sample(i, q)) ChipStep();
    }
    PublishTuning();
    return blockState_.load(std::memory_order_relaxed);
}

// Takes the chip the clock has cut: the carrier loop steps on it at once, the
// decisions wait for the chip before it as the clock has decided it for good.
void CCoherentDemodulator::ChipStep()
{
    for (int k = kChipHistory - 1; k > 0; --k) {
        chipI_[k] = chipI_[k - 1];
        chipQ_[k] = chipQ_[k - 1];
    }
    chipI_[0] = clock_.ChipI() / kSamplesPerChip;
    chipQ_[0] = clock_.ChipQ() / kSamplesPerChip;
    chipI_[1] = clock_.DecidedI() / kSamplesPerChip;
    chipQ_[1] = clock_.DecidedQ() / kSamplesPerChip;

    TakeTuning();
    clock_.SetCarrierLocked(loop_.IsLocked());

    // s0 · conj(s1): the turn from the previous chip
    const double* i = chipI_;
    const double* q = chipQ_;
    const double x = i[0] * i[1] + q[0] * q[1];
    const double y = q[0] * i[1] - i[0] * q[1];
    const double product = std::sqrt(x * x + y * y); // |s0|·|s1|
    const bool measured = product > kWeakChipShare * chipPower_;
    chipPower_ += kChipPowerTake * (i[0] * i[0] + q[0] * q[0] - chipPower_);
    ShowChipTurn(x, y, measured);
    if (measured) {
        const double correction = loop_.Step(i[0], q[0], x, y);
        SetOscillator(std::atan2(oscillatorQ_, oscillatorI_) + correction);
    } else {
        frames_.ResetChannelStates(); // no signal: hunt again
    }

    // The last two decided chips as one bit: its phase decided, and whether it
    // reversed against the bit before. At every second chip the pair is a true bit;
    // the frame synchroniser finds which.
    const bool sign = i[2] - i[1] < 0.0;
    const bool reversed = sign != bitSign_[1];
    bitSign_[1] = bitSign_[0];
    bitSign_[0] = sign;
    // The same pair compared with the pair before, Re(s1·conj(s3) + s2·conj(s4)),
    // as the standard detector decides: needs no phase reference.
    const double d = i[1] * i[3] + q[1] * q[3] + i[2] * i[4] + q[2] * q[4];
    quality_.AddChipPair(frames_.NextChannel(), i[1], q[1], i[2], q[2]);
    blockState_.store(frames_.Step(reversed ? 1 : 0, d < 0.0 ? 1 : 0), std::memory_order_relaxed);
}

// The vector display and the frequency error, as the standard detector shows them.
void CCoherentDemodulator::ShowChipTurn(double x, double y, bool measured)
{
    int vectorU = 1;
    int vectorV = 1;
    if (measured) {
        const double m = 0.001 * std::sqrt(x * x + y * y);
        const double u = y / m; // 1000 · sin Δφ
        const double v = x / m; // 1000 · cos Δφ
        const double e = v > 0.0 ? -u : u;
        frequencyError_.store(kErrorKeep * frequencyError_.load(std::memory_order_relaxed) + kErrorTake * e,
                              std::memory_order_relaxed);
        vectorU = static_cast<int>(u);
        vectorV = static_cast<int>(v);
    }
    vectorData_[vectorIndex_].store(vectorU, std::memory_order_relaxed);
    vectorData_[vectorIndex_ + 1].store(vectorV, std::memory_order_relaxed);
    vectorIndex_ = (vectorIndex_ + 2) % kVectorValues;
}

void CCoherentDemodulator::SetOscillator(double phase)
{
    oscillatorI_ = std::cos(phase);
    oscillatorQ_ = std::sin(phase);
    stepI_ = std::cos(loop_.Frequency());
    stepQ_ = std::sin(loop_.Frequency());
}

void CCoherentDemodulator::TakeTuning()
{
    if (!tuningPending_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(tuningMutex_);
    if (retune_) loop_.Retune(RadiansPerSample(retuneHz_));
    if (shiftHz_ != 0) loop_.Shift(RadiansPerSample(shiftHz_));
    retune_ = false;
    shiftHz_ = 0;
    tuningPending_.store(false, std::memory_order_relaxed);
    SetOscillator(std::atan2(oscillatorQ_, oscillatorI_));
}

// What the host reads after a block; left alone while a tuning request waits, so
// that a frequency just set is not overwritten by the one it replaces.
void CCoherentDemodulator::PublishTuning()
{
    std::lock_guard<std::mutex> lock(tuningMutex_);
    if (tuningPending_.load(std::memory_order_relaxed)) return;
    receiveFrequencyHz_.store(static_cast<int>(loop_.Frequency() * kSampleRate / kTwoPi + 0.5),
                              std::memory_order_relaxed);
    driftRateHzPerS_.store(loop_.DriftHzPerS(), std::memory_order_relaxed);
}

void CCoherentDemodulator::SetFrequency(int hz, bool forced)
{
    if (!forced && !((IsSearching() || HasBadBlock()) && hz > 0)) return;
    blockState_.store(0, std::memory_order_relaxed);
    frames_.ResetChannelStates();

    std::lock_guard<std::mutex> lock(tuningMutex_);
    if (hz == receiveFrequencyHz_.load(std::memory_order_relaxed)) return;
    frequencyError_.store(0.0, std::memory_order_relaxed);
    driftRateHzPerS_.store(0.0, std::memory_order_relaxed);
    receiveFrequencyHz_.store(hz, std::memory_order_relaxed);
    retune_ = true;
    retuneHz_ = hz;
    shiftHz_ = 0;
    tuningPending_.store(true, std::memory_order_release);
}

void CCoherentDemodulator::ShiftFrequency(int hz)
{
    std::lock_guard<std::mutex> lock(tuningMutex_);
    receiveFrequencyHz_.fetch_add(hz, std::memory_order_relaxed);
    shiftHz_ += hz;
    tuningPending_.store(true, std::memory_order_release);
}

void CCoherentDemodulator::GetVectorData(int* values) const
{
    for (int i = 0; i < kVectorValues; ++i) values[i] = vectorData_[i].load(std::memory_order_relaxed);
}
