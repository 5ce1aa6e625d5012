// Process runs once per 256 ms block on the worker thread and must allocate
// nothing, in either detector: this program counts every allocation through a replaced operator new (CountingAllocator).
#include "CoherentDemodulator.h"
#include "CountingAllocator.h"
#include "Demodulator.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Feeds the detector a noisy two-block signal; returns the allocations made while
// it did so, and counts the blocks it announced.
long AllocationsWhileProcessing(Detector& detector, int64_t* blocks)
{
    TestSignalSettings s;
    s.offsetHz = 10;
    s.noise = true;
    s.ebN0Db = 15;
    s.leadInS = 0.5;
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    const std::vector<double> samples = CTestSignal(s, {maker.Make('A', 0.5), maker.Make('K', 11.0)}).RenderAll(2048);

    detector.SetBlockListener([blocks](bool) { ++*blocks; });
    detector.Start(8000, 2048);

    const long before = testsupport::AllocationCount();
    EXPECT_GT(before, 0) << "the counter sees the allocations of the set-up";
    for (size_t at = 0; at < samples.size(); at += 2048) detector.Process(&samples[at]);
    return testsupport::AllocationCount() - before;
}

} // namespace

TEST(DemodulatorAllocation, ProcessAllocatesNothingEvenWhenItAnnouncesBlocks)
{
    int64_t blocks = 0;
    CDemodulator demodulator;
    EXPECT_EQ(AllocationsWhileProcessing(demodulator, &blocks), 0);
    EXPECT_EQ(blocks, 2) << "the run passed through block completion";
}

TEST(DemodulatorAllocation, TheCoherentDetectorAllocatesNothingEitherEvenWhenTuned)
{
    int64_t blocks = 0;
    CCoherentDemodulator detector;
    detector.SetFrequency(1610, true);
    detector.ShiftFrequency(-10);
    EXPECT_EQ(AllocationsWhileProcessing(detector, &blocks), 0);
    EXPECT_EQ(blocks, 2) << "the run passed through block completion";
}
