#pragma once

#include "BoundaryLine.h"
#include "OffsetGrid.h"

#include <array>

// Cuts the mixed samples into 1.25 ms chips at whole samples and follows a chip
// rate that is up to 1000 ppm off and changes slowly.
//
// A sound card samples the satellite's chips: a chip that switches between two
// samples falls wholly into a window of whole samples that ends where it does,
// and a sample given to the wrong chip costs its bit one to four dB. The clock
// keeps the line of chip boundaries (where the next one lies and the period, with
// their uncertainty: CBoundaryLine) and cuts each chip a chip after its boundary
// has passed, at the sample nearest the line or one either side, whichever the
// line and the two samples about the cut make most likely.
//
// Until the carrier is locked and the line known to a fraction of a sample, each
// boundary is judged by Gardner's detector for a filter matched to a rectangular
// chip: a window one chip long centred on it holds equal parts of the chips
// either side when the boundary lies where the clock thinks; it needs no carrier
// phase. After that only the boundaries where the chip sign turns tell anything,
// and only through the two samples about the cut: whether each belongs to the
// chip before or after. Where the line lies well between two samples they cannot
// move the cut; near the middle of a sample they decide it, and the offsets they
// rule out narrow the line. Those chances live in a grid of offsets from the line
// (COffsetGrid), whose mean and spread the line then takes.
//
// Audio whose filters round every chip's edge over a few samples (an SDR's front
// end) holds no such samples: a sample near a boundary carries part of either chip.
// There the clock sums each chip over the window between two boundaries of the
// line, a sample that a boundary cuts shared between the chips by where it cuts,
// and judges every boundary by Gardner's detector.
enum class ChipEdges {
    kSharp,   // each sample wholly in one chip, as synthesised chips are sampled
    kRounded, // each edge spread over a few samples by filters before the sampling
};

class CChipClock {
public:
    static constexpr int kSamplesPerChip = 10;

    // Takes effect at the next Reset.
    void SetEdges(ChipEdges edges) { nextEdges_ = edges; }
    ChipEdges Edges() const { return edges_; }
    void Reset();
    // Once per sample, with the mixed sample. True when a chip has been cut: ChipI and ChipQ then hold the
    // sum of its samples, as far as the clock can tell at once; DecidedI and
    // DecidedQ hold the chip before it as decided for good, a few samples after
    // its end (mostly the same; a cut near the middle of a sample may move).
    bool Sample(double i, double q);
    double ChipI() const { return chipI_; }
    double ChipQ() const { return chipQ_; }
    double DecidedI() const { return decidedI_; }
    double DecidedQ() const { return decidedQ_; }
    // Whether the oscillator is locked to the carrier's phase, so that the chips'
    // signs can be decided.
    void SetCarrierLocked(bool locked) { carrierLocked_ = locked; }

    // The chip rate's error the clock has learnt, in ppm (positive: chips faster
    // than 800 a second).
    double ChipRateErrorPpm() const { return line_.ChipRateErrorPpm(); }
    // How far off the line of boundaries may be, in samples (one standard deviation).
    double BoundaryUncertainty() const;
    // How much more the chips stand out than windows half a chip off: 0 for noise
    // or a boundary half a chip off, towards 1 for clean chips.
    double Quality() const;
    // Whether the boundaries are judged by the samples about the cut.
    bool JudgesBySamples() const { return bySamples_; }
    // Where the last cut decided for good lay, in samples from the end of the
    // newest sample.
    int LastCut() const { return lastCut_; }

private:
    static constexpr int kRingSize = 32; // two chips and some, a power of two

    struct Sum {
        double i = 0.0;
        double q = 0.0;
    };
    int RingIndex(int position) const { return (newest_ + 1 + position) & (kRingSize - 1); }
    Sum Window(double from, double length) const;
    Sum WholeSamples(int from, int to) const;
    int Nearest(double boundary) const;
    void Plan();
    void HandOut();
    void HandOutChip(const Sum& chip);
    void Decide();
    bool CutBetweenSamples();
    void DecideWindow();
    std::array<double, 3> SampleLikelihood(int cut, double chipSign) const;
    void Judge(double boundary);
    void JudgeBySamples(double boundary, const Sum& before, const Sum& after);
    void JudgeByGardner(const Sum& before, const Sum& after, const Sum& across);
    void Shift(double samples);
    void StartAgain();

    double ringI_[kRingSize] = {};
    double ringQ_[kRingSize] = {};
    int newest_ = 0;

    // Positions count from the end of the newest sample, in samples.
    double boundary_ = kSamplesPerChip; // the next boundary to cut, on the line
    // The boundaries cut but not yet judged, the oldest first: a boundary is
    // judged when the chip after it is in, after the next one is cut.
    static constexpr int kWaiting = 2;
    double cutBoundaries_[kWaiting] = {};
    int waiting_ = 0;
    bool planned_ = false;       // whether the next cut is chosen for now
    int cut_ = 0;                // and where
    double deciding_ = 0.0;      // the boundary last cut for now, on the line
    bool undecided_ = false;     // whether its cut waits to be decided
    int lastCut_ = 0;            // the last cut decided for good
    double decidingStart_ = 0.0; // rounded edges: where the chip being decided began
    double chipI_ = 0.0;
    double chipQ_ = 0.0;
    double decidedI_ = 0.0;
    double decidedQ_ = 0.0;

    CBoundaryLine line_;
    COffsetGrid grid_;
    double gridLead_ = 0.0; // the grid's own line lies this far past the clock's
    bool bySamples_ = false;

    ChipEdges edges_ = ChipEdges::kSharp;
    ChipEdges nextEdges_ = ChipEdges::kSharp;
    bool carrierLocked_ = false;
    double onEnergy_ = 0.0;     // average |chip|²
    double offEnergy_ = 0.0;    // average |window centred on a boundary|²
    double changeEnergy_ = 0.0; // average |chip - chip before|²
    double gardnerNoise_ = 0.0; // average square of Gardner's detector, samples²
    double amplitude_ = 0.0;    // the in-phase part of a sample of a chip, average
    double chipSpread_ = 0.0;   // variance of the in-phase chip sum about its average
};
