/*
 * Turns a plan's shift into whole-hertz detector moves and whole-Hz/s radio rates, and makes a
 * host-told shift count from the receive's start.
 */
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
    // Rounding the running total rather than each move keeps errors from piling up: shifts of 10.4
    // then 12.6 move the detector by 10 then 3.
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
    // With 1 s blocks and targets of 2.4 then 4.8 Hz, the rates are 2 and then 3.
    const int rate = static_cast<int>(std::lround((targetHz - rigMovedHz_) / blockS));
    rigMovedHz_ += rate * blockS;
    return rate;
}

double CToldShiftPlan::ShiftHzAt(double)
{
    if (!following_) {
        started_ = false; // following again starts from where the carrier is then
        return lastHz_;
    }
    const double told = shiftHz_;
    if (!started_) {
        // Being told 400 after following stopped at 10 gives a base of 390, so the shift resumes
        // at 10.
        baseHz_ = told - lastHz_;
        started_ = true;
    }
    lastHz_ = told - baseHz_;
    return lastHz_;
}
