// The demodulator driven block by block with synthesized audio: the front end's
// arithmetic, the chip timing and the carrier loop (what both detectors share is in
// DetectorContractTest).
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

// Silence leaves the chip slot and the oscillator where they were, and posts nothing.
TEST(DemodulatorFrontEnd, SilenceLeavesTheSlotAndTheOscillatorAlone)
{
    MessageQueueWindow host;
    CDemodulator demodulator;
    demodulator.SetBlockListener(BlockReadyPoster(host));
    demodulator.Start(8000, kBlock);
    ProcessAll(demodulator, std::vector<double>(kBlock * 4, 0.0));

    EXPECT_EQ(demodulator.ChosenSlot(), 0);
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

// The oscillator follows every retune and shift at once (the rest of retuning is
// common to both detectors).
TEST(CarrierLoop, RetunesAndShiftsMoveThePhaseIncrementAtOnce)
{
    CDemodulator demodulator;
    demodulator.Start(8000, kBlock);
    demodulator.SetFrequency(1635, true);
    EXPECT_EQ(demodulator.PhaseIncrement(), kTwoPi * 1635 / 8000.0);
    demodulator.ShiftFrequency(-40);
    EXPECT_EQ(demodulator.PhaseIncrement(), kTwoPi * 1595 / 8000.0);
}
