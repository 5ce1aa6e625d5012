#pragma once

#include <atomic>
#include <functional>
#include <mutex>

// How the rate is chosen: by the user, following the signal's drift, or not at all
// (the radio is left alone).
enum class RateMode { kManual, kAutomatic, kNone };

// What the receiver says of the signal after each block.
enum class RigSignal { kLost, kSearchingForSync, kReadingBlock };

// The control settings the rig's methods share.
struct RateSettings {
    RateMode mode = RateMode::kManual;
    int centreHz = 1600;        // the audio frequency the tone is held at
    bool upperSideband = false; // the radio's sideband: up in the radio is down in the audio
    int stepHz = 10;            // how far one step moves the radio
};

// The rate at which the radio is stepped to keep the satellite's tone at the centre
// frequency: a manual rate, or a rate that follows the measured offset and drift
// (proportional and integral), or above 20 Hz steps one batch of whole steps per
// sync search. Pure arithmetic: the rig thread reads the rate and the queued steps
// and does the stepping. The host and the worker change it from their threads.
class CRateControl {
public:
    static constexpr int kMaxRateHzPerS = 200;
    static constexpr int kPulseMs = 25;
    static constexpr int kIdleStepIntervalMs = 50;

    struct RateStep {
        int rateHzPerS;
        int stepIntervalMs;
    };

    // Told whenever the rate changes, so that a wait for the next step ends.
    void SetRateListener(std::function<void()> listener) { rateChanged_ = std::move(listener); }

    // New settings: the correction starts from nothing.
    void Apply(const RateSettings& settings);
    // In manual mode, the rate; returns the rate in effect, 0 in any other mode.
    int ApplyManualRate(int rate);
    // In automatic mode: no correction, nothing queued.
    void Reset();
    void Track(int frequencyHz, double driftHzPerS, RigSignal signal);
    // The rig stops stepping: rate 0.
    void Idle() { SetRateFields(0, kIdleStepIntervalMs, true); }

    // The rate as the user sees it (upper sideband undone).
    int CorrectionRateAsSet() const;
    // The rate the steps follow (0 while a batch of whole steps stands for a rate).
    RateStep CurrentRateStep() const;
    int StepIntervalMs() const;
    int StepSizeHz() const { return stepSizeHz_; }
    double Integrator() const { return integrator_; }
    RateMode Mode() const { return mode_; }

    // The batch of whole steps (negative: down) and how far each moves the tone.
    int PendingSteps() const { return pendingSteps_; }
    void ClearPendingSteps() { pendingSteps_ = 0; }
    int StepShiftHz() const { return stepShiftHz_; }

private:
    void SetRate(int rate);
    void SetRateFields(int rate, int stepIntervalMs, bool drivesSteps);

    std::atomic<RateMode> mode_{RateMode::kManual};
    std::atomic<int> centreHz_{1600};
    std::atomic<int> upperSideband_{0};
    std::atomic<int> stepSizeHz_{10};
    std::atomic<double> integrator_{0.0};
    std::atomic<int> stepShiftHz_{0};
    std::atomic<int> stepCorrectionDone_{0};
    std::atomic<int> pendingSteps_{0};

    // Under lock_. Step mode reports its batch as a rate that must not drive rate
    // steps, hence rateDrivesSteps_.
    mutable std::mutex lock_;
    int correctionRate_ = 0;
    int stepIntervalMs_ = kIdleStepIntervalMs;
    bool rateDrivesSteps_ = true;

    std::function<void()> rateChanged_;
};
