// The test signal and its blocks: what the sensitivity figures and every
// end-to-end test rest on.
#include "TestSignal.h"
#include "SampleBlocks.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Renders the whole signal and checks its bookkeeping on the way: the sample count must equal
// TotalSamples, and one more Render after the end must yield nothing.
std::vector<double> RenderAll(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& blocks)
{
    CTestSignal signal(settings, blocks);
    const std::vector<double> samples = signal.RenderAll();
    EXPECT_EQ(static_cast<int64_t>(samples.size()), signal.TotalSamples());
    double more;
    EXPECT_EQ(signal.Render(&more, 1), 0) << "nothing after the end";
    return samples;
}

// count bytes of the block starting at offset from, taken as text.
std::string Text(const TelemetryBlock& block, int from, int count)
{
    return std::string(reinterpret_cast<const char*>(block.data()) + from, static_cast<size_t>(count));
}

} // namespace

TEST(TestSignal, NoiseHasTheVarianceItsEbN0Asks)
{
    // Eb = A²/2 · Tb and N0 = 2σ²/fs give σ² = 5·A² / (Eb/N0) at 8000 samples/s.
    struct Case {
        double ebN0Db;
        double amplitude;
    } cases[] = {{6, 4000}, {12, 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ebN0Db);
        TestSignalSettings s;
        s.amplitude = c.amplitude;
        s.leadInS = 20;
        // No blocks, so only 20 s of lead-in are rendered, 160000 samples at 8000 samples/s,
        // enough to measure the variance within 2 %.
        const std::vector<double> clean = RenderAll(s, {});
        s.noise = true;
        s.ebN0Db = c.ebN0Db;
        const std::vector<double> noisy = RenderAll(s, {});
        ASSERT_EQ(clean.size(), noisy.size());

        double sum = 0, sumSquares = 0;
        for (size_t i = 0; i < clean.size(); ++i) {
            // Rendering again with noise on and subtracting the clean samples leaves only the
            // noise.
            const double n = noisy[i] - clean[i];
            sum += n;
            sumSquares += n * n;
        }
        const double mean = sum / clean.size();
        const double variance = sumSquares / clean.size() - mean * mean;
        // Tb is 1/400 s. For 6 dB the ratio is about 3.98, so A = 4000 gives σ² = 5·1.6e7/3.98 ≈
        // 2.0e7.
        const double expected = 5.0 * c.amplitude * c.amplitude / std::pow(10.0, c.ebN0Db / 10.0);
        EXPECT_NEAR(variance / expected, 1.0, 0.02);
        // The mean must lie within 2 % of one standard deviation of zero.
        EXPECT_NEAR(mean, 0.0, 0.02 * std::sqrt(expected));
    }
}

TEST(TestSignal, ASeedGivesTheSameSamplesAndAnotherSeedOthers)
{
    TestSignalSettings s;
    s.noise = true;
    s.ebN0Db = 10;
    s.leadInS = 0.5;
    const std::vector<double> first = RenderAll(s, {});
    // Rendering twice with the default seed must give exactly the same samples.
    EXPECT_EQ(RenderAll(s, {}), first);
    s.seed = 2;
    EXPECT_NE(RenderAll(s, {}), first);
}

TEST(TestSignal, BlocksFollowTheLeadInAndTheGapsAtTheBitRate)
{
    TestSignalSettings s;
    s.leadInS = 1.0;
    s.gapS = 0.5;
    const CTestSignal signal(s, std::vector<TelemetryBlock>(3));
    // a block is 8 + 4 + 514 bytes of 8 bits at 400 bit/s
    const double blockS = (8 + 4 + 514) * 8 / 400.0;
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(signal.BlockStartS(i), 1.0 + i * (blockS + 0.5), 1e-9);
    // The duration includes a gap after the last block too: 1 + 3·10.52 + 2·0.5 + 0.5 = 34.06 s.
    EXPECT_NEAR(signal.DurationS(), 1.0 + 3 * blockS + 2 * 0.5 + 0.5, 1e-3);

    s.clockErrorPpm = 1000; // a fast clock sends everything 0.1 % sooner
    // 1000 ppm is a factor of 1.001, so 23.54 s becomes about 23.5165 s.
    EXPECT_NEAR(CTestSignal(s, std::vector<TelemetryBlock>(3)).BlockStartS(2), (1.0 + 2 * (blockS + 0.5)) / 1.001,
                1e-9);
}

