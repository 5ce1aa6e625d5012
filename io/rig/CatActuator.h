#pragma once

#include "CatRigLink.h"
#include "RigActuator.h"

// Steps a radio over CAT by setting its frequency. A radio that cannot be reached,
// or is lost, is tried again every few seconds while receiving goes on.
class CCatActuator final : public RigActuator {
public:
    static constexpr int kRetrySeconds = 3;
    static constexpr int kCheckSeconds = 10;

    CCatActuator(CCatRigLink& link, const CRateControl& rates, RigWaits& waits)
        : link_(link),
          rates_(rates),
          waits_(waits)
    {
    }

    void Begin() override;
    bool Ready() override;
    bool QueuedStep(bool up) override { return Step(up, 1); }
    // While nothing moves the radio, it is asked for its frequency now and then, so
    // that a radio gone away is noticed (and sought again) before the next step.
    void Idle() override;
    void RateStep(const CRateControl::RateStep& step, bool up, int steps) override { Step(up, steps); }
    void End() override { link_.End(); }

    // No pulse to wait out: one step size every step size / |rate| seconds, also
    // for steps of a few Hz.
    std::chrono::microseconds RateStepPeriod(const CRateControl::RateStep& step, int stepSizeHz) const override;
    bool BatchesSlowSteps() const override { return true; }

private:
    bool Step(bool up, int steps);

    CCatRigLink& link_;
    const CRateControl& rates_;
    RigWaits& waits_;
    RigClock::TimePoint nextAttempt_;
    RigClock::TimePoint lastExchange_;
};
