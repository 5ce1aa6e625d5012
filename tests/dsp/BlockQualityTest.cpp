// Each detector's Eb/N0 of a block, from its own chips, against signals of known Eb/N0.
#include "BlockQuality.h"
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "DetectorRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kBlocks = 8;

// The mean of the figures a detector gave the blocks it announced (the figure does
// not depend on the CRC: near the limit some blocks are bad).
template <typename TDetector>
double MeanBlockEbN0Db(double ebN0Db, int* announced)
{
    TestSignalSettings s;
    s.amplitude = 4000;
    s.noise = true;
    s.ebN0Db = ebN0Db;
    s.seed = 31;
    s.leadInS = 0.5;
    s.gapS = 0.2;
    const CTestSignal plan(s, std::vector<TelemetryBlock>(kBlocks));
    CSampleBlockMaker maker(3, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> sent;
    for (int i = 0; i < kBlocks; ++i) sent.push_back(maker.Make("AEKLMN"[i % 6], plan.BlockStartS(i)));
    const std::vector<double> samples = RenderBlocks(s, sent);

    TDetector detector;
    double sum = 0.0;
    *announced = 0;
    detector.SetBlockListener([&](bool crcGood) {
        sum += detector.BlockEbN0Db();
        ++*announced;
    });
    constexpr int kBlock = 2048;
    detector.Start(8000, kBlock);
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) detector.Process(&samples[at]);
    detector.SetBlockListener(nullptr);
    return *announced > 0 ? sum / *announced : CBlockQuality::kFloorDb;
}

} // namespace

TEST(BlockQuality, EachDetectorMeasuresTheEbN0OfItsBlocksWithinADecibel)
{
    for (double ebN0Db : {8.0, 10.0, 12.0, 14.0, 16.0}) {
        SCOPED_TRACE(ebN0Db);
        int announced = 0;
        EXPECT_NEAR(MeanBlockEbN0Db<CCoherentDemodulator>(ebN0Db, &announced), ebN0Db, 1.0);
        EXPECT_GT(announced, kBlocks / 2);
        EXPECT_NEAR(MeanBlockEbN0Db<CDemodulator>(ebN0Db, &announced), ebN0Db, 1.0);
        EXPECT_GT(announced, kBlocks / 2);
    }
}

TEST(BlockQuality, ChipsWithoutASignalGiveTheFloor)
{
    CBlockQuality quality;
    for (int i = 0; i < 2000; ++i)
        quality.AddChipPair(i % 2, (i * 37 % 11) - 5.0, (i * 17 % 7) - 3.0, (i * 29 % 13) - 6.0, 0.5);
    EXPECT_LE(quality.EbN0Db(0), 0.0);
    quality.Reset();
    EXPECT_EQ(quality.EbN0Db(1), CBlockQuality::kFloorDb);
}