TEST(SampleBlocks, StatusBlocksCarryTextWithTheirDateAndMailboxBlocksText)
{
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    const TelemetryBlock a = maker.Make('A', 0);
    const TelemetryBlock e = maker.Make('E', 75.4);
    const TelemetryBlock k = maker.Make('K', 80);

    EXPECT_EQ(a[0], 'A');
    // Bytes 36 to 55 hold the date; E, made 75.4 s later, shows a time 75 s later.
    EXPECT_EQ(Text(a, 36, 20), "2001-06-16  14:36:45");
    EXPECT_EQ(Text(e, 36, 20), "2001-06-16  14:38:00");
    EXPECT_EQ(e[0], 'E');
    EXPECT_EQ(k[0], 'K');
    for (const TelemetryBlock* b : {&a, &e}) {
        for (int i = 0; i < 256; ++i) EXPECT_TRUE(b->at(i) >= 0x20 && b->at(i) < 0x7F) << "text byte " << i;
        // The two bytes at 422, low byte first, give the orbit number.
        const int orbit = b->at(422) | (b->at(423) << 8);
        EXPECT_GT(orbit, 0);
    }
    for (int i = 0; i < 512; ++i) EXPECT_TRUE(k[i] >= 0x20 && k[i] < 0x7F) << "mailbox byte " << i;
    // Every block made carries check bytes over which the CRC comes to zero.
    for (const TelemetryBlock* b : {&a, &e, &k}) EXPECT_EQ(mvBlockCrc(b->data(), b->size()), 0);
}

// Passes written with different seeds make one history: a measurement follows the
// orbit, slowly from block to block and far over half an orbit.
TEST(SampleBlocks, WithTheOrbitMeasurementsFollowCoursesThatPassesShare)
{
    CSampleBlockMaker one(1, CSampleBlockMaker::DefaultStartUtc()), other(2, CSampleBlockMaker::DefaultStartUtc());
    one.FollowOrbit(true);
    other.FollowOrbit(true);
    const TelemetryBlock a = one.Make('A', 0), otherSeed = other.Make('A', 0);
    const TelemetryBlock minuteLater = one.Make('A', 60), halfOrbitLater = one.Make('A', 8 * 3600);
    int largestStep = 0, largestSeedDifference = 0, halfOrbitChange = 0;
    // Bytes 256 to 511 without the three skipped ones are 253, the divisor that turns
    // halfOrbitChange into a mean per byte.
    for (int i = 256; i < 512; ++i) {
        if (i >= 421 && i <= 423) continue; // MA and orbit count the blocks made
        EXPECT_TRUE(a[i] >= 40 && a[i] <= 215) << "byte " << i;
        largestSeedDifference = std::max(largestSeedDifference, std::abs(a[i] - otherSeed[i]));
        largestStep = std::max(largestStep, std::abs(a[i] - minuteLater[i]));
        halfOrbitChange += std::abs(a[i] - halfOrbitLater[i]);
    }
    // At the same time, blocks with different seeds may differ by at most 2 counts.
    EXPECT_LE(largestSeedDifference, 2) << "the seed makes only the noise";
    EXPECT_LE(largestStep, 3);
    EXPECT_GT(halfOrbitChange / 253, 10) << "bytes move by tens of counts over half an orbit";
}

TEST(SampleBlocks, LogRecordsBecomeBlocksAndShortFilesAreRefused)
{
    TempDir dir;
    std::vector<uint8_t> bytes(1000, 0x20);
    bytes[0] = 'K';
    WriteFileBytes(dir.File("one.raw"), bytes);
    std::vector<TelemetryBlock> blocks;
    std::string error;
    ASSERT_TRUE(ReadLogRecords(dir.File("one.raw"), &blocks, &error));
    // 1000 bytes give one 512-byte record; the CRC over the block comes to zero even though the
    // file held only text.
    ASSERT_EQ(blocks.size(), 1u) << "the trailing 488 bytes are no record";
    EXPECT_EQ(blocks[0][0], 'K');
    EXPECT_EQ(mvBlockCrc(blocks[0].data(), blocks[0].size()), 0);

    // 511 bytes fall short of one record, so the file is refused.
    WriteFileBytes(dir.File("short.raw"), std::vector<uint8_t>(511, 0));
    EXPECT_FALSE(ReadLogRecords(dir.File("short.raw"), &blocks, &error));
    EXPECT_NE(error.find("no 512-byte record"), std::string::npos);
    EXPECT_FALSE(ReadLogRecords(dir.File("missing.raw"), &blocks, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(SampleBlocks, StartTimesAreCheckedDates)
{
    std::time_t t = 0;
    EXPECT_TRUE(CSampleBlockMaker::ParseUtc("2001-06-16 14:36:45", &t));
    EXPECT_EQ(t, CSampleBlockMaker::DefaultStartUtc());
    // April has 30 days, a date alone lacks the time, hour 25 is out of range, and a word is no
    // date.
    for (const char* bad : {"2001-04-31 00:00:00", "2001-06-16", "2001-06-16 25:00:00", "tomorrow"}) {
        EXPECT_FALSE(CSampleBlockMaker::ParseUtc(bad, &t)) << bad;
    }
}
