#pragma once

#include <memory>

// Where the worker tunes the detector while it hunts or after a bad block.
//
// The template search over the display spectrum (SearchSignal) looks for the comb
// of the signal's spectrum. On the idle bytes before a block that spectrum has no
// line at the carrier, only sidebands 400 Hz either side, and the template can fit
// a pair of them 800 Hz away from the carrier; its sharpness test also rejects many
// clean leads. So the carrier is found here a second way: squaring BPSK removes its
// phase flips and leaves a line at twice the carrier, whatever the data. A line
// also present in the plain spectrum is a steady carrier (a birdie, an unmodulated
// station), not this signal, whose Manchester spectrum has a null at its carrier.
// The template's result is taken where it agrees with the line.
//
// Once a carrier has been found, the search holds it: it follows the line as it
// drifts, and leaves it only when another has been clearly stronger across several
// search intervals in a row, or gives it up when its line has been missing as
// long. A detector that has wandered off the held carrier is brought back to it.
//
// All of it runs on the worker thread. Strengths are ratios to the noise, so the
// level of the input does not matter.
class CSignalSearch {
public:
    static constexpr int kFrameSamples = 1024;
    static constexpr int kLowestCarrierHz = 882; // the template's range
    static constexpr int kHighestCarrierHz = 2570;
    // Closer than this to the detector's frequency, a carrier is left to the
    // detector's own loops (a retune would restart them).
    static constexpr int kNearHz = 15;
    // Search intervals in a row for which a held carrier must have faded, or
    // another line been stronger, before the search moves.
    static constexpr int kIntervalsToMove = 4;

    CSignalSearch(); // throws std::bad_alloc when the transforms cannot be set up
    ~CSignalSearch();
    CSignalSearch(const CSignalSearch&) = delete;
    CSignalSearch& operator=(const CSignalSearch&) = delete;

    void Reset();
    // Every kFrameSamples samples of the input.
    void Update(const double* frame);
    // A search interval. templateHz: SearchSignal's result on the display spectrum
    // (-1 for none); receiveHz: where the detector is. Returns the frequency to
    // tune to, or -1 to leave the detector alone.
    int Choose(int templateHz, int receiveHz);

    int HeldCarrierHz() const { return heldHz_; } // 0 while none is held
    // The strongest carrier line now: its frequency (0 for none) and its strength.
    int LineHz() const;
    double LineStrength() const;

private:
    struct Line {
        double hz = 0.0;
        double strength = 0.0; // the line's bin against the band's mean
    };
    Line StrongestCarrierLine() const;
    Line LineNear(double hz) const;
    double BandMean() const;
    double Strength(int bin, double bandMean) const;
    bool IsSteadyTone(double hz) const;
    double DetectionThreshold() const;

    struct Transforms;
    std::unique_ptr<Transforms> transforms_;
    int frames_ = 0;
    double heldHz_ = 0.0;
    int challenges_ = 0; // intervals in a row that another line was stronger
    int faded_ = 0;      // intervals in a row that the held line was missing
};
