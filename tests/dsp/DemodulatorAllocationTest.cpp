// Process runs once per 256 ms block on the worker thread and must allocate
// nothing: this program counts every allocation through a replaced operator new.
#include "Demodulator.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(DemodulatorAllocation, ProcessAllocatesNothingEvenWhenItAnnouncesBlocks)
{
    TestSignalSettings s;
    s.offsetHz = 10;
    s.noise = true;
    s.ebN0Db = 15;
    s.leadInS = 0.5;
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    const std::vector<double> samples = CTestSignal(s, {maker.Make('A', 0.5), maker.Make('K', 11.0)}).RenderAll(2048);

    int64_t blocks = 0;
    CDemodulator demodulator;
    demodulator.SetBlockListener([&blocks](bool) { ++blocks; });
    demodulator.Start(8000, 2048);

    const long before = allocations.load();
    for (size_t at = 0; at < samples.size(); at += 2048) demodulator.Process(&samples[at]);
    const long during = allocations.load() - before;

    EXPECT_GT(before, 0) << "the counter sees the allocations of the set-up";
    EXPECT_EQ(during, 0);
    EXPECT_EQ(blocks, 2) << "the run passed through block completion";
}
