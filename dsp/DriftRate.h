#pragma once

#include "TwoPi.h"

// The drift rate both detectors show: the change of the oscillator's phase increment
// per chip, as Hz/s (8000 / 2π Hz, 800 chips a second), smoothed over about 100 chips.
inline double SmoothedDriftHzPerS(double previousHzPerS, double incrementChangePerChip)
{
    constexpr double kKeep = 0.99;
    constexpr double kTake = 0.01;
    constexpr double kPerChipToHzPerS = 6400000.0 / kTwoPi;
    return kKeep * previousHzPerS + kTake * incrementChangePerChip * kPerChipToHzPerS;
}
