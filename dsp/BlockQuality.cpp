/*
 * Per channel, keeps running averages of the power in adjacent chips' difference and sum, each
 * moved 1/512 of the way per pair, and turns them into an Eb/N0 on demand.
 */
#include "BlockQuality.h"

#include <algorithm>
#include <cmath>

void CBlockQuality::Reset()
{
    for (int c = 0; c < 2; ++c) difference_[c] = sum_[c] = 0.0;
}

void CBlockQuality::AddChipPair(int channel, double i0, double q0, double i1, double q1)
{
    const double di = i0 - i1, dq = q0 - q1;
    const double si = i0 + i1, sq = q0 + q1;
    difference_[channel] += kTake * (di * di + dq * dq - difference_[channel]);
    sum_[channel] += kTake * (si * si + sq * sq - sum_[channel]);
}

double CBlockQuality::EbN0Db(int channel) const
{
    const double noise = sum_[channel];
    const double signal = difference_[channel] - noise;
    // Before any pairs both averages are zero, and noisy chips can leave the difference below the
    // sum; either case gives kFloorDb.
    if (noise <= 0.0 || signal <= 0.0) return kFloorDb;
    return std::max(kFloorDb, 10.0 * std::log10(signal / noise));
}
