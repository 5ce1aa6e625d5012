// The ISS over two stations, against a second reading: python3-sgp4's propagator
// with a topocentric conversion of its own (sgp4_reference.py), whose range rate is
// the range's own change rather than a transformed velocity.
#include "OrbitTestSupport.h"
#include "SatelliteTracker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace orbit;
using namespace orbittest;

namespace {

// The script reads this path while the tracker loads the same file through FixtureSet, so both
// readings start from one element set.
const std::string kIssFile = kFixtures + "/iss.tle";
const UtcTime kStart = UtcFromCalendar(2020, 1, 2);
constexpr double kDownlinkHz = 145.8e6;

struct Site {
    const char* name;
    GroundStation station;
};

// north-west and south-east of the prime meridian and the equator
const Site kSites[] = {
    {"Reading", {51.4543, -0.9781, 61.0}},
    {"Sydney", {-33.8688, 151.2093, 58.0}},
};

// Three blank-separated fields in the order the script takes them, degrees to six decimals and
// metres to three: Reading gives "51.454300 -0.978100 61.000".
std::string StationArguments(const GroundStation& s)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.6f %.6f %.3f", s.latitudeDeg, s.longitudeDeg, s.heightM);
    return text;
}

// Treats the clock's count as microseconds, the unit FromUnixSeconds builds from, so a time sent
// to the script and read back comes out unchanged.
std::string UnixSeconds(UtcTime t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", t.time_since_epoch().count() * 1e-6);
    return text;
}

UtcTime FromUnixSeconds(const std::string& text)
{
    // llround rounds to the nearest microsecond instead of truncating, so text that scales to
    // 2999999.9999 in floating point still gives 3000000, not one short.
    return UtcTime(std::chrono::microseconds(std::llround(std::stod(text) * 1e6)));
}

class IndependentReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // When the package or interpreter is missing, skipping in SetUp keeps the test body from
        // running at all.
        if (!ReferenceAvailable(&why)) GTEST_SKIP() << why;
    }

    std::string Reference(const std::string& arguments)
    {
        std::string output;
        // EXPECT rather than ASSERT: a failed run is reported with its output, the output is still
        // returned, and the callers then check the rows they get.
        EXPECT_EQ(testsupport::RunCommand(kPython + " " + kReferenceScript + " " + arguments, &output), 0) << output;
        return output;
    }
};

TEST_F(IndependentReading, LookAnglesRangeRateAndDoppler)
{
    for (const Site& site : kSites) {
        SCOPED_TRACE(site.name);
        SatelliteTracker tracker;
        ASSERT_EQ(tracker.Init(FixtureSet("iss.tle"), site.station, kDownlinkHz), Sgp4Error::kNone);
        // Rows begin with the word "look"; the columns read below are 1 time, 2 azimuth, 3
        // elevation, 4 range, 5 range rate and 6 Doppler shift.
        const auto rows = RowsOf(Reference("look " + kIssFile + " " + StationArguments(site.station) + " " +
                                           UnixSeconds(kStart) + " 1440 97 " + std::to_string(kDownlinkHz)),
                                 "look");
        // Guards against a reference that printed few rows, which would let the loop below pass on
        // almost nothing.
        ASSERT_GT(rows.size(), 800u);
        int above = 0;
        for (const auto& row : rows) {
            // Each look is taken at the reference's own time, so both readings are of the same
            // instant.
            const UtcTime at = FromUnixSeconds(row[1]);
            Observation look;
            ASSERT_EQ(tracker.Look(at, &look), Sgp4Error::kNone);
            SCOPED_TRACE(FormatIso8601(at));
            const double elevation = std::stod(row[3]);
            EXPECT_NEAR(look.elevationDeg, elevation, 1e-6);
            double azimuthDifference = std::fabs(look.azimuthDeg - std::stod(row[2]));
            // Azimuth wraps at 360: 359.9999999 against 0.0000001 differ by 359.9999998 raw but by
            // 0.0000002 the short way round.
            azimuthDifference = std::min(azimuthDifference, 360.0 - azimuthDifference);
            EXPECT_LT(azimuthDifference, 1e-6);
            EXPECT_NEAR(look.rangeKm, std::stod(row[4]), 1e-6);
            // SGP4's velocity is not quite the rate of its own positions: they part by up
            // to 2 cm/s for the ISS, a hundredth of a hertz at 145.8 MHz
            EXPECT_NEAR(look.rangeRateKmPerS, std::stod(row[5]), 3e-5);
            // The 3e-5 km/s range-rate bound is about 0.0146 Hz at this frequency (145.8e6 × 3e-5
            // / 299792.458), inside this 0.02 Hz bound.
            EXPECT_NEAR(look.dopplerHz, std::stod(row[6]), 0.02);
            if (elevation > 0.0) ++above;
        }
        EXPECT_GT(above, 5); // some of the times see it up
    }
}

