/*
 * Turns telemetry blocks into a test recording of the satellite's signal. The constructor builds
 * the whole differential Manchester bit stream once: idle lead-in, then per block the preamble,
 * sync word and block bytes with idle gaps between, then a tail. It also records where each block
 * starts, counts the samples the stream needs at the possibly drifting chip rate, and sets the
 * noise level from Eb/N0. Render then turns sample indices into chip signs on a cosine tone with
 * offset, drift and steps, plus optional noise; nextSample_ carries the position across calls, and
 * RenderAll takes whatever is left.
 */
#include "TestSignal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBitRate = 400.0;
constexpr double kChipsPerBit = 2.0;
constexpr uint8_t kPreambleByte = 0x50;
constexpr int kPreambleBytes = 8;
constexpr uint8_t kSyncWord[4] = {0x39, 0x15, 0xED, 0x30};
// The receiver checks a block one byte after its last bit; the last block needs
// that byte even when the gap is 0.
constexpr int64_t kTailBytesMin = 2;

// Whole bytes, so that idle bytes and the preamble run on without a seam.
int64_t BytesFor(double seconds)
{
    // Rounds to whole bytes at 400 bit/s: 0.5 s gives 25 bytes and 1.0 s gives 50; zero or
    // negative seconds give none.
    return seconds > 0 ? static_cast<int64_t>(std::llround(seconds * kBitRate / 8)) : 0;
}

} // namespace

double CGaussianNoise::NextUniform()
{
    // A splitmix64 step: the state advances by a fixed increment and is then mixed, so one seed
    // always yields the same sequence.
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // z >> 11 keeps 53 bits; adding 1 before dividing by 2^53 gives (0, 1], never 0, so the log in
    // Next stays finite.
    return (static_cast<double>(z >> 11) + 1.0) * (1.0 / 9007199254740992.0);
}

double CGaussianNoise::Next()
{
    // Box-Muller makes two independent values from each pair of uniforms; the sine one is kept for
    // the next call.
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // With u in (0, 1], -2 ln u is finite and not negative, so the radius runs from 0 at u = 1
    // upward.
    const double radius = std::sqrt(-2.0 * std::log(NextUniform()));
    const double angle = kTwoPi * NextUniform();
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
}

// The nominal chip rate is 800 Hz, two chips per 400 bit/s bit, scaled by the clock error: 100 ppm
// gives 800.08 Hz.
CTestSignal::CTestSignal(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& blocks)
    : settings_(settings),
      chipRateHz_(kBitRate * kChipsPerBit * (1.0 + settings.clockErrorPpm * 1e-6)),
      noise_(settings.seed)
{
    AppendIdleBytes(BytesFor(settings.leadInS));
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Gaps go only between blocks; the lead-in already precedes the first.
        if (i > 0) AppendIdleBytes(BytesFor(settings.gapS));
        // Taken before the preamble is appended, so BlockStartS reports the first preamble bit.
        blockStartBits_.push_back(static_cast<int64_t>(bitSigns_.size()));
        for (int k = 0; k < kPreambleBytes; ++k) AppendByte(kPreambleByte);
        for (uint8_t b : kSyncWord) AppendByte(b);
        for (uint8_t b : blocks[i]) AppendByte(b);
    }
    // The tail is the gap but never under two bytes, so the last block gets its checking byte even
    // with a zero gap.
    AppendIdleBytes(std::max(BytesFor(settings.gapS), kTailBytesMin));

    const double chips = kChipsPerBit * static_cast<double>(bitSigns_.size());
    // 2000 chips at 800 Hz without drift give 2.5 s; at 8000 Hz that is 20000 samples.
    const double seconds = settings.clockDriftPpmPerS != 0.0 ? TimeOfChips(chips) : chips / chipRateHz_;
    // Rounded up so that the last chip is fully covered; Render clamps the chip index for the
    // extra samples this can add.
    totalSamples_ = static_cast<int64_t>(std::ceil(seconds * settings.sampleRateHz));
    if (settings.noise) {
        const double ebN0 = std::pow(10.0, settings.ebN0Db / 10.0);
        const double bitPeriodS = 1.0 / kBitRate;
        // From Eb = A²/2·Tb and N0 = 2σ²/fs: with A 8000, fs 8000, Tb 0.0025 s and 20 dB (Eb/N0 =
        // 100), σ² = 3.2e6 and σ ≈ 1789.
        noiseSigma_ =
            std::sqrt(settings.amplitude * settings.amplitude * settings.sampleRateHz * bitPeriodS / (4.0 * ebN0));
    }
}

