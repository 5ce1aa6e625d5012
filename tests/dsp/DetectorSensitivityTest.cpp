// The two detectors on the same noisy blocks, at two points of the sensitivity
// curve: the coherent one delivers about what ideal coherent detection with
// differential decoding allows, clearly more than the standard one, and never a
// good block with wrong bytes. The seed is fixed; the bounds are three standard
// deviations of the block count around the limit.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "DetectorRun.h"

#include <gtest/gtest.h>

#include <cmath>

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

std::vector<TelemetryBlock> Blocks(const TestSignalSettings& s)
{
    const CTestSignal plan(s, std::vector<TelemetryBlock>(kBlocks));
    CSampleBlockMaker maker(11, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(maker.Make("AEKLMN"[i % 6], plan.BlockStartS(i)));
    return blocks;
}

} // namespace

TEST(DetectorSensitivity, TheCoherentDetectorFollowsItsLimitAndOutdoesTheStandardOne)
{
    for (double ebN0Db : {8.5, 9.0}) {
        SCOPED_TRACE(ebN0Db);
        TestSignalSettings s;
        s.amplitude = 4000;
        s.noise = true;
        s.ebN0Db = ebN0Db;
        s.seed = 20;
        s.leadInS = 0.5;
        s.gapS = 0.2;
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
