// The worker's cycle on whole passes: where the signal search tunes the detectors
// on idle leads at any tone of the search range, a carrier that appears out of
// noise, a found carrier held against a weaker or passing one, and inputs of any
// level.
#include "ReceiveCycle.h"
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "DetectorRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = CReceiveCycle::kSamplesPerBlock;

std::unique_ptr<Detector> MakeDetector(bool coherent)
{
    if (coherent) return std::make_unique<CCoherentDemodulator>();
    return std::make_unique<CDemodulator>();
}

std::vector<TelemetryBlock> Blocks(const TestSignalSettings& s, int count)
{
    const CTestSignal plan(s, std::vector<TelemetryBlock>(static_cast<size_t>(count)));
    CSampleBlockMaker maker(5, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(maker.Make("AEK"[i % 3], plan.BlockStartS(static_cast<size_t>(i))));
    return blocks;
}

// The noise the test signal adds at this Eb/N0, on its own.
std::vector<double> NoiseOnly(const TestSignalSettings& s, double seconds)
{
    const double sigma =
        std::sqrt(s.amplitude * s.amplitude * s.sampleRateHz / 400.0 / (4.0 * std::pow(10.0, s.ebN0Db / 10.0)));
    CGaussianNoise noise(s.seed + 99);
    std::vector<double> samples(static_cast<size_t>(seconds * s.sampleRateHz / kBlock) * kBlock);
    for (double& x : samples) x = sigma * noise.Next();
    return samples;
}

struct PassOutcome {
    DetectorOutcome blocks;
    int endHz = 0;
};

// The samples through the cycle with AFC on, as a receive runs them; the detector
// starts at 1600 Hz. Spectrum settings: the program's (5, 255, 20) or the library's
// own (10 averages, logarithmic, no reference).
PassOutcome RunPass(bool coherent, const std::vector<double>& samples, const std::vector<TelemetryBlock>& sent,
                    bool programSpectrum = false)
{
    CSpectrumAnalyzer spectrum;
    if (programSpectrum) spectrum.SetParams(5, 255.0, 20);
    CReceiveCycle cycle(spectrum);
    std::unique_ptr<Detector> detector = MakeDetector(coherent);
    detector->SetFrequency(1600, true);
    PassOutcome outcome;
    outcome.blocks = RunDetector(
        *detector, samples, sent, nullptr, [&](const double* block) { cycle.Process(block, true); },
        [&] { cycle.Start(*detector); });
    outcome.endHz = detector->ReceiveFrequency();
    return outcome;
}

} // namespace

// Idle bytes have no line at the carrier, only sidebands 400 Hz either side: the
// search must neither take a pair of them for the carrier nor leave the detectors
// to pull themselves onto one. Short leads and long ones, clean and noisy, over
// the whole search range.
TEST(ReceiveCycleSearch, EveryBlockOfAPassAfterAnIdleLeadIsFoundOnItsTone)
{
    struct Case {
        double leadS;
        double ebN0Db; // 0: clean
        bool programSpectrum;
    } cases[] = {{3.0, 0, false}, {3.0, 0, true}, {3.0, 14, false}, {0.5, 14, true}, {1.0, 12, false}};
    for (const Case& c : cases) {
        for (double toneHz : {900.0, 1011.0, 1233.0, 1404.0, 1603.0, 1627.0, 1862.0, 2084.0, 2199.0, 2417.0, 2550.0}) {
            for (bool coherent : {false, true}) {
                if (!coherent && c.ebN0Db > 0 && c.ebN0Db < 14) continue; // the standard one loses blocks there
                SCOPED_TRACE(std::to_string(toneHz) + " Hz, lead " + std::to_string(c.leadS) + " s, Eb/N0 " +
                             std::to_string(c.ebN0Db) + (coherent ? ", coherent" : ", standard") +
                             (c.programSpectrum ? ", the program's spectrum" : ""));
                TestSignalSettings s;
                s.toneHz = toneHz;
                s.leadInS = c.leadS;
                s.gapS = 0.3;
                s.amplitude = 4000;
                s.noise = c.ebN0Db > 0;
                s.ebN0Db = c.ebN0Db;
                s.seed = static_cast<uint64_t>(toneHz);
                const std::vector<TelemetryBlock> sent = Blocks(s, 3);
                const PassOutcome o = RunPass(coherent, RenderBlocks(s, sent), sent, c.programSpectrum);
                EXPECT_EQ(o.blocks.intact, 3);
                EXPECT_EQ(o.blocks.bad + o.blocks.wrong, 0);
                EXPECT_NEAR(o.endHz, toneHz, 10);
            }
        }
    }
}

