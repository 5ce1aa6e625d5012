#include "FrequencyPlan.h"

#include <cmath>

void CPlanFollower::Reset()
{
    detectorShiftHz_ = 0;
    rigMovedHz_ = 0.0;
    rigStarted_ = false;
}

int CPlanFollower::DetectorShiftHz(FrequencyPlan& plan, double audioTimeS)
{
    const int shiftHz = static_cast<int>(std::lround(plan.ShiftHzAt(audioTimeS)));
    const int move = shiftHz - detectorShiftHz_;
    detectorShiftHz_ = shiftHz;
    return move;
}

int CPlanFollower::RigRateHzPerS(FrequencyPlan& plan, double audioTimeS, double blockS)
{
    const double nowHz = plan.ShiftHzAt(audioTimeS);
    if (!rigStarted_) {
        rigMovedHz_ = nowHz; // the radio starts where the plan stands
        rigStarted_ = true;
    }
    const double targetHz = plan.ShiftHzAt(audioTimeS + blockS);
    const int rate = static_cast<int>(std::lround((targetHz - rigMovedHz_) / blockS));
    rigMovedHz_ += rate * blockS;
    return rate;
}