TEST_F(IndependentReading, PassesOverTwoDays)
{
    for (const double minElevationDeg : {0.0, 10.0}) {
        for (const Site& site : kSites) {
            SCOPED_TRACE(std::string(site.name) + " above " + std::to_string(minElevationDeg));
            SatelliteTracker tracker;
            ASSERT_EQ(tracker.Init(FixtureSet("iss.tle"), site.station, kDownlinkHz), Sgp4Error::kNone);
            std::vector<Pass> passes;
            // Two days from kStart, for each minimum elevation and site; the script is asked for
            // the same two days and minimum.
            ASSERT_EQ(tracker.Passes(kStart, AddSeconds(kStart, 2 * 86400.0), minElevationDeg, &passes),
                      Sgp4Error::kNone);
            // Pass rows give 1 AOS, 2 TCA and 3 LOS as Unix seconds, and 4 the highest elevation.
            const auto expected = RowsOf(Reference("passes " + kIssFile + " " + StationArguments(site.station) + " " +
                                                   UnixSeconds(kStart) + " 2 " + std::to_string(minElevationDeg)),
                                         "pass");
            // The counts are asserted equal before expected[i] is indexed, so a missed or extra
            // pass stops the test instead of reading past the rows.
            ASSERT_EQ(passes.size(), expected.size());
            EXPECT_GE(passes.size(), 3u);
            for (size_t i = 0; i < passes.size(); ++i) {
                SCOPED_TRACE("pass at " + FormatIso8601(passes[i].aos));
                EXPECT_LT(std::fabs(SecondsBetween(FromUnixSeconds(expected[i][1]), passes[i].aos)), 1.0);
                EXPECT_LT(std::fabs(SecondsBetween(FromUnixSeconds(expected[i][2]), passes[i].tca)), 1.0);
                EXPECT_LT(std::fabs(SecondsBetween(FromUnixSeconds(expected[i][3]), passes[i].los)), 1.0);
                EXPECT_NEAR(passes[i].maxElevationDeg, std::stod(expected[i][4]), 0.01);
                // This holds only while the satellite is below each minimum at kStart for both
                // sites, since a pass under way at the start would be flagged.
                EXPECT_FALSE(passes[i].inProgressAtStart);
            }
        }
    }
}

TEST_F(IndependentReading, APassUnderWayAtTheStart)
{
    const GroundStation& station = kSites[0].station;
    const auto expected = RowsOf(
        Reference("passes " + kIssFile + " " + StationArguments(station) + " " + UnixSeconds(kStart) + " 1 0"), "pass");
    ASSERT_FALSE(expected.empty());
    // begin the search half-way between the first pass's AOS and its top
    const UtcTime aos = FromUnixSeconds(expected[0][1]);
    // The start is half the AOS-to-TCA span past AOS: an AOS of 10:00:00 and a TCA of 10:04:00
    // start the search at 10:02:00, before the top, so TCA and LOS still match the reference.
    const UtcTime from = aos + (FromUnixSeconds(expected[0][2]) - aos) / 2;
    SatelliteTracker tracker;
    ASSERT_EQ(tracker.Init(FixtureSet("iss.tle"), station, kDownlinkHz), Sgp4Error::kNone);
    std::optional<Pass> pass;
    ASSERT_EQ(tracker.NextPass(from, AddSeconds(from, 86400.0), 0.0, &pass), Sgp4Error::kNone);
    ASSERT_TRUE(pass.has_value());
    EXPECT_TRUE(pass->inProgressAtStart);
    // A pass under way takes the search start as its AOS, not its real rise, so AOS is compared
    // exactly and only TCA and LOS against the reference.
    EXPECT_EQ(pass->aos, from);
    EXPECT_LT(std::fabs(SecondsBetween(FromUnixSeconds(expected[0][2]), pass->tca)), 1.0);
    EXPECT_LT(std::fabs(SecondsBetween(FromUnixSeconds(expected[0][3]), pass->los)), 1.0);
}

} // namespace
