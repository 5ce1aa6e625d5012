// A receiver asks for the Doppler shift every second: Propagate and Look must
// allocate nothing. This program counts every allocation through a replaced
// operator new.
#include "CountingAllocator.h"
#include "OrbitTestSupport.h"
#include "SatelliteTracker.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace orbit;

TEST(TrackerAllocation, PropagateAndLookAllocateNothing)
{
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ReadTleFile(orbittest::kFixtures + "/satellites.tle", &tles, &error)) << error.Text();
    ASSERT_GT(testsupport::AllocationCount(), 0) << "the counter sees the allocations of the set-up";
    for (const Tle& tle : tles) {
        SCOPED_TRACE(tle.name);
        SatelliteTracker tracker;
        ASSERT_EQ(tracker.Init(tle, GroundStation{51.5, -1.0, 60.0}, 145.8e6), Sgp4Error::kNone);
        const UtcTime start = tle.epoch;
        const long before = testsupport::AllocationCount();
        for (int s = -3600; s < 3 * 86400; s += 7) {
            TemeState teme;
            ASSERT_EQ(tracker.Propagator().Propagate(s / 60.0, &teme), Sgp4Error::kNone);
            Observation look;
            ASSERT_EQ(tracker.Look(start + std::chrono::seconds(s), &look), Sgp4Error::kNone);
        }
        EXPECT_EQ(testsupport::AllocationCount() - before, 0);
    }
}

} // namespace
