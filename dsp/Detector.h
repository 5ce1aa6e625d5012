#pragma once

#include "FrameSynchronizer.h"

#include <cstdint>

// What the receive controller needs of a detector: blocks of audio in, telemetry
// blocks, tuning and display values out. Process runs on the worker thread;
// SetFrequency and ShiftFrequency may come from other threads while it runs, and
// the values read back are tear-free.
class Detector {
public:
    virtual ~Detector() = default;

    virtual void Start(int sampleRate, int samplesPerCall) = 0;
    // Told of each completed block, on the thread that runs Process.
    virtual void SetBlockListener(CFrameSynchronizer::BlockListener listener) = 0;
    // Takes samples-per-call samples; returns the block state 0, 1 or 2.
    virtual int Process(const double* samples) = 0;
    // Not forced: only while searching or after a bad block, and only for hz > 0.
    virtual void SetFrequency(int hz, bool forced) = 0;
    virtual void ShiftFrequency(int hz) = 0;

    virtual void GetVectorData(int* values) const = 0;  // 16 ints
    virtual int GetDataBlock(uint8_t* block) const = 0; // 514 bytes; 1 when its CRC was good

    virtual int ReceiveFrequency() const = 0;
    virtual double DriftRate() const = 0;      // Hz/s
    virtual double FrequencyError() const = 0; // low-passed, unitless
    virtual bool IsSearching() const = 0;
    virtual bool HasBadBlock() const = 0;
    virtual int BlockState() const = 0;
    // The Eb/N0 (dB) measured over the last block announced, from the detector's own
    // symbols; ready when the block listener is told.
    virtual double BlockEbN0Db() const = 0;
};
