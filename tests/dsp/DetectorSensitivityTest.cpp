// The two detectors on the same noisy blocks, at two points of the sensitivity
// curve: the coherent one delivers about what ideal coherent detection with
// differential decoding allows, clearly more than the standard one, and never a
// good block with wrong bytes. The seed is fixed; the bounds are three standard
// deviations of the block count around the limit. And the coherent one with the
// bit clock off, fixed or drifting, as sharp chips or band-limited by a sound card,
// and told that a receiver's band has rounded the chips' edges.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "DetectorRun.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kBlocks = 80;

// A block comes through when the phases behind its 4144 bits (sync word and 514
// bytes) and the one before are all decided right; each is wrong with
// p = Q(√(2·Eb/N0)).
double CoherentLimit(double ebN0Db)
{
    const double p = 0.5 * std::erfc(std::sqrt(std::pow(10.0, ebN0Db / 10.0)));
    return std::pow(1.0 - p, 4145);
}

// Blocks at this Eb/N0 with half a second of lead-in and short gaps.
TestSignalSettings Noisy(double ebN0Db, uint64_t seed)
{
    TestSignalSettings s;
    s.amplitude = 4000;
    s.noise = true;
    s.ebN0Db = ebN0Db;
    s.seed = seed;
    s.leadInS = 0.5;
    s.gapS = 0.2;
    return s;
}

std::vector<TelemetryBlock> Blocks(const TestSignalSettings& s)
{
    const CTestSignal plan(s, std::vector<TelemetryBlock>(kBlocks));
    CSampleBlockMaker maker(11, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(maker.Make("AEKLMN"[i % 6], plan.BlockStartS(i)));
    return blocks;
}

// A sound card's anti-alias filter: a 31-tap windowed-sinc low-pass at 3400 Hz,
// so that no chip edge falls sharply between two samples.
std::vector<double> BandLimited(const std::vector<double>& samples)
{
    constexpr int kTaps = 31;
    constexpr double kCutoff = 3400.0 / 8000.0; // of the sample rate
    double taps[kTaps];
    double gain = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        const double m = k - (kTaps - 1) / 2;
        const double sinc = m == 0 ? 2.0 * kCutoff : std::sin(kTwoPi * kCutoff * m) / (0.5 * kTwoPi * m);
        taps[k] = sinc * (0.54 - 0.46 * std::cos(kTwoPi * k / (kTaps - 1)));
        gain += taps[k];
    }
    std::vector<double> out(samples.size(), 0.0);
    for (size_t n = 0; n < samples.size(); ++n) {
        for (int k = 0; k < kTaps && static_cast<size_t>(k) <= n; ++k) out[n] += taps[k] / gain * samples[n - k];
    }
    return out;
}

} // namespace

TEST(DetectorSensitivity, TheCoherentDetectorFollowsItsLimitAndOutdoesTheStandardOne)
{
    for (double ebN0Db : {8.5, 9.0}) {
        SCOPED_TRACE(ebN0Db);
        const TestSignalSettings s = Noisy(ebN0Db, 20);
        const std::vector<TelemetryBlock> sent = Blocks(s);
        const std::vector<double> samples = RenderBlocks(s, sent);

        CCoherentDemodulator coherent;
        CDemodulator standard;
        const DetectorOutcome c = RunDetector(coherent, samples, sent);
        const DetectorOutcome d = RunDetector(standard, samples, sent);

        const double expected = kBlocks * CoherentLimit(ebN0Db);
        const double spread = 3.0 * std::sqrt(expected * (1.0 - expected / kBlocks));
        EXPECT_GE(c.intact, expected - spread);
        EXPECT_LE(c.intact, expected + spread) << "more than the limit allows: the noise is not what it says";
        EXPECT_GE(c.intact - d.intact, kBlocks / 4);
        EXPECT_EQ(c.wrong, 0);
        EXPECT_EQ(d.wrong, 0);
    }
}

