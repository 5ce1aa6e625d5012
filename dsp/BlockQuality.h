#pragma once

// The Eb/N0 of the blocks a detector delivers, measured from its own chips. Within a
// Manchester bit the two chips are opposite: with chips of signal power S and noise
// power N, the difference of the two averages 4S + 2N and their sum 2N, so
// (difference - sum) / sum is 2S/N, the bit's Eb/N0. A detector decides a bit at every
// chip and only one of the frame synchroniser's two channels pairs the chips as the
// bits pair them, so each channel keeps its own averages (over about the last 500
// bits) and the channel that delivered a block gives its figure.
class CBlockQuality {
public:
    void Reset();
    // The newest chip (i0, q0) and the one before it, as the channel deciding now sees them.
    void AddChipPair(int channel, double i0, double q0, double i1, double q1);
    // In dB; kFloorDb where the chips show no signal.
    double EbN0Db(int channel) const;

    static constexpr double kFloorDb = -10.0;

private:
    static constexpr double kTake = 1.0 / 512;

    double difference_[2] = {};
    double sum_[2] = {};
};
