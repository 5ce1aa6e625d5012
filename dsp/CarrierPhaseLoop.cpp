// The loop's gains, per chip (T = 1.25 ms). The Costas loop is of second order
// with ωn = 40 rad/s and ζ = 0.707 (noise bandwidth about 21 Hz): wide enough to
// ride out a 10 Hz step without a cycle slip, narrow enough that its phase jitter
// costs a few hundredths of a dB. The rate integrator's pole sits an order of
// magnitude lower, so the loop stays stable and a drift of 30 Hz/s leaves no
// standing error after a second or so.
#include "CarrierPhaseLoop.h"
#include "DriftRate.h"
#include "TwoPi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSamplesPerChip = 10.0;
constexpr double kNaturalFrequencyPerChip = 40.0 / 800.0; // ωn·T
constexpr double kDamping = 0.707;
constexpr double kPhaseGain = 2.0 * kDamping * kNaturalFrequencyPerChip;
constexpr double kFrequencyGain = kNaturalFrequencyPerChip * kNaturalFrequencyPerChip / kSamplesPerChip;
constexpr double kRateGain = kFrequencyGain * 0.004;

// The frequency loop averages the chip-to-chip product over about 16 chips and
// moves the oscillator by a twentieth of the turn it shows, per chip.
constexpr double kTurnTake = 1.0 / 16.0;
constexpr double kPullGain = 0.05 / kSamplesPerChip;

// cos 2θ averaged over about 32 chips; noise alone averages 0, a locked loop
// 0.6 or more down to an Eb/N0 of 6 dB.
constexpr double kLockTake = 1.0 / 32.0;
constexpr double kLockAbove = 0.4;
constexpr double kUnlockBelow = 0.2;

} // namespace

void CCarrierPhaseLoop::Retune(double radiansPerSample)
{
    frequency_ = std::clamp(radiansPerSample, kMinFrequency, kMaxFrequency);
    frequencyRate_ = 0.0;
    turnX_ = turnY_ = 0.0;
    lockIndicator_ = 0.0;
    locked_ = false;
    driftHzPerS_ = 0.0;
}

void CCarrierPhaseLoop::Shift(double radiansPerSample)
{
    frequency_ = std::clamp(frequency_ + radiansPerSample, kMinFrequency, kMaxFrequency);
}

double CCarrierPhaseLoop::Step(double i, double q, double turnX, double turnY)
{
    const double power = i * i + q * q;
    if (power > 0.0) lockIndicator_ += kLockTake * ((i * i - q * q) / power - lockIndicator_);
    if (locked_ ? lockIndicator_ < kUnlockBelow : lockIndicator_ > kLockAbove) locked_ = !locked_;

    // The chip's phase against the nearer of 0 and π; the mixing makes it the
    // oscillator's lead over the carrier.
    const double phaseError = i != 0.0 ? std::atan(q / i) : 0.0;

    frequency_ -= kFrequencyGain * phaseError;
    double steered = 0.0; // what the drift display counts: the rate, or the pull
    if (locked_) {
        frequencyRate_ -= kRateGain * phaseError;
        frequency_ += frequencyRate_;
        steered = frequencyRate_;
    } else {
        const double before = frequency_;
        PullFrequency(turnX, turnY);
        steered = frequency_ - before;
    }
    const double wanted = frequency_;
    frequency_ = std::clamp(frequency_, kMinFrequency, kMaxFrequency);
    if (frequency_ != wanted) frequencyRate_ = steered = 0.0; // held at a limit

    driftHzPerS_ = SmoothedDriftHzPerS(driftHzPerS_, steered);
    return -kPhaseGain * phaseError;
}

// The turn is the oscillator's lead per chip, or that plus π where the data
// flipped the phase: a negative real part is turned back by π.
void CCarrierPhaseLoop::PullFrequency(double turnX, double turnY)
{
    if (turnX < 0.0) {
        turnX = -turnX;
        turnY = -turnY;
    }
    turnX_ += kTurnTake * (turnX - turnX_);
    turnY_ += kTurnTake * (turnY - turnY_);
    if (turnX_ > 0.0 || turnY_ != 0.0) frequency_ -= kPullGain * std::atan2(turnY_, turnX_);
}