// A station's bit clock is seldom exact: each error up to 500 ppm either way, and
// one that drifts through the pass as Doppler moves it (0.4 ppm/s, more than a low
// pass gives), decodes within a few blocks of what the exact clock decodes on the
// same noise, at a level where that is nearly every block. A clock that follows
// the chips only by fractions of a sample, or too slowly, loses most of them.
TEST(DetectorSensitivity, TheCoherentDetectorDecodesAsWellWithTheBitClockOff)
{
    struct Case {
        double clockErrorPpm;
        double clockDriftPpmPerS;
        bool bandLimited;
    } cases[] = {
        {-500, 0, false}, {-230, 0, false},   {-45, 0, false},    {60, 0, false},  {170, 0, false},
        {500, 0, false},  {-150, 0.4, false}, {150, -0.4, false}, {-350, 0, true}, {420, 0, true},
    };
    const TestSignalSettings s = Noisy(9.5, 20);
    const auto decoded = [&](const TestSignalSettings& settings, bool bandLimited) {
        const std::vector<TelemetryBlock> sent = Blocks(settings);
        std::vector<double> samples = RenderBlocks(settings, sent);
        if (bandLimited) samples = BandLimited(samples);
        CCoherentDemodulator coherent;
        const DetectorOutcome o = RunDetector(coherent, samples, sent);
        EXPECT_EQ(o.wrong, 0);
        return o.intact;
    };
    const int exact = decoded(s, false);
    const int exactBandLimited = decoded(s, true);
    ASSERT_GE(exact, kBlocks * 9 / 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clockErrorPpm) + " ppm, drifting " + std::to_string(c.clockDriftPpmPerS) +
                     " ppm/s" + (c.bandLimited ? ", band-limited" : ""));
        TestSignalSettings off = s;
        off.clockErrorPpm = c.clockErrorPpm;
        off.clockDriftPpmPerS = c.clockDriftPpmPerS;
        EXPECT_GE(decoded(off, c.bandLimited), (c.bandLimited ? exactBandLimited : exact) - kBlocks / 16);
    }
}

// The blocks as a receiver with a sharp band gives them: rendered at six times
// the rate, noise and all, through a windowed-sinc low-pass flat to about 3700 Hz
// and every sixth sample kept. The filter's delay, 15.5 samples at 8000/s, puts
// the boundaries of an exact chip clock in the middle of samples.
std::vector<double> ThroughASharpBand(TestSignalSettings s, const std::vector<TelemetryBlock>& sent)
{
    constexpr int kFactor = 6;
    constexpr int kTaps = kFactor * 31 + 1;
    constexpr double kCutoff = 3850.0 / 48000.0; // of the fine rate, where the gain is half
    s.sampleRateHz = 48000.0;
    const std::vector<double> fine = CTestSignal(s, sent).RenderAll();
    std::vector<double> taps(kTaps);
    double gain = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        const double m = k - (kTaps - 1) / 2;
        const double sinc = m == 0 ? 2.0 * kCutoff : std::sin(kTwoPi * kCutoff * m) / (0.5 * kTwoPi * m);
        const double x = kTwoPi * k / (kTaps - 1); // Blackman
        taps[static_cast<size_t>(k)] = sinc * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
        gain += taps[static_cast<size_t>(k)];
    }
    std::vector<double> out;
    for (size_t n = kTaps; n < fine.size(); n += kFactor) {
        double y = 0.0;
        for (size_t k = 0; k < kTaps; ++k) y += taps[k] * fine[n - k];
        out.push_back(y / gain);
    }
    out.resize((out.size() / 2048 + 1) * 2048, 0.0);
    return out;
}

// Chips through a receiver's band, wherever the filter's delay and a clock error
// put their boundaries against the samples: told that the edges are rounded (an
// SDR's front end tells it), the coherent detector sums each chip between its
// boundaries, sharing a sample that a boundary cuts, and mixes the tone down
// without its image; within about half a dB of its limit (the band itself costs
// 0.2) on the same noise where judging the edges as sharp ones, sample by sample,
// loses a good deal more with the boundaries in the middle of samples.
TEST(DetectorSensitivity, ToldTheChipsHaveRoundedEdgesTheCoherentDetectorKeepsNearItsLimit)
{
    struct Case {
        double clockErrorPpm;
        double offsetHz;
    } cases[] = {{0, 0}, {-130, 20}, {240, -15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clockErrorPpm) + " ppm, " + std::to_string(c.offsetHz) + " Hz off");
        TestSignalSettings s = Noisy(9.0, 21);
        s.clockErrorPpm = c.clockErrorPpm;
        s.offsetHz = c.offsetHz;
        const std::vector<TelemetryBlock> sent = Blocks(s);
        const std::vector<double> samples = ThroughASharpBand(s, sent);
        CCoherentDemodulator rounded;
        rounded.SetChipEdges(ChipEdges::kRounded);
        const DetectorOutcome r = RunDetector(rounded, samples, sent);
        EXPECT_GE(r.intact, kBlocks * 5 / 8); // 50 of 80, where the limit gives 70
        EXPECT_EQ(r.wrong, 0);
        if (c.clockErrorPpm == 0.0) {
            CCoherentDemodulator sharp;
            EXPECT_GE(r.intact - RunDetector(sharp, samples, sent).intact, kBlocks / 16);
        }
    }
}
