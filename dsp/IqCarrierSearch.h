#pragma once

#include "ComplexTransform.h"

#include <complex>
#include <vector>

// Where the satellite's carrier is in an SDR's band, far wider than the audio: the
// wide counterpart of CSignalSearch, on a complex stream around the tuned frequency.
// Squaring BPSK removes its phase flips and leaves a line at twice the carrier
// whatever the data, also on the idle bytes, whose plain spectrum has no line at the
// carrier; a line that the plain spectrum shows too is a steady carrier (the SDR's
// own DC, a birdie), not this signal, and the lines that such a tone and the signal
// leave together in the squared spectrum are told from the signal's own by their
// neighbours. Bins of about 7.8 Hz in the squared spectrum
// (3.9 Hz of carrier), spectra averaged over six frames of about an eighth of a
// second. Runs on the worker thread.
class CIqCarrierSearch {
public:
    static constexpr double kWantedBinHz = 7.8125;
    static constexpr int kAveragedFrames = 6;
    // Strength against the searched band's mean from which a line counts: noise alone
    // reaches it in one search out of millions even over a band of 20 kHz; the first
    // frames ask for more.
    static constexpr double kLineThreshold = 6.0;
    static constexpr double kEarlyLineThreshold = 10.0;
    static constexpr int kEarlyFrames = 4;

    // The stream's rate; the frame is the power of two that gives bins of about
    // kWantedBinHz. Throws std::bad_alloc.
    explicit CIqCarrierSearch(double rateHz);

    // Forgets what was averaged (the stream was retuned).
    void Reset();
    // Any number of samples; each whole frame is taken in as it fills.
    void Update(const std::complex<float>* samples, int count);

    struct Line {
        double hz = 0.0;       // of the carrier, in the stream
        double strength = 0.0; // against the band's mean; 0 when no line counts
    };
    // The strongest carrier between lowHz and highHz of the stream, no further apart
    // than half the rate (a wider range would hold two carriers whose lines share a bin).
    Line Strongest(double lowHz, double highHz) const;

    int Frames() const { return frames_; }
    double BinHz() const { return rateHz_ / frameSamples_; }

private:
    double Threshold() const { return frames_ < kEarlyFrames ? kEarlyLineThreshold : kLineThreshold; }
    int Wrap(long long bin) const;
    bool SquaredBand(double lowHz, double highHz, long long* first, long long* last, double* mean) const;
    bool IsSteadyTone(double hz) const;
    bool StandsAlone(long long bin) const;

    const double rateHz_;
    const int frameSamples_;
    CComplexTransform transform_;
    std::vector<std::complex<float>> frame_;
    int filled_ = 0;
    int frames_ = 0;
    std::vector<double> power_;   // one frame's, before averaging
    std::vector<double> plain_;   // averaged
    std::vector<double> squared_; // averaged
};
