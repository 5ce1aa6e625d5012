/*
 * Moves the radio over a CCatRigLink. Reconnection is tried at most once every kRetrySeconds, and
 * after kCheckSeconds without an exchange the radio is asked whether it still answers. Begin must
 * come first, since it sets nextAttempt_ so that the first Ready connects at once.
 */
#include "CatActuator.h"

#include <algorithm>
#include <cstdlib>

void CCatActuator::Begin()
{
    link_.Begin();
    nextAttempt_ = waits_.Now();
}

bool CCatActuator::Ready()
{
    if (link_.Connected()) return true;
    // Before the retry time, this sleeps until then (unless stopped) and still returns false, so
    // the caller comes back.
    if (waits_.Now() < nextAttempt_) {
        waits_.PauseUntilUnlessStopped(nextAttempt_);
    } else if (!link_.Connect()) {
        nextAttempt_ = waits_.Now() + std::chrono::seconds(kRetrySeconds);
    } else {
        lastExchange_ = waits_.Now();
    }
    return false;
}

void CCatActuator::Idle()
{
    if (!link_.Connected() || waits_.Now() - lastExchange_ < std::chrono::seconds(kCheckSeconds)) return;
    lastExchange_ = waits_.Now();
    if (!link_.Check()) nextAttempt_ = waits_.Now() + std::chrono::seconds(kRetrySeconds);
}

bool CCatActuator::Step(bool up, int steps)
{
    if (!link_.Connected()) return false;
    const int stepHz = rates_.StepSizeHz() * steps;
    lastExchange_ = waits_.Now();
    if (link_.Step(up ? stepHz : -stepHz)) return true;
    nextAttempt_ = waits_.Now() + std::chrono::seconds(kRetrySeconds);
    return false;
}

std::chrono::microseconds CCatActuator::RateStepPeriod(const CRateControl::RateStep& step, int stepSizeHz) const
{
    if (step.rateHzPerS == 0) return RigActuator::RateStepPeriod(step, stepSizeHz);
    // A 10 Hz step at 1000 Hz/s gives 10 * 1000000 / 1000 = 10000 µs. The period is held to at
    // least 1 µs.
    return std::chrono::microseconds(std::max<int64_t>(1, int64_t(stepSizeHz) * 1000000 / std::abs(step.rateHzPerS)));
}
