// Any audio through the worker's receive cycle with either detector: the spectrum, the
// signal search and the detector, block by block of 2048 samples. Input: one byte of
// options (bit 0: no AFC; bit 1: the coherent detector), two bytes of start frequency
// (200 Hz plus the little-endian number modulo 3201), then 16-bit little-endian
// samples. The receive frequency, drift rate, frequency error, vector data and spectrum
// stay in their ranges, the signal search finds only carriers it can search for, and
// every block comes with its CRC's verdict.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "Detector.h"
#include "FrameSyncChecks.h"
#include "FuzzSupport.h"
#include "SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kSampleRate = 8000;
constexpr int kBlockSamples = 2048;
constexpr int kMaxBlocks = 6;
constexpr size_t kHeaderBytes = 3;
constexpr size_t kMaxInputBytes = kHeaderBytes + 2 * kBlockSamples * kMaxBlocks;

// How far each detector's values may go. Both average the frequency error from values
// of at most 1000 (gain 0.00028 against 0.996 kept: at most 71). The standard detector's
// phase trim adds at most 71 × 0.0002 radians a sample (18 Hz) to the receive frequency,
// and its loop moves ω by at most 6e-6 × 71 a chip (434 Hz/s of drift). The coherent
// detector reports its oscillator as it is; unlocked, its pull moves it by at most
// 0.005 × π a chip (16000 Hz/s), locked its rate moves it less.
struct DetectorLimits {
    double maxTrimHz;
    double maxDriftHzPerS;
};
constexpr DetectorLimits kStandardLimits = {18.2, 435.0};
constexpr DetectorLimits kCoherentLimits = {0.0, 16100.0};
constexpr double kMaxFrequencyError = 71.1;
// What the signal search reports: template positions 13 to 229, carrier 100 bins on.
constexpr int kLowestCarrierHz = (13 + 100) * kSampleRate / kSpectrumFrameSamples;
constexpr int kHighestCarrierHz = (229 + 100) * kSampleRate / kSpectrumFrameSamples;

void CheckRanges(const Detector& detector, const DetectorLimits& limits, int state)
{
    FUZZ_CHECK(state >= 0 && state <= 2, "block state %d", state);
    // the oscillator is held between about 200 and 3400 Hz
    const int frequency = detector.ReceiveFrequency();
    FUZZ_CHECK(frequency >= 199 - limits.maxTrimHz && frequency <= 3401 + limits.maxTrimHz, "receive frequency %d Hz",
               frequency);
    const double drift = detector.DriftRate();
    FUZZ_CHECK(std::isfinite(drift) && std::abs(drift) <= limits.maxDriftHzPerS, "drift %g Hz/s", drift);
    const double error = detector.FrequencyError();
    FUZZ_CHECK(std::isfinite(error) && std::abs(error) <= kMaxFrequencyError, "frequency error %g", error);
    int vectors[CDemodulator::kVectorValues];
    detector.GetVectorData(vectors);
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
    const bool coherent = (data[0] & 2) != 0;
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
    std::unique_ptr<Detector> detector;
    if (coherent) detector = std::make_unique<CCoherentDemodulator>();
    else detector = std::make_unique<CDemodulator>();
    const DetectorLimits& limits = coherent ? kCoherentLimits : kStandardLimits;
    detector->SetBlockListener([&detector](bool good) {
        uint8_t block[MV_BLOCK_BYTES];
        fuzzsupport::CheckVerdict(block, detector->GetDataBlock(block), good);
    });
    detector->Start(kSampleRate, kBlockSamples);
    detector->SetFrequency(startHz, true);

    for (int b = 0; b < blocks; ++b) {
        const double* block = samples.data() + static_cast<size_t>(b) * kBlockSamples;
        spectrum.Update(block);
        spectrum.Update(block + kBlockSamples / 2);
        CheckSpectrum(spectrum);
        if (afc && (detector->IsSearching() || detector->HasBadBlock())) {
            const int carrierHz = spectrum.FindSignal();
            FUZZ_CHECK(carrierHz == -1 || (carrierHz >= kLowestCarrierHz && carrierHz <= kHighestCarrierHz),
                       "signal search found %d Hz", carrierHz);
            detector->SetFrequency(carrierHz, false);
        }
        CheckRanges(*detector, limits, detector->Process(block));
    }
    return 0;
}
