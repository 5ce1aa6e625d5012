// The demodulator driven block by block with synthesized audio: the front end's
// arithmetic, the chip timing, the carrier loop and whole blocks end to end.
#include "Demodulator.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kBlock = 2048;
constexpr double k1600Hz = kTwoPi * 0.2;

// The whole signal, padded with silence to whole blocks as the wave reader does.
std::vector<double> Render(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& blocks)
{
    return CTestSignal(settings, blocks).RenderAll(kBlock);
}

void ProcessAll(CDemodulator& demodulator, const std::vector<double>& samples)
{
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) demodulator.Process(&samples[at]);
}

// A steady Manchester carrier: 0 bits only.
TestSignalSettings Carrier(double toneHz, double seconds)
{
    TestSignalSettings s;
    s.toneHz = toneHz;
    s.leadInS = seconds;
    s.gapS = 0;
    s.idleByte = 0;
    return s;
}

} // namespace

TEST(DemodulatorFrontEnd, TheReceiveFrequencyCountsThePhaseTrim)
{
    CDemodulator demodulator;
    demodulator.Start(8000, kBlock);
    demodulator.SetPhaseTrimForTesting(kTwoPi / 8000);
    const std::vector<double> silence(kBlock, 0.0);
    demodulator.Process(silence.data());
    EXPECT_EQ(demodulator.ReceiveFrequency(), 1601);
}

TEST(DemodulatorFrontEnd, AToneAtTheReceiveFrequencyComesThroughAtTheFiltersGain)
{
    CDemodulator demodulator;
    demodulator.Start(8000, kBlock);
    const double amplitude = 8000;
    std::vector<double> tone(kBlock);
    for (int n = 0; n < kBlock; ++n) tone[n] = amplitude * std::cos(k1600Hz * (n + 1) + 0.3);
    demodulator.Process(tone.data());

    for (int age = 0; age < 4; ++age) {
        EXPECT_NEAR(std::hypot(demodulator.ChipI(age), demodulator.ChipQ(age)), 0.9954 * amplitude / 2, 4.0);
        EXPECT_NEAR(demodulator.ChipI(age), demodulator.ChipI(0), 8.0) << "constant after the filter has filled";
        EXPECT_NEAR(demodulator.ChipQ(age), demodulator.ChipQ(0), 8.0);
    }
    EXPECT_EQ(demodulator.PhaseIncrement(), k1600Hz) << "no phase change, no correction";
}

TEST(DemodulatorFrontEnd, ChipsAreTakenAtSlot0UntilTheFirstSearchMovesThemHalfAChipLater)
{
    CDemodulator demodulator;
    demodulator.Start(8000, 1); // one sample per call
    std::vector<int> instants;
    std::vector<int> chosen;
    double lastChip = 0;
    for (int n = 0; n < 30; ++n) {
        const double x = 8000 * std::cos(k1600Hz * (n + 1));
        demodulator.Process(&x);
        if (demodulator.ChipI(0) != lastChip) instants.push_back(n);
        lastChip = demodulator.ChipI(0);
        chosen.push_back(demodulator.ChosenSlot());
    }
    // While the filter fills, the filtered magnitude peaks at slot 6 of the first
    // ten samples; the search after the 10th sample finds it, and the switch half a
    // chip after the old instant (slot 5) moves the chips there. The next search
    // finds slot 9, taken at slot 1, half a chip after slot 6.
    for (int n = 0; n < 15; ++n) EXPECT_EQ(chosen[n], 0) << "sample " << n;
    EXPECT_EQ(chosen[15], 6);
    EXPECT_EQ(chosen[21], 9);
    EXPECT_EQ(instants, (std::vector<int>{0, 10, 16, 29}));
}

TEST(DemodulatorFrontEnd, SilenceMeasuresNothingAndFindsNothing)
{
    MessageQueueWindow host;
    CDemodulator demodulator;
    demodulator.SetBlockListener(BlockReadyPoster(host));
    demodulator.Start(8000, kBlock);
    const std::vector<double> silence(kBlock * 4, 0.0);
    ProcessAll(demodulator, silence);

    EXPECT_EQ(demodulator.ChosenSlot(), 0);
    EXPECT_EQ(demodulator.BlockState(), 0);
    EXPECT_TRUE(demodulator.IsSearching());
    int vectors[16];
    demodulator.GetVectorData(vectors);
    for (int v : vectors) EXPECT_EQ(v, 1);
    EXPECT_EQ(demodulator.PhaseIncrement(), k1600Hz);
    EXPECT_TRUE(host.Messages().empty());
}

TEST(CarrierLoop, PullsInOutsideTheDeadZoneAndStaysStillInsideIt)
{
    struct Case {
        double offsetHz;
        bool moves;
    } cases[] = {{0, false}, {2, false}, {-3, false}, {10, true}, {-10, true}, {40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetHz);
        CDemodulator demodulator;
        demodulator.Start(8000, kBlock);
        std::vector<double> samples = Render(Carrier(1600 + c.offsetHz, 3.0), {});
        samples.resize(samples.size() - kBlock); // without the silence at the end
        double largestDrift = 0;
        for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
            demodulator.Process(&samples[at]);
            if (std::fabs(demodulator.DriftRate()) > std::fabs(largestDrift)) largestDrift = demodulator.DriftRate();
        }
        if (!c.moves) {
            EXPECT_EQ(demodulator.PhaseIncrement(), k1600Hz);
            EXPECT_EQ(demodulator.DriftRate(), 0.0);
            EXPECT_LE(std::fabs(demodulator.FrequencyError()), 2.0);
            EXPECT_EQ(demodulator.ReceiveFrequency(), 1600);
        } else {
            EXPECT_NEAR(demodulator.ReceiveFrequency(), 1600 + c.offsetHz, 4) << "the dead zone is about 3.6 Hz wide";
            EXPECT_GT(largestDrift * c.offsetHz, 0) << "the drift shows the way the oscillator moved";
            EXPECT_LT(std::fabs(demodulator.DriftRate()), 0.1) << "and decays once it stands";
        }
        int vectors[16];
        demodulator.GetVectorData(vectors);
        for (int i = 0; i < 16; i += 2) EXPECT_NEAR(std::hypot(vectors[i], vectors[i + 1]), 1000, 2);
    }
}

