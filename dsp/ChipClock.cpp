#include "ChipClock.h"

#include <algorithm>

namespace {

constexpr double kEnergyTake = 1.0 / 128.0; // about 160 ms of chips
constexpr double kTimingGain = 0.1;
constexpr double kLargestCorrection = 0.5; // samples per chip

} // namespace

void CChipClock::Reset()
{
    for (double& e : slotEnergy_) e = 0.0;
    slot_ = 0;
    toChipEnd_ = kSamplesPerChip;
    fraction_ = 0.0;
}

bool CChipClock::Sample(double windowEnergy)
{
    slotEnergy_[slot_] += kEnergyTake * (windowEnergy - slotEnergy_[slot_]);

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

// The window that ends with the sample at slot s covers the chip that ends at s + 1.
// The energy falls off almost linearly either side of the true end (a rectangular
// chip against a rectangular window), so the peak is placed by the two straight
// lines through it and its neighbours.
double CChipClock::EstimatedEnd() const
{
    int best = 0;
    for (int s = 1; s < kSamplesPerChip; ++s) {
        if (slotEnergy_[s] > slotEnergy_[best]) best = s;
    }
    const double before = slotEnergy_[(best + kSamplesPerChip - 1) % kSamplesPerChip];
    const double after = slotEnergy_[(best + 1) % kSamplesPerChip];
    const double fall = slotEnergy_[best] - std::min(before, after);
    const double offset = fall > 0.0 ? (after - before) / (2.0 * fall) : 0.0;
    return best + 1 + offset;
}

// A part of the distance between the estimated end and the present one, taken the
// short way round the chip; none while the energies show nothing.
double CChipClock::Correction() const
{
    if (*std::max_element(slotEnergy_, slotEnergy_ + kSamplesPerChip) <= 0.0) return 0.0;
    double difference = EstimatedEnd() - (slot_ + fraction_);
    while (difference >= kSamplesPerChip / 2.0) difference -= kSamplesPerChip;
    while (difference < -kSamplesPerChip / 2.0) difference += kSamplesPerChip;
    return std::clamp(kTimingGain * difference, -kLargestCorrection, kLargestCorrection);
}
