// A receiver asks for the Doppler shift every second: Propagate and Look must
// allocate nothing. This program counts every allocation through a replaced
// operator new.
#include "OrbitTestSupport.h"
#include "SatelliteTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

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

namespace {

using namespace orbit;

TEST(TrackerAllocation, PropagateAndLookAllocateNothing)
{
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ReadTleFile(orbittest::kFixtures + "/satellites.tle", &tles, &error)) << error.Text();
    ASSERT_GT(allocations.load(), 0) << "the counter sees the allocations of the set-up";
    for (const Tle& tle : tles) {
        SCOPED_TRACE(tle.name);
        SatelliteTracker tracker;
        ASSERT_EQ(tracker.Init(tle, GroundStation{51.5, -1.0, 60.0}, 145.8e6), Sgp4Error::kNone);
        const UtcTime start = tle.epoch;
        const long before = allocations.load();
        for (int s = -3600; s < 3 * 86400; s += 7) {
            TemeState teme;
            ASSERT_EQ(tracker.Propagator().Propagate(s / 60.0, &teme), Sgp4Error::kNone);
            Observation look;
            ASSERT_EQ(tracker.Look(start + std::chrono::seconds(s), &look), Sgp4Error::kNone);
        }
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

} // namespace
