/*
 * Tracks the input level in dBFS from the mean squares of the last four blocks, one ring slot per
 * Update.
 */
#include "InputLevelMeter.h"

#include <algorithm>
#include <cmath>

void CInputLevelMeter::Reset()
{
    for (double& m : blockMeanSquare_) m = 0.0;
    blocks_ = 0;
    levelDbfs_.store(kSilenceDbfs, std::memory_order_relaxed);
}

void CInputLevelMeter::Update(const double* samples, int count)
{
    if (count <= 0) return;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += samples[i] * samples[i];
    // Once four blocks have been taken, each block overwrites the oldest slot of the ring.
    blockMeanSquare_[blocks_ % kBlocksAveraged] = sum / count;
    ++blocks_;

    // The blocks so far while there are fewer, so that a receive shows its level at once.
    const int taken = blocks_ < kBlocksAveraged ? blocks_ : kBlocksAveraged;
    double meanSquare = 0.0;
    for (int b = 0; b < taken; ++b) meanSquare += blockMeanSquare_[b];
    meanSquare /= taken;
    const double ratio = meanSquare / (kFullScale * kFullScale);
    // Digital silence has no logarithm, so both it and any level below the floor show
    // kSilenceDbfs.
    const double dbfs = ratio > 0.0 ? 10.0 * std::log10(ratio) : kSilenceDbfs;
    levelDbfs_.store(std::max(dbfs, kSilenceDbfs), std::memory_order_relaxed);
}
