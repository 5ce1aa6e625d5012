// The station's schedule on the ISS's passes over Reading on 2 January 2020 (the
// same passes README's example and the second reading in Python give).
#include "PassSchedule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

orbit::UtcTime At(const char* iso)
{
    orbit::UtcTime time;
    EXPECT_TRUE(orbit::ParseIso8601(iso, &time));
    return time;
}

CPassSchedule ReadingSchedule()
{
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    EXPECT_TRUE(orbit::ReadTleFile(std::string(ORBIT_FIXTURES) + "/iss.tle", &tles, &error)) << error.Text();
    orbit::SatelliteTracker tracker;
    EXPECT_EQ(tracker.Init(tles.front(), {51.4543, -0.9781, 61.0}, 145.9e6), orbit::Sgp4Error::kNone);
    return CPassSchedule(tracker, 10.0);
}

double SecondsApart(orbit::UtcTime a, const char* b) { return std::fabs(orbit::SecondsBetween(a, At(b))); }

} // namespace

TEST(PassSchedule, BeforeAPassItNamesTheNextAndInsideOneItSaysUntilWhen)
{
    CPassSchedule schedule = ReadingSchedule();
    const CPassSchedule::Next waiting = schedule.At(At("2020-01-02T05:00:00Z"));
    ASSERT_TRUE(waiting.found) << waiting.problem;
    EXPECT_FALSE(waiting.inPass);
    EXPECT_LT(SecondsApart(waiting.pass.aos, "2020-01-02T05:19:15Z"), 1.0);
    EXPECT_LT(SecondsApart(waiting.pass.los, "2020-01-02T05:25:58Z"), 1.0);
    EXPECT_EQ(CPassSchedule::Describe(waiting.pass).substr(0, 24), "AOS 2020-01-02T05:19:15Z");

    const CPassSchedule::Next on = schedule.At(At("2020-01-02T05:22:00Z"));
    ASSERT_TRUE(on.found);
    EXPECT_TRUE(on.inPass);
    EXPECT_LT(SecondsApart(on.pass.los, "2020-01-02T05:25:58Z"), 1.0);

    // a second past LOS the next pass is the one after
    const CPassSchedule::Next after = schedule.At(orbit::AddSeconds(on.pass.los, 1.0));
    ASSERT_TRUE(after.found);
    EXPECT_FALSE(after.inPass);
    EXPECT_LT(SecondsApart(after.pass.aos, "2020-01-02T06:56:03Z"), 1.0);
}

TEST(PassSchedule, AnOrbitThatCannotBePredictedIsSaidSo)
{
    CPassSchedule schedule = ReadingSchedule();
    // years after its epoch the set's drag has brought the orbit down
    const CPassSchedule::Next next = schedule.At(At("2030-01-01T00:00:00Z"));
    EXPECT_FALSE(next.found);
    EXPECT_NE(next.problem.find("cannot be predicted"), std::string::npos) << next.problem;
}
