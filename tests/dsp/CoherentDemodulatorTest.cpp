// The coherent detector driven block by block with synthesized audio: whole blocks
// far off the tone and fast drifting, a carrier that jumps or steps in the middle of
// a block, its own side of tuning and the values the displays read (what both
// detectors share is in DetectorContractTest).
#include "CoherentDemodulator.h"
#include "DetectorRun.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 2048;

TestSignalSettings OneBlockSignal()
{
    TestSignalSettings s;
    s.leadInS = 0.5;
    s.gapS = 0.3;
    return s;
}

TelemetryBlock SampleBlock(double startS)
{
    CSampleBlockMaker maker(3, CSampleBlockMaker::DefaultStartUtc());
    return maker.Make('A', startS);
}

// A Manchester carrier of 0 bits only, with no blocks.
TestSignalSettings Carrier(double toneHz, double driftHzPerS, double seconds)
{
    TestSignalSettings s;
    s.toneHz = toneHz;
    s.driftHzPerS = driftHzPerS;
    s.leadInS = seconds;
    s.gapS = 0;
    s.idleByte = 0;
    return s;
}

void ProcessAll(CCoherentDemodulator& detector, const std::vector<double>& samples)
{
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) detector.Process(&samples[at]);
}

} // namespace

TEST(CoherentDetectorEndToEnd, OneBlockGivesExactlyOneGoodBlockAndTheToneItEndedOn)
{
    struct Case {
        const char* name;
        double toneHz; // the receive frequency the detector starts from
        double offsetHz;
        double driftHzPerS;
        double clockErrorPpm;
        double ebN0Db; // 0: no noise
    } cases[] = {
        {"25 Hz below", 1600, -25, 0, 0, 0},
        {"100 Hz above", 1600, 100, 0, 0, 0},
        {"drifting up at 30 Hz/s", 1600, 0, 30, 0, 0},
        {"drifting down at 30 Hz/s", 1600, 0, -30, 0, 0},
        {"noisy", 1600, 5, 2, 0, 12},
        {"a low tone", 700, 0, 0, 0, 12},
        {"a high tone", 2900, 0, 0, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSignalSettings s = OneBlockSignal();
        s.toneHz = c.toneHz;
        s.offsetHz = c.offsetHz;
        s.driftHzPerS = c.driftHzPerS;
        s.clockErrorPpm = c.clockErrorPpm;
        s.noise = c.ebN0Db > 0;
        s.ebN0Db = c.ebN0Db;
        const TelemetryBlock sent = SampleBlock(s.leadInS);

        CCoherentDemodulator detector;
        detector.SetFrequency(static_cast<int>(c.toneHz), true);
        const DetectorOutcome outcome = RunDetector(detector, RenderBlocks(s, {sent}), {sent});

        EXPECT_EQ(outcome.intact, 1);
        EXPECT_EQ(outcome.bad + outcome.wrong, 0);
        const double toneAtEnd = c.toneHz + c.offsetHz + c.driftHzPerS * CTestSignal(s, {sent}).DurationS();
        EXPECT_NEAR(detector.ReceiveFrequency(), toneAtEnd, 2);
        EXPECT_TRUE(detector.CarrierLoop().IsLocked());
    }
}

// A jump or a step that the phase loop rides out leaves the block to the coherent
// decisions (path 0); one too sudden for it is saved by the chip comparisons
// (path 1). A step that the rig reports at the moment it happens moves the
// oscillator with the tone.
TEST(CoherentDetectorEndToEnd, ACarrierThatJumpsOrStepsInTheMiddleOfABlockLosesNoBlock)
{
    struct Case {
        const char* name;
        double phaseJumpDegrees;
        double stepHz;
        bool reported;
        int path;
    } cases[] = {
        {"phase jump of 30 degrees", 30, 0, false, 0},
        {"phase jump of 60 degrees", 60, 0, false, 0},
        {"phase jump of -80 degrees", -80, 0, false, 0},
        {"10 Hz up", 0, 10, false, 0},
        // the chip clock takes the first chips after an unreported step of 20 Hz as a
        // timing error, so the chip comparisons bring this block, not the phase loop
        {"20 Hz down", 0, -20, false, 1},
        {"40 Hz up", 0, 40, false, 1},
        {"60 Hz down", 0, -60, false, 1},
        {"50 Hz up, reported", 0, 50, true, 0},
        {"jump of 45 degrees and 10 Hz up", 45, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSignalSettings s = OneBlockSignal();
        // at a block boundary of the detector's input, about half way through the block
        const double stepS = 23.0 * kBlock / 8000.0;
        s.steps.push_back({stepS, c.stepHz, c.phaseJumpDegrees * kTwoPi / 360.0});
        const TelemetryBlock sent = SampleBlock(s.leadInS);
        ASSERT_GT(stepS, s.leadInS + 1.0);
        ASSERT_LT(stepS, CTestSignal(s, {sent}).DurationS() - 1.0);

        CCoherentDemodulator detector;
        const DetectorOutcome outcome = RunDetector(detector, RenderBlocks(s, {sent}), {sent}, [&](size_t block) {
            if (c.reported && block == 23) detector.ShiftFrequency(static_cast<int>(c.stepHz));
        });

        EXPECT_EQ(outcome.intact, 1);
        EXPECT_EQ(outcome.bad + outcome.wrong, 0);
        EXPECT_EQ(detector.Frames().AnnouncedPath(), c.path);
        EXPECT_NEAR(detector.ReceiveFrequency(), 1600 + c.stepHz, 2);
        EXPECT_TRUE(detector.CarrierLoop().IsLocked());
    }
}

TEST(CoherentDetectorTuning, FrequenciesSetOrShiftedAreReadBackAtOnceAndKeptThroughSilence)
{
    CCoherentDemodulator detector;
    EXPECT_EQ(detector.ReceiveFrequency(), 1600);
    detector.SetFrequency(1650, true);
    EXPECT_EQ(detector.ReceiveFrequency(), 1650);
    detector.ShiftFrequency(-40);
    EXPECT_EQ(detector.ReceiveFrequency(), 1610);

    detector.Start(8000, kBlock);
    const std::vector<double> silence(kBlock, 0.0);
    detector.Process(silence.data());
    EXPECT_EQ(detector.ReceiveFrequency(), 1610);
    EXPECT_DOUBLE_EQ(detector.CarrierLoop().Frequency(), kTwoPi * 1610 / 8000);

    detector.SetFrequency(5000, true);
    detector.Process(silence.data());
    EXPECT_DOUBLE_EQ(detector.CarrierLoop().Frequency(), CCarrierPhaseLoop::kMaxFrequency) << "held in the band";
    detector.SetFrequency(1610, true);
    detector.Process(silence.data());

    detector.Start(8000, kBlock);
    EXPECT_EQ(detector.ReceiveFrequency(), 1610) << "a new receive starts where the last one ended";
}

// Beyond what both detectors do on a retune: the two frame searches start again, the
// same frequency keeps the phase loop's lock and a new one starts its pull-in again.
TEST(CoherentDetectorTuning, RetuningToTheSameFrequencyKeepsTheLockAndANewOneStartsAgain)
{
    CCoherentDemodulator detector;
    detector.Start(8000, kBlock);
    const TestSignalSettings s = Carrier(1610, 0, 1.0);
    const std::vector<double> samples = RenderBlocks(s, {SampleBlock(1.0)});
    const size_t at = ProcessUntilABlockBegins(detector, samples);
    ASSERT_GT(detector.BlockState(), 0);
    const int frequency = detector.ReceiveFrequency();

    detector.SetFrequency(frequency, true);
    for (int path = 0; path < 2; ++path) {
        EXPECT_EQ(detector.Frames().Path(path).ChannelStateOf(0) + detector.Frames().Path(path).ChannelStateOf(1), 0);
    }
    detector.Process(&samples[at]);
    EXPECT_TRUE(detector.CarrierLoop().IsLocked()) << "the same frequency keeps the lock";

    detector.SetFrequency(frequency + 25, true);
    const std::vector<double> silence(kBlock, 0.0);
    detector.Process(silence.data());
    EXPECT_FALSE(detector.CarrierLoop().IsLocked()) << "a new frequency starts the pull-in again";
}

// The rig's thread shifts the frequency, up and down by the same steps, and the
// host reads the displays while the worker runs Process: over silence, where the
// loop moves nothing, every shift is taken whole and they add up to nothing; over a
// block, the block still comes.
TEST(CoherentDetectorTuning, ShiftsFromAnotherThreadWhileProcessingAreTakenWhole)
{
    const TestSignalSettings s = OneBlockSignal();
    const TelemetryBlock sent = SampleBlock(s.leadInS);
    const std::vector<double> block = RenderBlocks(s, {sent});
    const std::vector<double> silence(kBlock * 20, 0.0);
    for (const std::vector<double>* samples : {&silence, &block}) {
        SCOPED_TRACE(samples == &silence ? "silence" : "a block");
        CCoherentDemodulator detector;
        std::atomic<bool> done{false};
        std::thread rig([&] {
            for (int i = 0; i < 2000 && !done; ++i) {
                detector.ShiftFrequency(3);
                detector.ShiftFrequency(-3);
            }
        });
        std::thread host([&] {
            int vectors[16];
            while (!done) {
                EXPECT_NEAR(detector.ReceiveFrequency(), 1600, 10);
                detector.GetVectorData(vectors);
                EXPECT_TRUE(std::isfinite(detector.DriftRate() + detector.FrequencyError()));
            }
        });
        const DetectorOutcome outcome = RunDetector(detector, *samples, {sent});
        done = true;
        rig.join();
        host.join();

        if (samples == &silence) {
            detector.Process(silence.data()); // takes a shift still waiting
            EXPECT_EQ(detector.ReceiveFrequency(), 1600);
            EXPECT_NEAR(detector.CarrierLoop().Frequency(), kTwoPi * 1600 / 8000, 1e-9);
        } else {
            EXPECT_EQ(outcome.intact, 1);
        }
    }
}

// What the spectrum display, the rig's automatic correction and the vector
// display read, on a carrier that drifts.
TEST(CoherentDetectorDisplays, TheDriftRateFrequencyErrorAndVectorsDescribeTheCarrier)
{
    for (double drift : {20.0, -10.0, 0.0}) {
        SCOPED_TRACE(drift);
        CCoherentDemodulator detector;
        detector.Start(8000, kBlock);
        std::vector<double> samples = RenderBlocks(Carrier(1600, drift, 3.0), {});
        samples.resize(samples.size() - kBlock); // without the silence at the end
        ProcessAll(detector, samples);

        EXPECT_NEAR(detector.DriftRate(), drift, 1.0);
        EXPECT_LT(std::fabs(detector.FrequencyError()), 2.0) << "the loop keeps the carrier still";
        int vectors[16];
        detector.GetVectorData(vectors);
        for (int i = 0; i < 16; i += 2) {
            EXPECT_NEAR(std::hypot(vectors[i], vectors[i + 1]), 1000, 2);
            EXPECT_LT(std::abs(vectors[i]), 100) << "a Manchester carrier flips by π from chip to chip";
            EXPECT_LT(vectors[i + 1], -990);
        }
    }
}
