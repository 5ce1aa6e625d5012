#pragma once

#include "moravel.h"

#include <atomic>

// The input's level: the RMS of the samples of about the last second (four blocks
// of 2048) in dBFS, full scale 32767. The standard detector judges chips by fixed thresholds on
// the 16-bit scale, so below a certain level it loses blocks however clean the
// signal; TooQuietForStandardDetector tells when the input has fallen that low.
// (The coherent detector normalises its chips and does not care.)
//
// Update runs on the worker thread once per block; the values are tear-free for
// any other thread.
class CInputLevelMeter {
public:
    static constexpr double kFullScale = 32767.0;
    // Shown for digital silence, where the level has no logarithm.
    static constexpr double kSilenceDbfs = MV_LEVEL_SILENCE_DBFS;
    // Below this RMS level the standard detector starts to lose blocks (measured:
    // see the README's "Level and clock").
    static constexpr double kStandardDetectorFloorDbfs = MV_STANDARD_DETECTOR_FLOOR_DBFS;

    void Reset();
    void Update(const double* samples, int count);

    double LevelDbfs() const { return levelDbfs_.load(std::memory_order_relaxed); }
    bool TooQuietForStandardDetector() const { return LevelDbfs() < kStandardDetectorFloorDbfs; }

private:
    static constexpr int kBlocksAveraged = 4;

    double blockMeanSquare_[kBlocksAveraged] = {};
    int blocks_ = 0; // taken since Reset
    std::atomic<double> levelDbfs_{kSilenceDbfs};
};