void CTestSignal::AppendByte(uint8_t byte)
{
    // Most significant bit first; a 1 inverts the sign of the bit before, a 0 keeps it, and the
    // first bit is taken against +1.
    for (int bit = 7; bit >= 0; --bit) {
        const int8_t previous = bitSigns_.empty() ? 1 : bitSigns_.back();
        bitSigns_.push_back(((byte >> bit) & 1) ? static_cast<int8_t>(-previous) : previous);
    }
}

void CTestSignal::AppendIdleBytes(int64_t count)
{
    for (int64_t i = 0; i < count; ++i) AppendByte(settings_.idleByte);
}

double CTestSignal::BlockStartS(size_t i) const
{
    // at() throws std::out_of_range for a block index past those given.
    const double chips = static_cast<double>(blockStartBits_.at(i)) * kChipsPerBit;
    return settings_.clockDriftPpmPerS != 0.0 ? TimeOfChips(chips) : chips / chipRateHz_;
}

// The chip rate rises by clockDriftPpmPerS every second from chipRateHz_.
double CTestSignal::ChipsBy(double t) const
{
    // The integral of a rate rising linearly: chipRateHz_·t plus half of 800 · drift · 1e-6 · t².
    // The rise scales the nominal 800, not the rate with its clock error.
    return chipRateHz_ * t + 0.5 * kBitRate * kChipsPerBit * settings_.clockDriftPpmPerS * 1e-6 * t * t;
}

// The root of ChipsBy(t) = chips, in the form that stays accurate for a small drift.
double CTestSignal::TimeOfChips(double chips) const
{
    const double a = 0.5 * kBitRate * kChipsPerBit * settings_.clockDriftPpmPerS * 1e-6;
    // Solves a·t² + r·t − chips = 0 as 2c / (r + √(r² + 4ac)), avoiding the cancellation of the
    // usual form; at a = 0 it reduces to chips / r.
    return 2.0 * chips / (chipRateHz_ + std::sqrt(chipRateHz_ * chipRateHz_ + 4.0 * a * chips));
}

int CTestSignal::Render(double* out, int count)
{
    const double fs = settings_.sampleRateHz;
    const double frequency = settings_.toneHz + settings_.offsetHz;
    // Two chips per bit.
    const int64_t chipCount = static_cast<int64_t>(bitSigns_.size()) * 2;
    int written = 0;
    for (; written < count && nextSample_ < totalSamples_; ++written, ++nextSample_) {
        const double n = static_cast<double>(nextSample_);
        const double t = n / fs;
        int64_t chip = static_cast<int64_t>(
            std::floor(settings_.clockDriftPpmPerS != 0.0 ? ChipsBy(n / fs) : n * chipRateHz_ / fs));
        // The rounding up of totalSamples_ can put the last samples just past the final chip; they
        // repeat it.
        if (chip >= chipCount) chip = chipCount - 1;
        // An odd chip is the bit's second half, with the phase opposite to its first.
        const double sign = (chip & 1) ? -bitSigns_[chip / 2] : bitSigns_[chip / 2];

        // whole cycles are dropped before the cosine so long files keep their precision
        double cycles = frequency * t + 0.5 * settings_.driftHzPerS * t * t;
        // Each step reached adds its frequency from atS on and its phase jump as a fraction of a
        // cycle; steps add to each other.
        for (const ToneStep& step : settings_.steps) {
            if (t >= step.atS) cycles += step.hz * (t - step.atS) + step.phaseRad / kTwoPi;
        }
        cycles -= std::floor(cycles);
        double x = settings_.amplitude * sign * std::cos(kTwoPi * cycles);
        // The generator advances only while noise is on, so a seed gives the same noise for the
        // same samples rendered.
        if (settings_.noise) x += noiseSigma_ * noise_.Next();
        out[written] = x;
    }
    return written;
}

std::vector<double> CTestSignal::RenderAll(int blockSize)
{
    const int64_t left = totalSamples_ - nextSample_;
    // Rounded up to a multiple of blockSize: 1000 samples left with blockSize 256 give 1024, the
    // last 24 staying 0.
    std::vector<double> samples(static_cast<size_t>((left + blockSize - 1) / blockSize * blockSize), 0.0);
    // Renders exactly the samples left; the padding keeps its zeros.
    Render(samples.data(), static_cast<int>(left));
    return samples;
}
