#include "ChipClock.h"

#include <algorithm>

namespace {

constexpr double kEnergyTake = 1.0 / 128.0; // about 160 ms of chips
constexpr double kTimingGain = 0.1;
constexpr double kLargestCorrection = 0.5; // samples per chip

} // namespace

void CChipClock::Reset()
{
    for (double& e : positionEnergy_) e = 0.0;
    previousI_ = previousQ_ = 0.0;
    slot_ = 0;
    toChipEnd_ = kSamplesPerChip;
    fraction_ = 0.0;
}

// A window that ends part of the way into the present sample weighs that sample,
// and the one ten before, only in part: its sum lies on the straight line
// w(t) = previous + t·(window - previous) between the sums of the two whole
// windows, and its energy is |previous|² + 2t·Re(previous·conj(change)) + t²·|change|².
bool CChipClock::Sample(double windowI, double windowQ)
{
    const double changeI = windowI - previousI_;
    const double changeQ = windowQ - previousQ_;
    const double start = previousI_ * previousI_ + previousQ_ * previousQ_;
    const double cross = previousI_ * changeI + previousQ_ * changeQ;
    const double change = changeI * changeI + changeQ * changeQ;
    double* energy = positionEnergy_ + kStepsPerSample * slot_;
    for (int k = 1; k <= kStepsPerSample; ++k) {
        const double t = static_cast<double>(k) / kStepsPerSample;
        energy[k - 1] += kEnergyTake * (start + t * (2.0 * cross + t * change) - energy[k - 1]);
    }
    previousI_ = windowI;
    previousQ_ = windowQ;

    bool chipEnds = false;
    if (toChipEnd_ < 1.0) {
        fraction_ = toChipEnd_;
        chipEnds = true;
        toChipEnd_ += kSamplesPerChip + Correction();
    }
    toChipEnd_ -= 1.0;
    slot_ = slot_ + 1 < kSamplesPerChip ? slot_ + 1 : 0;
    return chipEnds;
}

// The energy falls off almost linearly either side of the best end, but not always
// equally steeply: the peak is where a line through the two positions before the
// best one meets a line through the two after it. Where the two do not both fall
// away from the best position (a flat top), the best position itself.
double CChipClock::EstimatedEnd() const
{
    int best = 0;
    for (int p = 1; p < kPositions; ++p) {
        if (positionEnergy_[p] > positionEnergy_[best]) best = p;
    }
    const auto around = [this, best](int step) { return positionEnergy_[(best + step + kPositions) % kPositions]; };
    const double rise = around(-1) - around(-2);
    const double fall = around(2) - around(1);
    double offset = 0.0;
    if (rise > 0.0 && fall < 0.0) {
        offset = std::clamp((around(1) - around(-1) - rise - fall) / (rise - fall), -1.0, 1.0);
    }
    return (best + 1 + offset) / kStepsPerSample;
}

// A part of the distance between the estimated end and the present one, taken the
// short way round the chip; none while the energies show nothing.
double CChipClock::Correction() const
{
    if (*std::max_element(positionEnergy_, positionEnergy_ + kPositions) <= 0.0) return 0.0;
    double difference = EstimatedEnd() - (slot_ + fraction_);
    while (difference >= kSamplesPerChip / 2.0) difference -= kSamplesPerChip;
    while (difference < -kSamplesPerChip / 2.0) difference += kSamplesPerChip;
    return std::clamp(kTimingGain * difference, -kLargestCorrection, kLargestCorrection);
}
