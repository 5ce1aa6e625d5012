#pragma once

// The real audio as a complex signal that holds only its positive frequencies:
// the audio itself, delayed, and its Hilbert transform from a short windowed
// filter. Mixing this down leaves no image at twice the tone, which over a chip
// whose edges are rounded does not sum to nothing as it does over a sharp one.
class CAnalyticSignal {
public:
    // The delay of both parts, in samples.
    static constexpr int kDelay = 15;

    CAnalyticSignal();
    void Reset();
    // Takes the next sample; gives the sample kDelay back and its Hilbert transform.
    void Push(double x, double* real, double* imaginary);

private:
    static constexpr int kTaps = 2 * kDelay + 1;
    static constexpr int kHistory = 32; // a power of two, at least kTaps

    double taps_[(kDelay + 1) / 2] = {}; // the taps at odd lags 1, 3, ... on one side
    double history_[kHistory] = {};
    int newest_ = 0;
};
