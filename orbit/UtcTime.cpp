/*
 * Keeps UTC as a count of microseconds since 1970 in a system_clock time point. It builds those
 * counts from calendar dates, ISO 8601 text and TLE epochs using integer day arithmetic, and turns
 * them back into text. DaysFromCivil and CivilFromDays convert between dates and day counts, and
 * FloorDiv splits a count into whole days and time of day, also before 1970. ParseIso8601 checks
 * the shape of the text first and the ranges after it, reporting each problem through Fail.
 */
#include "UtcTime.h"

#include <cmath>
#include <cstdio>

namespace orbit {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil), and back.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // The year is taken to begin in March, so that the leap day falls at its end. For 1970-01-01
    // this gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468
    // = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day)
{
    // Shifts the count to start on 0000-03-01; mp counts months from March (0 to 11), so January
    // and February get their year back through m <= 2.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
    *month = m;
    *day = d;
}

// Integer division in C++ truncates toward zero; this one rounds down instead. FloorDiv(-1,
// kMicrosPerDay) is -1, so one microsecond before 1970 falls on 1969-12-31, nearly a day into it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 would index outside kDays; IsValidDate tests the month first, and &&
    // skips this call when the test fails.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly count digits at text[*at]; false when they are not all digits.
bool ReadDigits(const std::string& text, size_t* at, int count, int* value)
{
    // The length is checked before any digit is read; *at and *value change only on success.
    if (*at + count > text.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[*at + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *at += count;
    *value = v;
    return true;
}

bool Expect(const std::string& text, size_t* at, char wanted)
{
    if (*at >= text.size() || text[*at] != wanted) return false;
    ++*at;
    return true;
}

bool Fail(std::string* problem, const std::string& text)
{
    // problem may be null when the caller wants no message.
    if (problem) *problem = text;
    return false;
}

} // namespace

UtcTime UtcNow() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

bool IsValidDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

UtcTime UtcFromCalendar(int year, int month, int day, double secondsOfDay)
{
    const int64_t days = DaysFromCivil(year, month, day);
    // There is no range check, so seconds beyond a day, or below zero, carry into other days.
    const auto micros = days * kMicrosPerDay + static_cast<int64_t>(std::llround(secondsOfDay * 1e6));
    return UtcTime(std::chrono::microseconds(micros));
}

bool ParseIso8601(const std::string& text, UtcTime* time, std::string* problem)
{
    const std::string form = "'" + text + "' is not a UTC time like 2026-12-15T10:21:33Z";
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each field has a fixed width, so "2026-1-5" fails here; the ranges are checked only after
    // the zone.
    if (!ReadDigits(text, &at, 4, &year) || !Expect(text, &at, '-') || !ReadDigits(text, &at, 2, &month) ||
        !Expect(text, &at, '-') || !ReadDigits(text, &at, 2, &day) || !Expect(text, &at, 'T') ||
        !ReadDigits(text, &at, 2, &hour) || !Expect(text, &at, ':') || !ReadDigits(text, &at, 2, &minute) ||
        !Expect(text, &at, ':') || !ReadDigits(text, &at, 2, &second)) {
        return Fail(problem, form);
    }
    int64_t fractionMicros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t first = at;
        // The first decimal digit is worth 1e5 µs, so ".25" gives 250000. Digits past the sixth
        // add smaller amounts that llround absorbs, and a '.' with no digit after it fails.
        double scale = 1e5;
        double micros = 0.0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            micros += (text[at] - '0') * scale;
            scale /= 10.0;
            ++at;
        }
        if (at == first) return Fail(problem, form);
        fractionMicros = std::llround(micros);
    }
    // The rest of the text must be exactly "Z" or "+00:00"; any trailing text fails.
    const std::string zone = text.substr(at);
    if (zone != "Z" && zone != "+00:00") {
        return Fail(problem, zone.empty() ? "'" + text + "' has no time zone: end it with Z for UTC" : form);
    }
    if (!IsValidDate(year, month, day)) return Fail(problem, "'" + text + "' is no date of the calendar");
    // Second 60 is refused, since the count has no leap seconds.
    if (hour > 23 || minute > 59 || second > 59) return Fail(problem, "'" + text + "' is no time of day");
    const int64_t micros = DaysFromCivil(year, month, day) * kMicrosPerDay +
                           ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + fractionMicros;
    *time = UtcTime(std::chrono::microseconds(micros));
    return true;
}

std::string FormatIso8601(UtcTime time, int fractionDigits)
{
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 6) fractionDigits = 6;
    int64_t unit = 1;
    // unit is the step of the last digit shown, in µs: 10000 for 2 digits.
    for (int i = fractionDigits; i < 6; ++i) unit *= 10;
    // round half up to the last digit shown
    const int64_t micros = FloorDiv(time.time_since_epoch().count() + unit / 2, unit) * unit;
    const int64_t days = FloorDiv(micros, kMicrosPerDay);
    const int64_t ofDay = micros - days * kMicrosPerDay;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    const int64_t seconds = ofDay / kMicrosPerSecond;
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                          static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                          static_cast<int>(seconds % 60));
    if (fractionDigits > 0) {
        // The fraction is a count of units, zero-padded to fractionDigits: 250000 / 10000 gives
        // ".25".
        const int64_t fraction = (ofDay % kMicrosPerSecond) / unit;
        n += std::snprintf(text + n, sizeof text - n, ".%0*lld", fractionDigits, static_cast<long long>(fraction));
    }
    std::snprintf(text + n, sizeof text - n, "Z");
    return text;
}

// Years 00 to 56 fall in 2000 to 2056, and 57 to 99 in 1957 to 1999.
int TleEpochYear(int twoDigitYear) { return twoDigitYear < 57 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

UtcTime UtcFromTleEpoch(int twoDigitYear, double dayOfYear)
{
    // Days past 1 January become seconds after its midnight: day 32.5 is 1 February at 12 h.
    return UtcFromCalendar(TleEpochYear(twoDigitYear), 1, 1, (dayOfYear - 1.0) * 86400.0);
}

double DaysSinceJ2000(UtcTime time)
{
    // J2000.0 is at noon, hence the added half day.
    constexpr int64_t kJ2000Micros = DaysFromCivil(2000, 1, 1) * kMicrosPerDay + kMicrosPerDay / 2;
    return static_cast<double>(time.time_since_epoch().count() - kJ2000Micros) / static_cast<double>(kMicrosPerDay);
}

UtcTime AddSeconds(UtcTime time, double seconds)
{
    // Rounds to the nearest microsecond.
    return time + std::chrono::microseconds(std::llround(seconds * 1e6));
}

} // namespace orbit
