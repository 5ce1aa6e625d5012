// The pass search on made-up elevation curves whose crossings are known exactly:
// passes far shorter than its step, one under way at the start, none at all, and
// a propagation that fails on the way.
#include "PassFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace orbit;

namespace {

constexpr double kPi = 3.14159265358979323846;
const UtcTime kStart = UtcFromCalendar(2026, 12, 15);

// Passes as bumps of a raised cosine over a floor of -20 degrees: a bump of height
// h and half-width w seconds peaks at its centre and crosses the minimum elevation
// m where cos(pi x / w) = 2 (m + 20) / h - 1.
struct Bump {
    double centreS;
    double halfWidthS;
    double heightDeg;
};

class BumpySky : public ElevationSource {
public:
    explicit BumpySky(std::vector<Bump> bumps) : bumps_(std::move(bumps)) {}

    Sgp4Error ElevationDeg(UtcTime time, double* elevationDeg) override
    {
        ++calls;
        const double s = SecondsBetween(kStart, time);
        if (s >= decaysAtS) return Sgp4Error::kDecayed;
        double elevation = -20.0;
        for (const Bump& b : bumps_) {
            const double x = (s - b.centreS) / b.halfWidthS;
            if (std::fabs(x) < 1.0) elevation += b.heightDeg * 0.5 * (1.0 + std::cos(kPi * x));
        }
        *elevationDeg = elevation;
        return Sgp4Error::kNone;
    }

    // seconds from the centre of a bump to where it crosses the minimum elevation
    static double CrossingOffsetS(const Bump& b, double minElevationDeg)
    {
        return b.halfWidthS / kPi * std::acos(2.0 * (minElevationDeg + 20.0) / b.heightDeg - 1.0);
    }

    double decaysAtS = 1e12;
    int calls = 0;

private:
    std::vector<Bump> bumps_;
};

void ExpectPassOf(const std::optional<Pass>& pass, const Bump& bump, double minElevationDeg)
{
    ASSERT_TRUE(pass.has_value());
    const double offset = BumpySky::CrossingOffsetS(bump, minElevationDeg);
    EXPECT_NEAR(SecondsBetween(kStart, pass->aos), bump.centreS - offset, 0.02);
    EXPECT_NEAR(SecondsBetween(kStart, pass->los), bump.centreS + offset, 0.02);
    EXPECT_NEAR(SecondsBetween(kStart, pass->tca), bump.centreS, 0.1);
    EXPECT_NEAR(pass->maxElevationDeg, bump.heightDeg - 20.0, 1e-4);
    EXPECT_FALSE(pass->inProgressAtStart);
    EXPECT_FALSE(pass->endsBeyondSearch);
}

TEST(PassFinder, FindsPassesOfEveryLength)
{
    struct Case {
        const char* what;
        Bump bump;
        double minElevationDeg;
    };
    const Case cases[] = {
        {"a long high pass", {5000.0, 400.0, 100.0}, 0.0},
        {"an eight-second graze between two steps", {3015.0, 40.0, 20.3}, 0.0},
        {"a graze on a step", {3030.0, 40.0, 20.3}, 0.0},
        {"a two-second graze", {7007.0, 60.0, 20.01}, 0.0},
        {"above a minimum of 10 degrees", {7007.0, 300.0, 45.0}, 10.0},
        {"in the first step", {12.0, 20.0, 20.5}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BumpySky sky({c.bump});
        PassFinder finder(sky);
        std::optional<Pass> pass;
        ASSERT_EQ(finder.Next(kStart, AddSeconds(kStart, 86400.0), c.minElevationDeg, &pass), Sgp4Error::kNone);
        ExpectPassOf(pass, c.bump, c.minElevationDeg);
    }
}

TEST(PassFinder, APassUnderWayBeginsAtTheStart)
{
    const Bump bump{600.0, 900.0, 60.0};
    BumpySky sky({bump});
    PassFinder finder(sky);
    std::optional<Pass> pass;
    const UtcTime from = AddSeconds(kStart, 100.0);
    ASSERT_EQ(finder.Next(from, AddSeconds(kStart, 86400.0), 0.0, &pass), Sgp4Error::kNone);
    ASSERT_TRUE(pass.has_value());
    EXPECT_TRUE(pass->inProgressAtStart);
    EXPECT_EQ(pass->aos, from);
    EXPECT_NEAR(SecondsBetween(kStart, pass->tca), 600.0, 0.1);
    EXPECT_NEAR(SecondsBetween(kStart, pass->los), 600.0 + BumpySky::CrossingOffsetS(bump, 0.0), 0.02);

    // started past its top, the pass's top is its start
    ASSERT_EQ(finder.Next(AddSeconds(kStart, 700.0), AddSeconds(kStart, 86400.0), 0.0, &pass), Sgp4Error::kNone);
    ASSERT_TRUE(pass.has_value());
    EXPECT_EQ(pass->tca, AddSeconds(kStart, 700.0));
}

TEST(PassFinder, OnlyPassesThatBeginInTheWindowAndTheirWholeLength)
{
    const Bump early{2000.0, 300.0, 50.0};
    const Bump late{9000.0, 300.0, 50.0};
    BumpySky sky({early, late});
    PassFinder finder(sky);
    std::optional<Pass> pass;
    // a peak below the minimum is no pass
    ASSERT_EQ(finder.Next(kStart, AddSeconds(kStart, 5000.0), 35.0, &pass), Sgp4Error::kNone);
    EXPECT_FALSE(pass.has_value());
    // the window ends before the late pass's AOS
    ASSERT_EQ(finder.Next(AddSeconds(kStart, 3000.0), AddSeconds(kStart, 8000.0), 0.0, &pass), Sgp4Error::kNone);
    EXPECT_FALSE(pass.has_value());
    // a pass that begins before the window's end is followed to its LOS
    ASSERT_EQ(finder.Next(AddSeconds(kStart, 3000.0), AddSeconds(kStart, 8900.0), 0.0, &pass), Sgp4Error::kNone);
    ExpectPassOf(pass, late, 0.0);
    // a window ending before its start holds nothing
    ASSERT_EQ(finder.Next(kStart, AddSeconds(kStart, -1.0), 0.0, &pass), Sgp4Error::kNone);
    EXPECT_FALSE(pass.has_value());
}

TEST(PassFinder, ASatelliteThatNeverSets)
{
    BumpySky sky({{0.0, 1e9, 60.0}});
    PassFinder finder(sky);
    std::optional<Pass> pass;
    ASSERT_EQ(finder.Next(kStart, AddSeconds(kStart, 3600.0), 0.0, &pass), Sgp4Error::kNone);
    ASSERT_TRUE(pass.has_value());
    EXPECT_TRUE(pass->inProgressAtStart);
    EXPECT_TRUE(pass->endsBeyondSearch);
    EXPECT_EQ(pass->los, AddSeconds(kStart, 3600.0 + 86400.0));
}

TEST(PassFinder, APropagationErrorEndsTheSearch)
{
    BumpySky sky({{9000.0, 300.0, 50.0}});
    sky.decaysAtS = 4000.0;
    PassFinder finder(sky);
    std::optional<Pass> pass;
    EXPECT_EQ(finder.Next(kStart, AddSeconds(kStart, 86400.0), 0.0, &pass), Sgp4Error::kDecayed);
    EXPECT_FALSE(pass.has_value());
}

} // namespace
