#pragma once

#include "RateControl.h"
#include "RigClock.h"

#include <chrono>

// The rig thread's waits, which end early when the thread is asked to stop.
class RigWaits {
public:
    virtual ~RigWaits() = default;
    virtual RigClock::TimePoint Now() const = 0;
    // The whole pause, even when a stop is asked for (a pulse cut short may or may
    // not move the radio).
    virtual void PauseFully(std::chrono::milliseconds pause) = 0;
    virtual void PauseUntilUnlessStopped(RigClock::TimePoint until) = 0;
};

// One way of moving the radio a step: control-line pulses, command strings, or
// setting its frequency over CAT. The rig thread decides when a step is due; the
// actuator makes it. Every operation runs on the rig thread.
class RigActuator {
public:
    virtual ~RigActuator() = default;

    virtual void Begin() {}
    // False while the radio cannot be stepped (a CAT radio not connected); the
    // actuator then tries to reach it, pausing between attempts.
    virtual bool Ready() { return true; }
    // One step of a queued batch; true when it reached the radio.
    virtual bool QueuedStep(bool up) = 0;
    // `steps` steps at once at the rate `step` (see BatchesSlowSteps).
    virtual void RateStep(const CRateControl::RateStep& step, bool up, int steps) = 0;
    // Called while the rate is 0.
    virtual void Idle() {}
    virtual void End() {}

    // The time from one rate step to the next.
    virtual std::chrono::microseconds RateStepPeriod(const CRateControl::RateStep& step, int stepSizeHz) const
    {
        return std::chrono::milliseconds(int64_t(std::max(0, step.stepIntervalMs)) + CRateControl::kPulseMs);
    }
    // A radio that takes longer to confirm a step than the rate allows is moved
    // several steps at a time, so that the rate holds.
    virtual bool BatchesSlowSteps() const { return false; }
};
