// UTC times: ISO 8601 in and out, TLE epochs, days from J2000.
#include "UtcTime.h"

#include <gtest/gtest.h>

using namespace orbit;

namespace {

// Each text is parsed, then written back with the given count of fraction digits. Rounding to that
// count carries into seconds, days and years: 23:59:59.6 at zero digits becomes the next year's
// midnight. An offset of +00:00 is written back as Z, and times before 1970 round the same way.
TEST(UtcTime, Iso8601RoundTrips)
{
    struct Case {
        const char* text;
        int digits;
        const char* formatted;
    };
    const Case cases[] = {
        {"2026-12-15T10:21:33Z", 0, "2026-12-15T10:21:33Z"},
        {"2026-12-15T10:21:33.25Z", 3, "2026-12-15T10:21:33.250Z"},
        {"2026-12-15T10:21:33.25Z", 0, "2026-12-15T10:21:33Z"},
        {"2026-12-15T10:21:33.5Z", 0, "2026-12-15T10:21:34Z"},
        {"2026-12-31T23:59:59.6Z", 0, "2027-01-01T00:00:00Z"},
        {"2026-12-15T10:21:33.1234567Z", 6, "2026-12-15T10:21:33.123457Z"},
        {"2026-12-15T10:21:33.9999996Z", 6, "2026-12-15T10:21:34.000000Z"},
        {"2026-12-15T10:21:33+00:00", 0, "2026-12-15T10:21:33Z"},
        {"2024-02-29T00:00:00Z", 0, "2024-02-29T00:00:00Z"},
        {"2000-02-29T12:00:00Z", 0, "2000-02-29T12:00:00Z"},
        {"1957-10-04T19:28:34.5Z", 1, "1957-10-04T19:28:34.5Z"},
        {"1969-12-31T23:59:59.75Z", 0, "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UtcTime time;
        std::string problem;
        ASSERT_TRUE(ParseIso8601(c.text, &time, &problem)) << problem;
        EXPECT_EQ(FormatIso8601(time, c.digits), c.formatted);
    }
    UtcTime time;
    // 1.5 s after the Unix epoch counts 1500000 ticks, so the clock counts microseconds.
    ASSERT_TRUE(ParseIso8601("1970-01-01T00:00:01.5Z", &time));
    EXPECT_EQ(time.time_since_epoch().count(), 1500000);
}

// Each refusal's message must contain its fragment. A missing zone has its own message, and the
// calendar check keeps the leap-year rules: 2026 and 2100 have no 29 February, while 2000 and 2024
// are accepted above. A leap second, 23:59:60, is refused.
TEST(UtcTime, Iso8601Refusals)
{
    struct Case {
        const char* text;
        const char* told;
    };
    const Case cases[] = {
        {"2026-12-15T10:21:33", "no time zone: end it with Z"},  {"2026-12-15 10:21:33Z", "is not a UTC time like"},
        {"2026-12-15T10:21:33+01:00", "is not a UTC time like"}, {"2026-12-15T10:21:33.Z", "is not a UTC time like"},
        {"2026-12-15T10:21Z", "is not a UTC time like"},         {"26-12-15T10:21:33Z", "is not a UTC time like"},
        {"2026-12-15T10:21:33Zjunk", "is not a UTC time like"},  {"", "is not a UTC time like"},
        {"2026-02-29T00:00:00Z", "is no date of the calendar"},  {"2100-02-29T00:00:00Z", "is no date of the calendar"},
        {"2026-13-01T00:00:00Z", "is no date of the calendar"},  {"2026-04-31T00:00:00Z", "is no date of the calendar"},
        {"2026-12-15T24:00:00Z", "is no time of day"},           {"2026-12-15T23:60:00Z", "is no time of day"},
        {"2026-12-31T23:59:60Z", "is no time of day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UtcTime time;
        std::string problem;
        EXPECT_FALSE(ParseIso8601(c.text, &time, &problem));
        EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
    }
}

// Two-digit years 57 to 99 fall in the 1900s and 0 to 56 in the 2000s. Day 1.0 is 1 January at
// midnight, so 365.5 in 1999 is 31 December at noon. Day 366.82 in 2019, a 365-day year, is
// carried into 2020 rather than refused.
TEST(UtcTime, TleEpochs)
{
    struct Case {
        int twoDigitYear;
        double day;
        int year;
        const char* utc;
    };
    const Case cases[] = {
        {57, 1.0, 1957, "1957-01-01T00:00:00.000000Z"},          {99, 365.5, 1999, "1999-12-31T12:00:00.000000Z"},
        {0, 179.78495062, 2000, "2000-06-27T18:50:19.733568Z"},  {56, 366.25, 2056, "2056-12-31T06:00:00.000000Z"},
        {19, 366.82137887, 2019, "2020-01-01T19:42:47.134368Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TleEpochYear(c.twoDigitYear), c.year);
        EXPECT_EQ(FormatIso8601(UtcFromTleEpoch(c.twoDigitYear, c.day), 6), c.utc);
    }
}

// Days count from 2000-01-01 12:00, so midnight of 2 January is 0.5. The fourth argument is
// seconds of the day, with midnight when it is left out.
TEST(UtcTime, DaysSinceJ2000AndArithmetic)
{
    EXPECT_EQ(DaysSinceJ2000(UtcFromCalendar(2000, 1, 1, 43200.0)), 0.0);
    EXPECT_EQ(DaysSinceJ2000(UtcFromCalendar(2000, 1, 2)), 0.5);
    EXPECT_EQ(DaysSinceJ2000(UtcFromCalendar(1999, 12, 31, 43200.0)), -1.0);
    EXPECT_NEAR(DaysSinceJ2000(UtcFromCalendar(2026, 12, 15, 37293.0)), 9844.9316319444, 1e-9);
    const UtcTime t = UtcFromCalendar(2026, 12, 15);
    // SecondsBetween gives the second time minus the first, so a negative AddSeconds comes back
    // negative.
    EXPECT_EQ(SecondsBetween(t, AddSeconds(t, -90.25)), -90.25);
    // The sum falls 0.4 µs short of midnight, and at six digits it is written as the next day.
    EXPECT_EQ(FormatIso8601(AddSeconds(t, 86399.9999996), 6), "2026-12-16T00:00:00.000000Z");
}

} // namespace
