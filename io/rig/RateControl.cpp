#include "RateControl.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kStepModeAboveHz = 20;

// centre - f without overflow for any pair of ints a host may pass
int Difference(int a, int b)
{
    const int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<int>(std::clamp<int64_t>(d, -INT_MAX, INT_MAX));
}

} // namespace

void CRateControl::Apply(const RateSettings& settings)
{
    integrator_ = 0.0;
    stepSizeHz_ = settings.stepHz;
    mode_ = settings.mode;
    upperSideband_ = settings.upperSideband ? 1 : 0;
    centreHz_ = settings.centreHz;
    SetRateFields(0, kIdleStepIntervalMs, true);
    pendingSteps_ = 0;
    stepCorrectionDone_ = 0;
}

void CRateControl::SetRate(int rate)
{
    rate = std::clamp(rate, -kMaxRateHzPerS, kMaxRateHzPerS);
    if (upperSideband_) rate = -rate;
    int intervalMs = kIdleStepIntervalMs;
    if (rate != 0) {
        // one step of step size every step size / |rate| seconds, the pulse included
        const int64_t ms = static_cast<int64_t>(stepSizeHz_) * 1000 / std::abs(rate) - kPulseMs;
        intervalMs = static_cast<int>(std::clamp<int64_t>(ms, INT_MIN, INT_MAX));
    }
    SetRateFields(rate, intervalMs, true);
}

void CRateControl::SetRateFields(int rate, int stepIntervalMs, bool drivesSteps)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        correctionRate_ = rate;
        stepIntervalMs_ = stepIntervalMs;
        rateDrivesSteps_ = drivesSteps;
    }
    if (rateChanged_) rateChanged_();
}

CRateControl::RateStep CRateControl::CurrentRateStep() const
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!rateDrivesSteps_) return {0, stepIntervalMs_};
    return {correctionRate_, stepIntervalMs_};
}

int CRateControl::CorrectionRateAsSet() const
{
    int rate;
    {
        std::lock_guard<std::mutex> lock(lock_);
        rate = correctionRate_;
    }
    return upperSideband_ ? -rate : rate;
}

int CRateControl::StepIntervalMs() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return stepIntervalMs_;
}

int CRateControl::ApplyManualRate(int rate)
{
    if (mode_ != RateMode::kManual) return 0;
    integrator_ = 0.0;
    SetRate(rate);
    stepCorrectionDone_ = 0;
    return CorrectionRateAsSet();
}

void CRateControl::Reset()
{
    if (mode_ != RateMode::kAutomatic) return;
    integrator_ = 0.0;
    SetRate(0);
    pendingSteps_ = 0;
    stepCorrectionDone_ = 0;
}

void CRateControl::Track(int frequencyHz, double driftHzPerS, RigSignal signal)
{
    if (mode_ != RateMode::kAutomatic) return;

    if (signal == RigSignal::kLost) {
        // the signal is lost: the correction starts again from nothing
        pendingSteps_ = 0;
        stepCorrectionDone_ = 0;
        Reset();
        return;
    }

    const int stepHz = stepSizeHz_;
    const bool upper = upperSideband_ != 0;
    if (stepHz > kStepModeAboveHz) {
        // one correction in whole steps per sync search
        SetRate(0);
        if (signal == RigSignal::kSearchingForSync && !stepCorrectionDone_) {
            int offsetHz = Difference(centreHz_, frequencyHz);
            if (upper) offsetHz = -offsetHz;
            stepCorrectionDone_ = 1;
            const int steps = offsetHz / stepHz;
            int shiftHz = steps > 0 ? stepHz : -stepHz;
            if (upper) shiftHz = -shiftHz;
            stepShiftHz_ = shiftHz;
            // reported as a rate for the display, but the batch alone moves the radio
            SetRateFields(steps * stepHz, kIdleStepIntervalMs, false);
            pendingSteps_ = steps; // last: the rig thread may start the batch at once
        } else if (signal == RigSignal::kReadingBlock) {
            pendingSteps_ = 0;
            stepCorrectionDone_ = 0;
        }
        return;
    }

    // Continuous rate: correct the offset unless the tone already drifts toward
    // the centre at least that fast.
    const int offsetHz = Difference(centreHz_, frequencyHz);
    const bool correct = (offsetHz > 0 && driftHzPerS < offsetHz) || (offsetHz < 0 && driftHzPerS >= offsetHz);
    const double x = correct ? offsetHz : 0.0;
    const double integrator = std::clamp(integrator_ + 0.01 * x, -200.0, 200.0);
    integrator_ = integrator;
    const double rate = std::clamp(integrator + 0.7 * x, double(-kMaxRateHzPerS), double(kMaxRateHzPerS));
    SetRate(static_cast<int>(rate)); // truncated toward zero
}
