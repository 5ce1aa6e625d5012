#pragma once

#include "moravel.h"

#include <cstdint>

// Turns blocks of audio into telemetry blocks: mixes the tone down, filters it,
// takes one sample per chip, tracks the carrier, decides bits and assembles
// 514-byte blocks. Process runs on the worker thread; SetFrequency and
// ShiftFrequency may be called from other threads while it runs.
class CDemodulator {
public:
    CDemodulator();
    virtual ~CDemodulator();
    CDemodulator(const CDemodulator&) = delete;
    CDemodulator& operator=(const CDemodulator&) = delete;

    void Start(int sampleRate, int samplesPerCall, MvWindow* window);
    int Process(const double* samples); // returns the block state 0, 1 or 2
    void SetFrequency(int hz, bool forced);
    void ShiftFrequency(int hz);
    void Reset();

    void GetVectorData(int* values) const; // 16 ints
    int GetDataBlock(uint8_t* block) const; // 514 bytes; returns 1 when its CRC was good

    int ReceiveFrequency() const;
    double DriftRate() const;
    double FrequencyError() const;
    bool IsSearching() const;
    bool HasBadBlock() const;
    int BlockState() const;

private:
    // Filled in by the demodulator's own implementation.
    int receiveFrequency_ = 1600;
};
