#pragma once

// Finds where the 1.25 ms chips end, to a fraction of a sample, from the energy
// of a window one chip long at every quarter sample of a chip: averaged over many
// chips it peaks where the window lines up with the chips, and the slopes on
// either side of the peak tell how far between two quarters the end lies. (When
// the carrier is locked to the chips the energy falls off more steeply on one side
// than on the other, so each side gets a line of its own.) The chip ends it hands
// out are always 9.5 to 10.5 samples apart, so no chip is taken twice or skipped.
class CChipClock {
public:
    static constexpr int kSamplesPerChip = 10;

    void Reset();
    // Once per sample, with the sum of the last ten mixed samples. True when a chip
    // ends within this sample; ChipEndFraction then tells how much of this sample
    // belongs to it (0 to 1, the rest to the next chip).
    bool Sample(double windowI, double windowQ);
    double ChipEndFraction() const { return fraction_; }
    // Where the energies put the chip end, as a position within the chip (0 to 10).
    double EstimatedEnd() const;

private:
    static constexpr int kStepsPerSample = 4;
    static constexpr int kPositions = kSamplesPerChip * kStepsPerSample;

    double Correction() const;

    // Position p: the window that ends (p + 1) / 4 samples into the chip.
    double positionEnergy_[kPositions] = {};
    double previousI_ = 0.0; // the window sum of the sample before
    double previousQ_ = 0.0;
    int slot_ = 0;            // the present sample's position within the chip
    double toChipEnd_ = 10.0; // from the start of the present sample
    double fraction_ = 0.0;
};
