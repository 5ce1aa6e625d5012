#pragma once

#include <cstdint>

// Calendar arithmetic for the day numbers of the status page. Everything is UTC:
// the day count must not jump with a daylight-saving change of the machine.
struct CalendarDateTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // may run past the month's end before normalising
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC; fields past their range carry over
// (hour 24 is the next day, 31 April is 1 May). The month must be 1..12.
int64_t UtcSecondsFromCalendar(const CalendarDateTime& when);

// The calendar fields of a count of seconds since 1970-01-01 00:00:00 UTC.
CalendarDateTime CalendarFromUtcSeconds(int64_t seconds);

// Whole days since 1978-01-01 00:00:00, truncated toward zero.
int AmsatDay(const CalendarDateTime& when);
