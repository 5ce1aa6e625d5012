#pragma once

#include "Detector.h"
#include "InputLevelMeter.h"
#include "SignalSearch.h"
#include "SpectrumAnalyzer.h"
#include "moravel.h"

#include <mutex>

// The worker's work on one block of audio: the averaged spectrum twice, the input
// level, the signal search when AFC is on and the detector hunts or lost a block,
// and the detector. The engine's worker, telvar-decode, the tests and the
// sensitivity bench all run exactly this, so what they measure is what a receive
// does.
//
// Start and Process run on the worker thread. The display spectrum's copy-out and
// parameter changes may come from the host's thread at any time; the spectrum is
// only touched under this cycle's lock.
class CReceiveCycle {
public:
    static constexpr int kSamplesPerBlock = 2048;
    static constexpr int kSampleRate = MV_SAMPLE_RATE;

    explicit CReceiveCycle(CSpectrumAnalyzer& spectrum) : spectrum_(spectrum) {}
    CReceiveCycle(const CReceiveCycle&) = delete;
    CReceiveCycle& operator=(const CReceiveCycle&) = delete;

    // A new receive with this detector: the spectrum cleared, the search and the
    // level meter started afresh, the detector started. The detector must outlive
    // the receive.
    void Start(Detector& detector);
    // One block of kSamplesPerBlock samples; returns the detector's block state.
    int Process(const double* block, bool afc)
    {
        Measure(block);
        return Detect(block, afc);
    }
    // The two halves of Process, for the worker, which tells the host of the new
    // spectrum in between: first the spectrum, the search's view and the level ...
    void Measure(const double* block);
    // ... then the signal search (with AFC, while the detector hunts or lost a
    // block) and the detector.
    int Detect(const double* block, bool afc);

    // The display values of the newest spectrum update, once: false (nothing
    // written) when there was no update since the last copy.
    bool TakeDisplaySpectrum(int* values, int firstBin, int lastBin, int* overload);
    // The next TakeDisplaySpectrum finds nothing until the next update.
    void DiscardDisplaySpectrum();
    void SetSpectrumParams(int averages, double fullScale, int referenceDb);

    const CInputLevelMeter& InputLevel() const { return level_; }
    const CSignalSearch& Search() const { return search_; }

private:
    CSpectrumAnalyzer& spectrum_;
    std::mutex spectrumMutex_;
    bool spectrumFresh_ = false; // under spectrumMutex_
    Detector* detector_ = nullptr;
    CSignalSearch search_;
    CInputLevelMeter level_;
};
