#pragma once

#include "SampleBlocks.h"
#include "moravel.h"

#include <cstdint>
#include <vector>

// From atS on, the tone lies hz further up and its phase has jumped by phaseRad:
// a radio retuned in a step, or a glitch of the transmitter.
struct ToneStep {
    double atS = 0.0;
    double hz = 0.0;
    double phaseRad = 0.0;
};

struct TestSignalSettings {
    double sampleRateHz = 8000.0;
    double toneHz = MV_DEFAULT_RECEIVE_HZ;
    double offsetHz = 0.0;
    double driftHzPerS = 0.0;
    double amplitude = 8000.0; // peak, on the 16-bit scale
    bool noise = false;
    double ebN0Db = 20.0; // used when noise is on
    uint64_t seed = 1;
    double leadInS = 1.0; // idle bytes before the first block
    double gapS = 0.5;    // idle bytes between blocks and after the last
    // Sent in the lead-in and the gaps. The preamble byte gives the spectrum the
    // comb of lines every 50 Hz that the receiver's signal search looks for; 0
    // gives a plain Manchester carrier.
    uint8_t idleByte = 0x50;
    double clockErrorPpm = 0.0;
    // The clock error changes at this rate, as Doppler changes it within a pass.
    double clockDriftPpmPerS = 0.0;
    std::vector<ToneStep> steps;
};

// White Gaussian noise from a small generator of our own (splitmix64 and the
// Box-Muller transform), so that a seed gives the same samples on every machine.
class CGaussianNoise {
public:
    explicit CGaussianNoise(uint64_t seed) : state_(seed) {}
    double Next(); // mean 0, variance 1

private:
    double NextUniform(); // (0, 1]

    uint64_t state_;
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

// The satellite's signal: each block sent as eight bytes 0x50, the sync word
// 0x39 0x15 0xED 0x30 and the 514 block bytes, most significant bit first; each bit
// two chips of opposite phase, a 1 reversing the phase against the bit before.
// Lead-in and gaps repeat an idle byte. The tone may be offset, drift, step and
// carry noise of a given Eb/N0 (Eb = A²/2 · Tb, N0 = 2σ²/fs).
class CTestSignal {
public:
    CTestSignal(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& blocks);

    int64_t TotalSamples() const { return totalSamples_; }
    double DurationS() const { return totalSamples_ / settings_.sampleRateHz; }
    // When block i's first preamble bit begins.
    double BlockStartS(size_t i) const;

    // Writes the next samples, at most count; returns how many (0 at the end).
    int Render(double* out, int count);
    // The rest of the signal, padded with silence to whole blocks of blockSize.
    std::vector<double> RenderAll(int blockSize = 1);

private:
    // Chips sent by time t, and the time of a chip count, with the clock drifting.
    double ChipsBy(double t) const;
    double TimeOfChips(double chips) const;
    void AppendByte(uint8_t byte);
    void AppendIdleBytes(int64_t count);

    TestSignalSettings settings_;
    std::vector<int8_t> bitSigns_; // phase of each bit's first chip, +1 or -1
    std::vector<int64_t> blockStartBits_;
    double chipRateHz_;
    double noiseSigma_ = 0.0; // on the 16-bit scale; 0 without noise
    int64_t totalSamples_ = 0;
    int64_t nextSample_ = 0;
    CGaussianNoise noise_;
};
