// What the receiver relies on from either detector, checked once for both: whole
// blocks end to end, silence, and the tuning operations the signal search and the
// rig use. Each detector's own arithmetic is tested beside it.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "DetectorRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kBlock = 2048;

TelemetryBlock SampleBlock(double startS)
{
    CSampleBlockMaker maker(3, CSampleBlockMaker::DefaultStartUtc());
    return maker.Make('A', startS);
}

template <typename T>
class DetectorContract : public ::testing::Test {
protected:
    T detector;
};

using Detectors = ::testing::Types<CDemodulator, CCoherentDemodulator>;
TYPED_TEST_SUITE(DetectorContract, Detectors);

} // namespace

TYPED_TEST(DetectorContract, OneBlockGivesExactlyOneGoodBlockAndTheToneItEndedOn)
{
    struct Case {
        const char* name;
        double offsetHz;
        double driftHzPerS;
        double clockErrorPpm;
        double ebN0Db; // 0: no noise
    } cases[] = {
        {"on the tone", 0, 0, 0, 0}, {"10 Hz above", 10, 0, 0, 0},   {"10 Hz below", -10, 0, 0, 0},
        {"drifting", 10, 2, 0, 0},   {"slow clock", 10, 0, -150, 0}, {"fast clock", 10, 0, 150, 0},
        {"noisy", 10, 0, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSignalSettings s;
        s.offsetHz = c.offsetHz;
        s.driftHzPerS = c.driftHzPerS;
        s.clockErrorPpm = c.clockErrorPpm;
        s.noise = c.ebN0Db > 0;
        s.ebN0Db = c.ebN0Db;
        s.leadInS = 0.375; // 300 chips
        s.gapS = 0.1;
        const TelemetryBlock sent = SampleBlock(s.leadInS);
        TypeParam detector;
        const DetectorOutcome outcome = RunDetector(detector, RenderBlocks(s, {sent}), {sent});
        EXPECT_EQ(outcome.intact, 1);
        EXPECT_EQ(outcome.bad + outcome.wrong, 0);
        const double toneAtEnd = 1600 + c.offsetHz + c.driftHzPerS * CTestSignal(s, {sent}).DurationS();
        EXPECT_NEAR(detector.ReceiveFrequency(), toneAtEnd, 4);
    }
}

TYPED_TEST(DetectorContract, SilenceMeasuresNothingAndFindsNothing)
{
    const DetectorOutcome outcome = RunDetector(this->detector, std::vector<double>(kBlock * 4, 0.0), {});
    EXPECT_EQ(outcome.intact + outcome.bad + outcome.wrong, 0);
    EXPECT_EQ(this->detector.BlockState(), 0);
    EXPECT_TRUE(this->detector.IsSearching());
    EXPECT_EQ(this->detector.ReceiveFrequency(), 1600);
    EXPECT_EQ(this->detector.DriftRate(), 0.0);
    int vectors[16];
    this->detector.GetVectorData(vectors);
    for (int v : vectors) EXPECT_EQ(v, 1);
}

// While a block is read a search result is ignored; a forced retune to the same
// frequency starts the frame search again and keeps the loop's measures; a new
// frequency clears them; a shift moves the receive frequency by itself.
TYPED_TEST(DetectorContract, RetuningResetsTheFrameSearchAndOnlyANewFrequencyTheMeasures)
{
    Detector& detector = this->detector;
    detector.Start(8000, kBlock);
    TestSignalSettings s;
    s.toneHz = 1610;
    s.leadInS = 1.0;
    s.idleByte = 0;
    const std::vector<double> samples = RenderBlocks(s, {SampleBlock(1.0)});
    ProcessUntilABlockBegins(detector, samples);
    ASSERT_GT(detector.BlockState(), 0);
    ASSERT_FALSE(detector.IsSearching());
    const int frequency = detector.ReceiveFrequency();
    EXPECT_NEAR(frequency, 1610, 2);
    const double error = detector.FrequencyError();
    const double drift = detector.DriftRate();

    detector.SetFrequency(1600, false);
    EXPECT_GT(detector.BlockState(), 0) << "not searching and no bad block: a search result is ignored";
    EXPECT_EQ(detector.ReceiveFrequency(), frequency);

    detector.SetFrequency(frequency, true);
    EXPECT_EQ(detector.BlockState(), 0);
    EXPECT_EQ(detector.FrequencyError(), error);
    EXPECT_EQ(detector.DriftRate(), drift);

    detector.SetFrequency(frequency + 25, true);
    EXPECT_EQ(detector.ReceiveFrequency(), frequency + 25);
    EXPECT_EQ(detector.FrequencyError(), 0.0);
    EXPECT_EQ(detector.DriftRate(), 0.0);

    detector.ShiftFrequency(-40);
    EXPECT_EQ(detector.ReceiveFrequency(), frequency - 15);
}