TEST(ReceiveCycleSearch, ACarrierAppearingAfterNoiseAnywhereInTheRangeIsFound)
{
    for (double toneHz : {950.0, 1480.0, 1990.0, 2530.0}) {
        for (bool coherent : {false, true}) {
            SCOPED_TRACE(std::to_string(toneHz) + (coherent ? " Hz, coherent" : " Hz, standard"));
            TestSignalSettings s;
            s.toneHz = toneHz;
            s.leadInS = 1.0;
            s.gapS = 0.3;
            s.amplitude = 4000;
            s.noise = true;
            s.ebN0Db = 14;
            s.seed = 3;
            const std::vector<TelemetryBlock> sent = Blocks(s, 2);
            std::vector<double> samples = NoiseOnly(s, 20.0);
            const std::vector<double> pass = RenderBlocks(s, sent);
            samples.insert(samples.end(), pass.begin(), pass.end());
            const PassOutcome o = RunPass(coherent, samples, sent);
            EXPECT_EQ(o.blocks.intact, 2);
            EXPECT_EQ(o.blocks.wrong, 0);
            EXPECT_NEAR(o.endHz, toneHz, 10);
        }
    }
}

// The first block of a recording is found wherever the later ones are: recordings
// of two blocks a second after they start, a little off the receive frequency and
// with the bit clock off, at a level where every later block comes through. The
// chip clock must have settled by then, and on the right samples.
TEST(ReceiveCycleSearch, TheFirstBlockOfARecordingIsFoundAsTheLaterOnesAre)
{
    for (int file = 0; file < 40; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        TestSignalSettings s;
        s.noise = true;
        s.ebN0Db = 12;
        s.seed = static_cast<uint64_t>(1000 + file);
        s.clockErrorPpm = 100.0 * (file % 3 - 1);
        s.offsetHz = 5.0 * (file % 5 - 2);
        const std::vector<TelemetryBlock> sent = Blocks(s, 2);
        const PassOutcome o = RunPass(true, RenderBlocks(s, sent), sent);
        EXPECT_TRUE(o.blocks.found[0]);
        EXPECT_TRUE(o.blocks.found[1]);
        EXPECT_EQ(o.blocks.wrong, 0);
    }
}

