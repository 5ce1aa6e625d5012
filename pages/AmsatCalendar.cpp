/*
 * Converts between UTC calendar fields and seconds since 1970-01-01 using integer day counts only,
 * so no time zone or C library clock is involved. UtcSecondsFromCalendar and
 * CalendarFromUtcSeconds are inverses built on the same eras that start on 1 March. AmsatDay
 * measures a date against 1978-01-01 by subtracting the two second counts.
 */
#include "AmsatCalendar.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given proleptic Gregorian date, counted in 400-year eras
// that start on 1 March so the leap day falls at the end of each year.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // One era holds 146097 days, and 719468 shifts the count so that 1970-01-01 is day 0. Tracing
    // it gives year 1969, era 4 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Rounds toward minus infinity, so FloorDiv(-1, 86400) is -1. One second before the epoch
// therefore maps to 1969-12-31 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

int64_t UtcSecondsFromCalendar(const CalendarDateTime& when)
{
    // Only the month picks the shift, so the day can run past the month's end; 31 April lands on 1
    // May.
    const int64_t days = DaysFromCivil(when.year, when.month, 1) + when.day - 1;
    return days * kSecondsPerDay + int64_t(when.hour) * 3600 + int64_t(when.minute) * 60 + when.second;
}

CalendarDateTime CalendarFromUtcSeconds(int64_t seconds)
{
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t secondOfDay = seconds - days * kSecondsPerDay;

    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153; // 0 = March
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);

    CalendarDateTime when;
    when.year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    when.month = month;
    when.day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    when.hour = int(secondOfDay / 3600);
    when.minute = int(secondOfDay / 60 % 60);
    when.second = int(secondOfDay % 60);
    return when;
}

int AmsatDay(const CalendarDateTime& when)
{
    CalendarDateTime reference;
    reference.year = 1978;
    const int64_t difference = UtcSecondsFromCalendar(when) - UtcSecondsFromCalendar(reference);
    // Truncation maps 1977-12-31 12:00 (-43200 s) to day 0 rather than -1.
    return int(difference / kSecondsPerDay); // C++ division truncates toward zero
}
