// Any audio through the worker's receive cycle: the spectrum, the signal search and the
// demodulator, block by block of 2048 samples. Input: one byte of options (bit 0: no
// AFC), two bytes of start frequency (200 Hz plus the little-endian number modulo
// 3201), then 16-bit little-endian samples. The receive frequency, drift rate,
// frequency error, vector data and spectrum stay in their ranges, the signal search
// finds only carriers it can search for, and every block comes with its CRC's verdict.
#include "Crc16.h"
#include "Demodulator.h"
#include "FuzzSupport.h"
#include "SpectrumAnalyzer.h"
#include "TwoPi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSampleRate = 8000;
constexpr int kBlockSamples = 2048;
constexpr int kMaxBlocks = 6;
constexpr size_t kHeaderBytes = 3;
constexpr size_t kMaxInputBytes = kHeaderBytes + 2 * kBlockSamples * kMaxBlocks;

// The carrier loop's bounds: the frequency error is a running average of values of at
// most 1000 (gain 0.00028 against 0.996 kept, so at most 71), the phase trim adds at
// most 71 × 0.0002 radians a sample (18 Hz), and ω moves at most 6e-6 × 71 a chip
// (434 Hz/s of drift).
constexpr double kMaxFrequencyError = 71.1;
constexpr double kMaxTrimHz = 18.2;
constexpr double kMaxDriftHzPerS = 435.0;
// What the signal search reports: template positions 13 to 229, carrier 100 bins on.
constexpr int kLowestCarrierHz = (13 + 100) * kSampleRate / kSpectrumFrameSamples;
constexpr int kHighestCarrierHz = (229 + 100) * kSampleRate / kSpectrumFrameSamples;

void CheckBlockVerdict(const CDemodulator& demodulator, bool good)
{
    uint8_t block[MV_BLOCK_BYTES];
    FUZZ_CHECK(demodulator.GetDataBlock(block) == (good ? 1 : 0), "handed-out verdict differs from the announced one");
    FUZZ_CHECK((Crc16(block, MV_BLOCK_BYTES) == 0) == good, "a block announced %s has a %s CRC", good ? "good" : "bad",
               good ? "bad" : "good");
}

void CheckRanges(const CDemodulator& demodulator, int state)
{
    FUZZ_CHECK(state >= 0 && state <= 2, "block state %d", state);
    const double incrementHz = demodulator.PhaseIncrement() * kSampleRate / kTwoPi;
    FUZZ_CHECK(incrementHz >= 199.0 && incrementHz <= 3401.0, "oscillator at %g Hz", incrementHz);
    const int frequency = demodulator.ReceiveFrequency();
    FUZZ_CHECK(std::abs(frequency - incrementHz) <= kMaxTrimHz + 0.5, "receive frequency %d Hz, oscillator at %g Hz",
               frequency, incrementHz);
    const double drift = demodulator.DriftRate();
    FUZZ_CHECK(std::isfinite(drift) && std::abs(drift) <= kMaxDriftHzPerS, "drift %g Hz/s", drift);
    const double error = demodulator.FrequencyError();
    FUZZ_CHECK(std::isfinite(error) && std::abs(error) <= kMaxFrequencyError, "frequency error %g", error);
    int vectors[CDemodulator::kVectorValues];
    demodulator.GetVectorData(vectors);
    for (const int v : vectors) FUZZ_CHECK(v >= -1000 && v <= 1000, "vector value %d", v);
}

void CheckSpectrum(const CSpectrumAnalyzer& spectrum)
{
    int values[kSpectrumFrameSamples];
    spectrum.GetDisplayData(values, 0, kSpectrumFrameSamples - 1);
    for (int i = 0; i < kSpectrumFrameSamples; ++i) {
        FUZZ_CHECK(values[i] >= 0 && (i < kSpectrumBins || values[i] == 0), "display value %d at bin %d", values[i], i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes || size > kMaxInputBytes) return 0;
    const bool afc = (data[0] & 1) == 0;
    const int startHz = 200 + (data[1] | (data[2] << 8)) % 3201;
    const size_t sampleCount = (size - kHeaderBytes) / 2;
    const int blocks = std::max(1, static_cast<int>((sampleCount + kBlockSamples - 1) / kBlockSamples));
    std::vector<double> samples(static_cast<size_t>(blocks) * kBlockSamples, 0.0);
    for (size_t i = 0; i < sampleCount; ++i) {
        const uint8_t* p = data + kHeaderBytes + 2 * i;
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }

    // One transform plan for every run, as the library makes one per receive.
    static CSpectrumAnalyzer spectrum;
    spectrum.SetParams(5, 255.0, 20); // the signal plot's
    spectrum.Clear();
    CDemodulator demodulator;
    demodulator.SetBlockListener([&demodulator](bool good) { CheckBlockVerdict(demodulator, good); });
    demodulator.Start(kSampleRate, kBlockSamples);
    demodulator.SetFrequency(startHz, true);

    for (int b = 0; b < blocks; ++b) {
        const double* block = samples.data() + static_cast<size_t>(b) * kBlockSamples;
        spectrum.Update(block);
        spectrum.Update(block + kBlockSamples / 2);
        CheckSpectrum(spectrum);
        if (afc && (demodulator.IsSearching() || demodulator.HasBadBlock())) {
            const int carrierHz = spectrum.FindSignal();
            FUZZ_CHECK(carrierHz == -1 || (carrierHz >= kLowestCarrierHz && carrierHz <= kHighestCarrierHz),
                       "signal search found %d Hz", carrierHz);
            demodulator.SetFrequency(carrierHz, false);
        }
        CheckRanges(demodulator, demodulator.Process(block));
    }
    return 0;
}