// The search on its own, fed frames of up to two carriers: a found carrier is
// held while a second one is weaker or only briefly stronger, and left only when
// the other stays stronger, or the held one fades, for several intervals.
TEST(SignalSearch, HoldsAFoundCarrierUnlessAnotherStaysStrongerOrItFades)
{
    const auto carrier = [](double toneHz, double amplitude) {
        TestSignalSettings s;
        s.toneHz = toneHz;
        s.amplitude = amplitude;
        s.leadInS = 30.0;
        s.gapS = 0;
        return CTestSignal(s, {}).RenderAll(kBlock);
    };
    const std::vector<double> first = carrier(1500, 4000);
    const std::vector<double> weaker = carrier(2200, 2000);
    const std::vector<double> stronger = carrier(2200, 5000); // its line 2.4 times the first's
    CGaussianNoise noise(4);

    CSignalSearch search;
    size_t at = 0;
    // one search interval: a block of the mix, then the choice with the detector at receiveHz
    const auto interval = [&](double firstGain, const std::vector<double>* other, int receiveHz) {
        double block[kBlock];
        for (int n = 0; n < kBlock; ++n, ++at) {
            block[n] = firstGain * first[at] + (other ? (*other)[at] : 0.0) + 300.0 * noise.Next();
        }
        search.Update(block);
        search.Update(block + kBlock / 2);
        return search.Choose(-1, receiveHz);
    };

    EXPECT_NEAR(interval(1.0, nullptr, 1600), 1500, 4) << "found and tuned to";
    EXPECT_EQ(interval(1.0, nullptr, 1500), -1) << "the detector is on it: left alone";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(interval(1.0, &weaker, 1500), -1) << "a weaker one does not draw it away";
    for (int i = 0; i < CSignalSearch::kIntervalsToMove - 2; ++i) EXPECT_EQ(interval(1.0, &stronger, 1500), -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(interval(1.0, &weaker, 1500), -1) << "a stronger one that passes is not taken";
    EXPECT_NEAR(search.HeldCarrierHz(), 1500, 4);
    EXPECT_NEAR(interval(1.0, nullptr, 1100), 1500, 4) << "a detector that wandered off is brought back";

    int chosen = -1;
    for (int i = 0; i < 12 && chosen == -1; ++i) chosen = interval(1.0, &stronger, 1500);
    EXPECT_NEAR(chosen, 2200, 4) << "one that stays stronger is taken";
    EXPECT_EQ(interval(1.0, &stronger, 2200), -1);

    chosen = -1;
    for (int i = 0; i < 12 && chosen == -1; ++i) chosen = interval(1.0, nullptr, 2200);
    EXPECT_NEAR(chosen, 1500, 4) << "when the held one fades, the one still there is taken";
}

// The coherent detector judges its chips against their own running power, so a
// recording decodes the same at any level down to an amplitude of 10 on the 16-bit
// scale; the level meter tells the level, and when it is too low for the standard
// detector's fixed thresholds.
TEST(ReceiveCycleLevel, TheCoherentDetectorDecodesAtAnyLevelAndTheMeterReadsIt)
{
    for (double amplitude : {10.0, 20.0, 60.0, 100.0, 200.0, 1000.0, 8000.0, 30000.0}) {
        SCOPED_TRACE(amplitude);
        TestSignalSettings s;
        s.amplitude = amplitude;
        s.noise = true;
        s.ebN0Db = 12;
        s.seed = 8;
        s.leadInS = 0.5;
        s.gapS = 0.2;
        const std::vector<TelemetryBlock> sent = Blocks(s, 4);
        std::vector<double> samples = RenderBlocks(s, sent);
        double sumSquares = 0.0;
        for (double& x : samples) {
            x = std::clamp(std::round(x), -32768.0, 32767.0); // as a 16-bit recording holds it
            sumSquares += x * x;
        }

        CSpectrumAnalyzer spectrum;
        CReceiveCycle cycle(spectrum);
        CCoherentDemodulator coherent;
        const DetectorOutcome o = RunDetector(
            coherent, samples, sent, nullptr, [&](const double* block) { cycle.Process(block, true); },
            [&] { cycle.Start(coherent); });
        EXPECT_EQ(o.intact, 4);
        EXPECT_EQ(o.bad + o.wrong, 0);

        const double levelDbfs = 10.0 * std::log10(sumSquares / samples.size() / (32767.0 * 32767.0));
        EXPECT_NEAR(cycle.InputLevel().LevelDbfs(), levelDbfs, 1.5);
        EXPECT_EQ(cycle.InputLevel().TooQuietForStandardDetector(),
                  cycle.InputLevel().LevelDbfs() < CInputLevelMeter::kStandardDetectorFloorDbfs);
    }
}

// Where the meter draws the line: above it the standard detector decodes what it
// decodes at full level, well below it blocks are lost.
TEST(ReceiveCycleLevel, TheStandardDetectorsFloorIsWhereItStartsToLoseBlocks)
{
    const auto decoded = [](double amplitude, double* levelDbfs) {
        TestSignalSettings s;
        s.amplitude = amplitude;
        s.noise = true;
        s.ebN0Db = 14;
        s.seed = 9;
        s.leadInS = 0.5;
        s.gapS = 0.2;
        const std::vector<TelemetryBlock> sent = Blocks(s, 10);
        std::vector<double> samples = RenderBlocks(s, sent);
        for (double& x : samples) x = std::round(x);
        CSpectrumAnalyzer spectrum;
        CReceiveCycle cycle(spectrum);
        CDemodulator standard;
        const DetectorOutcome o = RunDetector(
            standard, samples, sent, nullptr, [&](const double* block) { cycle.Process(block, false); },
            [&] { cycle.Start(standard); });
        *levelDbfs = cycle.InputLevel().LevelDbfs();
        return o.intact;
    };
    double level = 0.0;
    EXPECT_EQ(decoded(400, &level), 10);
    EXPECT_GT(level, CInputLevelMeter::kStandardDetectorFloorDbfs);
    EXPECT_LT(decoded(50, &level), 5);
    EXPECT_LT(level, CInputLevelMeter::kStandardDetectorFloorDbfs);
}

TEST(InputLevelMeter, ReadsFullScaleSilenceAndFollowsAChangeWithinAboutASecond)
{
    CInputLevelMeter meter;
    std::vector<double> block(kBlock);
    for (int n = 0; n < kBlock; ++n) block[n] = 32767.0 * std::sin(0.3 * n);
    meter.Update(block.data(), kBlock);
    EXPECT_NEAR(meter.LevelDbfs(), -3.01, 0.05) << "a full-scale sine, from the first block";

    std::vector<double> quiet(kBlock);
    for (int n = 0; n < kBlock; ++n) quiet[n] = 0.01 * block[n];
    for (int i = 0; i < 16; ++i) meter.Update(quiet.data(), kBlock);
    EXPECT_NEAR(meter.LevelDbfs(), -43.01, 0.5);
    EXPECT_TRUE(meter.TooQuietForStandardDetector());

    meter.Reset();
    const std::vector<double> silence(kBlock, 0.0);
    meter.Update(silence.data(), kBlock);
    EXPECT_EQ(meter.LevelDbfs(), CInputLevelMeter::kSilenceDbfs);
}
