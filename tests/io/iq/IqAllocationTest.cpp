// An SDR's samples are taken in tens of thousands at a time, millions a second: the
// block source, its front end, the wide search and the wide spectrum allocate
// nothing once open. This program counts every allocation through a replaced
// operator new.
#include "CountingAllocator.h"
#include "IqBlockSource.h"
#include "IqFileInput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

TEST(IqAllocation, ReadingBlocksAndTuningAllocateNothing)
{
    testsupport::TempDir dir;
    // ten seconds of a noisy carrier at 240 kS/s (cu8)
    constexpr double kRate = 240000;
    std::FILE* file = std::fopen(dir.File("pass.cu8").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (long long n = 0; n < 10 * static_cast<long long>(kRate); ++n) {
        const double phase = 6.283185307179586 * 3000.0 * n / kRate;
        const double noise = ((n * 7919) % 13) / 13.0 - 0.5;
        std::fputc(static_cast<int>(std::lround(127.5 + 40 * std::cos(phase) + 10 * noise)), file);
        std::fputc(static_cast<int>(std::lround(127.5 + 40 * std::sin(phase) - 10 * noise)), file);
    }
    std::fclose(file);
    IqRecordingLayout layout;
    layout.sampleRateHz = kRate;
    IqTuning tuning;
    tuning.offsetHz = 3000;
    CIqBlockSource source(std::make_unique<CIqFileInput>(dir.File("pass.cu8"), layout), tuning);
    ASSERT_EQ(source.Open(2048), 0) << source.Reason();
    static double block[2048];
    static int spectrum[1000];
    ASSERT_EQ(source.ReadBlock(block), 2048); // the file's buffer comes with the first read

    const long before = testsupport::AllocationCount();
    int blocks = 1;
    while (source.ReadBlock(block) == 2048) {
        ++blocks;
        source.AfterBlock(1600, blocks % 3, true); // searching and holding by turns
        source.SetToneRate(blocks % 2 ? 20.0 : -20.0);
        source.TakeWideSpectrum(spectrum, 1000);
        source.TuneTo(layout.centreHz + 3000);
    }
    EXPECT_EQ(testsupport::AllocationCount() - before, 0);
    EXPECT_GE(blocks, 38) << "ten seconds of blocks";
}
