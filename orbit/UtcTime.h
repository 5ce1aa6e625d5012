#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// UTC as the system clock counts it (no leap seconds), to the microsecond: exact
// differences, and std::chrono::system_clock::now() converts with time_point_cast.
namespace orbit {

using UtcTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

UtcTime UtcNow();

// Midnight of a calendar day plus seconds into it. No range check: see IsValidDate.
UtcTime UtcFromCalendar(int year, int month, int day, double secondsOfDay = 0.0);
bool IsValidDate(int year, int month, int day);

// "2026-12-15T10:21:33Z", fractional seconds optional ("10:21:33.25Z"); "+00:00"
// may stand for the Z. False for anything else, with what is wrong in *problem.
bool ParseIso8601(const std::string& text, UtcTime* time, std::string* problem = nullptr);
// "2026-12-15T10:21:33Z", rounded to fractionDigits (0 to 6) decimals of the second.
std::string FormatIso8601(UtcTime time, int fractionDigits = 0);

// The epoch of a two-line element set: a two-digit year (57 to 99 are 19xx, 00 to
// 56 are 20xx) and the day of that year, 1.0 being 1 January at 0 h.
int TleEpochYear(int twoDigitYear);
UtcTime UtcFromTleEpoch(int twoDigitYear, double dayOfYear);

// Days since J2000.0 (2000-01-01 12:00 UTC), taking UTC for UT1.
double DaysSinceJ2000(UtcTime time);

// Seconds from a to b (negative when b is earlier).
inline double SecondsBetween(UtcTime a, UtcTime b) { return (b - a).count() * 1e-6; }
// The time plus seconds, rounded to the microsecond.
UtcTime AddSeconds(UtcTime time, double seconds);

} // namespace orbit
