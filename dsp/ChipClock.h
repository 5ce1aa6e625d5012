#pragma once

// Finds where the 1.25 ms chips end, to a fraction of a sample, from the energy
// of a window one chip long at each of the ten sample positions of a chip:
// averaged over many chips it peaks where the window lines up with the chips,
// and the slope on either side of the peak tells how far between two samples the
// boundary lies. The chip ends it hands out are always 9.5 to 10.5 samples apart,
// so no chip is taken twice or skipped.
class CChipClock {
public:
    static constexpr int kSamplesPerChip = 10;

    void Reset();
    // Once per sample, with the energy of the sum of the last ten samples. True
    // when a chip ends within this sample; ChipEndFraction then tells how much of
    // this sample belongs to it (0 to 1, the rest to the next chip).
    bool Sample(double windowEnergy);
    double ChipEndFraction() const { return fraction_; }
    // Where the energies put the chip end, as a position within the chip (0 to 10).
    double EstimatedEnd() const;

private:
    double Correction() const;

    double slotEnergy_[kSamplesPerChip] = {};
    int slot_ = 0;            // the present sample's position within the chip
    double toChipEnd_ = 10.0; // from the start of the present sample
    double fraction_ = 0.0;
};