TEST(CarrierLoop, ThePhaseIncrementStopsAtItsLimits)
{
    struct Case {
        int startHz;
        double toneHz;
        double limit;
    } cases[] = {{200, 185, CDemodulator::kMinPhaseIncrement}, {3400, 3480, CDemodulator::kMaxPhaseIncrement}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startHz);
        CDemodulator demodulator;
        demodulator.SetFrequency(c.startHz, true);
        demodulator.Start(8000, kBlock);
        ProcessAll(demodulator, Render(Carrier(c.toneHz, 3.0), {}));
        EXPECT_EQ(demodulator.PhaseIncrement(), c.limit);
    }
}

TEST(CarrierLoop, RetuningResetsTheFrameStepAndOnlyANewFrequencyResetsTheLoop)
{
    CDemodulator demodulator;
    demodulator.Start(8000, kBlock);
    TestSignalSettings s = Carrier(1610, 1.0);
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    const std::vector<double> samples = Render(s, {maker.Make('A', 1.0)});
    size_t at = 0;
    while (demodulator.BlockState() == 0 && at + kBlock <= samples.size()) {
        demodulator.Process(&samples[at]);
        at += kBlock;
    }
    ASSERT_GT(demodulator.BlockState(), 0);
    ASSERT_FALSE(demodulator.IsSearching());
    const int frequency = demodulator.ReceiveFrequency();
    const double error = demodulator.FrequencyError();
    const double drift = demodulator.DriftRate();

    demodulator.SetFrequency(1600, false);
    EXPECT_GT(demodulator.BlockState(), 0) << "not searching and no bad block: a search result is ignored";
    EXPECT_EQ(demodulator.ReceiveFrequency(), frequency);

    demodulator.SetFrequency(frequency, true);
    EXPECT_EQ(demodulator.BlockState(), 0);
    EXPECT_EQ(demodulator.Frames().ChannelStateOf(0) + demodulator.Frames().ChannelStateOf(1), 0);
    EXPECT_EQ(demodulator.FrequencyError(), error);
    EXPECT_EQ(demodulator.DriftRate(), drift);

    demodulator.SetFrequency(frequency + 25, true);
    EXPECT_EQ(demodulator.ReceiveFrequency(), frequency + 25);
    EXPECT_EQ(demodulator.PhaseIncrement(), kTwoPi * (frequency + 25) / 8000.0);
    EXPECT_EQ(demodulator.FrequencyError(), 0.0);
    EXPECT_EQ(demodulator.DriftRate(), 0.0);

    demodulator.ShiftFrequency(-40);
    EXPECT_EQ(demodulator.ReceiveFrequency(), frequency - 15);
    EXPECT_EQ(demodulator.PhaseIncrement(), kTwoPi * (frequency - 15) / 8000.0);
}

TEST(DemodulatorEndToEnd, OneBlockOnAToneOffTheOscillatorGivesExactlyOneGoodBlock)
{
    struct Case {
        const char* name;
        double offsetHz;
        double driftHzPerS;
        double clockErrorPpm;
        double ebN0Db; // 0: no noise
    } cases[] = {
        {"10 Hz above", 10, 0, 0, 0},   {"10 Hz below", -10, 0, 0, 0}, {"drifting", 10, 2, 0, 0},
        {"slow clock", 10, 0, -150, 0}, {"fast clock", 10, 0, 150, 0}, {"noisy", 10, 0, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSignalSettings s;
        s.toneHz = 1600;
        s.offsetHz = c.offsetHz;
        s.driftHzPerS = c.driftHzPerS;
        s.clockErrorPpm = c.clockErrorPpm;
        s.amplitude = 8000;
        s.noise = c.ebN0Db > 0;
        s.ebN0Db = c.ebN0Db;
        s.leadInS = 0.375; // 300 chips
        s.gapS = 0.1;
        CSampleBlockMaker maker(3, CSampleBlockMaker::DefaultStartUtc());
        const TelemetryBlock sent = maker.Make('A', s.leadInS);

        MessageQueueWindow host;
        TelemetryBlock received{};
        int verdict = -1;
        CDemodulator demodulator;
        host.onPost = [&](const MessageQueueWindow::Message& m) {
            if (m.message == MV_MSG_BLOCK_READY) verdict = demodulator.GetDataBlock(received.data());
        };
        demodulator.SetBlockListener(BlockReadyPoster(host));
        demodulator.Start(8000, kBlock);
        ProcessAll(demodulator, Render(s, {sent}));
        const double toneAtEnd = 1600 + c.offsetHz + c.driftHzPerS * CTestSignal(s, {sent}).DurationS();

        const auto ready = host.OfType(MV_MSG_BLOCK_READY);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].wParam, 1);
        EXPECT_EQ(verdict, 1);
        EXPECT_EQ(received, sent);
        EXPECT_NEAR(demodulator.ReceiveFrequency(), toneAtEnd, 4);
    }
}
