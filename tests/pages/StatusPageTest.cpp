/*
 * Checks the status pages and the date handling behind them. The satellite's date and time text is
 * read from bytes 36-55. Each field outside its range is replaced, and the result is normalised to
 * a real calendar time. It is then turned into an AMSAT day number using UTC only, even in a local
 * zone with daylight-saving time, and the current day comes from the fixed clock. The remaining
 * tests pin the orbit number, the state tables, the AGC curves, and the layout of the main and
 * event forms.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace pagetest;

namespace {

// Writes "YYYY-MM-DD  HH:MM:SS" (20 characters) at bytes 36-55, as the satellite does.
ByteValues DateDigits(const std::string& text)
{
    ByteValues bytes;
    // Needs at least 20 characters in text. Each character is stored as it is, so digit '0' is
    // byte 48.
    for (int i = 0; i < 20; ++i) bytes.push_back({36 + i, text[i]});
    return bytes;
}

// Reads the block's date without setting a clock, so only the block bytes decide the result.
CalendarDateTime BlockDateTimeOf(const ByteValues& bytes)
{
    uint8_t block[512] = {};
    for (const auto& [index, value] : bytes) block[index] = uint8_t(value);
    CPageFormatter formatter;
    formatter.SetBlock(block);
    return formatter.BlockDateTime();
}

std::string Text(const CalendarDateTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Switches the process to a time zone with daylight-saving time for one test.
class DaylightSavingZone {
public:
    DaylightSavingZone()
    {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        // A zone whose offset from UTC changes during the year. Reading the block's date as local
        // time would shift day boundaries here.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C library reread TZ. Without it, the change may not take effect.
        tzset();
    }
    ~DaylightSavingZone()
    {
        // Removes TZ if it was unset before, so later tests see the original zone.
        if (hadOld_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

} // namespace

TEST(BlockDateTime, ReadsDigitsReplacesOutOfRangeFieldsAndNormalises)
{
    struct Case {
        const char* digits;
        const char* expected;
    };
    // Each field is checked on its own: only out-of-range fields get the fallback values, as the
    // hour 12 kept in the fourth row shows. Years beyond 2038 are out of range while 2038 itself
    // is kept. In-range fields that name a day or time that does not exist, such as a 31st in a
    // 30-day month, hour 24 or second 60, carry into the next unit.
    const Case cases[] = {
        {"2001-06-16  14:36:45", "2001-06-16 14:36:45"},
        {"                    ", "2000-06-15 12:30:30"}, // spaces read as -16 in every digit
        {"1999-13-32  25:61:61", "2000-06-15 12:30:30"},
        {"2039-00-00  12:00:00", "2000-06-15 12:00:00"},
        {"2038-12-31  23:59:59", "2038-12-31 23:59:59"},
        {"2001-04-31  10:00:00", "2001-05-01 10:00:00"},
        {"2001-06-16  24:00:00", "2001-06-17 00:00:00"},
        {"2001-12-31  23:59:60", "2002-01-01 00:00:00"},
        {"2000-02-30  00:60:00", "2000-03-01 01:00:00"},
        {"2001-02-29  00:00:00", "2001-03-01 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(BlockDateTimeOf(DateDigits(c.digits))), c.expected) << c.digits;
}

TEST(AmsatDay, CountsWholeUtcDaysSince1978WhateverTheLocalZone)
{
    // Stays active for the whole test, so each page below is formatted under the daylight-saving
    // zone.
    DaylightSavingZone zone;
    struct Case {
        const char* digits;
        const char* expected;
    };
    const Case cases[] = {
        {"2001-06-16  14:36:45", "AMSAT Day = 8567 "},
        {"2001-06-16  00:30:00", "AMSAT Day = 8567 "}, // summer, before 01:00
        {"2001-06-15  23:59:59", "AMSAT Day = 8566 "},
        {"2000-01-01  00:00:00", "AMSAT Day = 8035 "},
    };
    // The 00:30 case would drop to the previous day if the digits were read as local time in a
    // zone ahead of UTC.
    for (const Case& c : cases)
        EXPECT_TRUE(Contains(FormatPage(&CPageFormatter::FormatMainStatus, DateDigits(c.digits)), c.expected))
            << c.digits;

    // A zero block has no valid date digits. The current-day line therefore comes from the fixed
    // clock of the support header, which falls on the same day as the first case.
    EXPECT_TRUE(Contains(FormatPage(&CPageFormatter::FormatMainStatus, {}), "\nCurrent AMSAT Day = 8567\n"));
}

TEST(AmsatDay, CalendarConversionAgreesWithTheCLibrary)
{
    // Every day from 1900 to 2100 at a changing time of day.
    for (int64_t seconds = -2208988800LL; seconds < 4102444800LL; seconds += 86400 + 3601) {
        // The step of 86400 + 3601 seconds moves one day plus 1 h 0 min 1 s each time, so the time
        // of day keeps changing. The range needs a 64-bit time_t and a gmtime_r that accepts
        // negative times.
        const time_t t = time_t(seconds);
        std::tm utc{};
        gmtime_r(&t, &utc);
        const CalendarDateTime when = CalendarFromUtcSeconds(seconds);
        ASSERT_EQ(when.year, utc.tm_year + 1900) << seconds;
        ASSERT_EQ(when.month, utc.tm_mon + 1) << seconds;
        ASSERT_EQ(when.day, utc.tm_mday) << seconds;
        // Compared as seconds of the day, so one failure shows the whole time at once.
        ASSERT_EQ(when.hour * 3600 + when.minute * 60 + when.second, utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec);
        // Converting back must give the same second, so the two conversions are exact inverses
        // over the whole range.
        ASSERT_EQ(UtcSecondsFromCalendar(when), seconds);
    }
}

TEST(StatusPage, OrbitMaAndSoftErrors)
{
    const std::string page =
        FormatPage(&CPageFormatter::FormatMainStatus, {{422, 0x34}, {423, 0x12}, {421, 7}, {473, 0xE2}});
    // Byte 422 is the low byte: 0x12 * 256 + 0x34 = 4660.
    EXPECT_TRUE(Contains(page, "   Orbit# = 4660   MA =   7\n"));
    EXPECT_TRUE(Contains(page, "Soft Errors:7            Solar Array Plug: Armed    \n"));

    const std::string other = FormatPage(&CPageFormatter::FormatMainStatus, {{422, 0xFF}, {423, 0xFF}, {473, 0x1D}});
    // 0xFFFF reads as -1, so the orbit number is a signed 16-bit value.
    EXPECT_TRUE(Contains(other, "   Orbit# = -1     MA =   0\n"));
    EXPECT_TRUE(Contains(other, "Soft Errors:0            Solar Array Plug: Safe     \n"));
}

TEST(StatusPage, StateTablesPickTheirTexts)
{
    ExpectPagesContain(
        &CPageFormatter::FormatMainStatus,
        {
            {{}, "21MHz: OFF       24MHz: OFF       V: Off          U: On HiGain\n"},
            {{{458, 0x07}, {393, 0x03}}, "21MHz: ON        24MHz: ON        V: On Omni      U: Off      \n"},
            {{{458, 0x04}}, "V: On HiGain    U: Off      \n"},
            {{}, "GB: ON       GB FSK: OFF      DPSK: ON       EB: OFF      \nGB PSK Source: Carrier  \n"},
            {{{404, 0x2F}}, "GB: OFF      GB FSK: ON       DPSK: OFF      EB: ON       \nGB PSK Source: EB Source\n"},
            {{}, "L1:  Omni+Hi     L2: OFF          S1: OFF      \n"},
            {{{393, 0x0C}}, "L1:     -        L2:"},
            {{{464, 0x0F}, {465, 0xA0}}, "Leila: #A00F\n"},
            {{{456, 0x04}, {457, 0x06}, {393, 0x01}}, "U:     -     V:     -     S1: OFF       S2: OFF      \n"},
            {{{456, 0x60}, {457, 0x20}}, "X: TWTA On   K: On       \n"},
            {{{416, 0x02}, {493, 0x5C}}, "Magnet System: On        Emerg. Flags:#5C\n"},
            {{{392, 0xFE}, {457, 0x01}},
             "Rudak: ON          GPS: ON         RFexp: ON       Camera A: ON       \n"
             "Camera B: ON       Cedex: ON       CedexCtrl: ON       IHU-2: ON       "},
        });
}

TEST(StatusPage, AgcReadingsUseTheirCurves)
{
    const std::string page = FormatPage(&CPageFormatter::FormatMainStatus,
                                        {{286, 100}, {287, 100}, {288, 100}, {278, 100}, {285, 100}, {283, 100}});
    // Every byte is 100, yet each receiver shows a different dB value, one per curve.
    EXPECT_TRUE(Contains(page, "V-Rx: 10.60dB       U-Rx: 13.80dB      L1-Rx: 5.00 dB     \n"));
    EXPECT_TRUE(Contains(page, "L2-Rx: 4.80 dB       S1-Rx: 88.00dB    S2/C-Rx: 196.00dB     \n"));
}

TEST(StatusPage, MainAndEventFormsDifferOnlyInTheirBanner)
{
    const ByteValues bytes = {{0, 'A'}, {1, 'B'}, {64, 'C'}, {255, 'D'}};
    const std::string main = FormatPage(&CPageFormatter::FormatMainStatus, bytes);
    const std::string event = FormatPage(&CPageFormatter::FormatEventStatus, bytes);
    const std::string mainBanner = "+=+=+=+=+=+=+=+=+=+=  M A I N    S T A T U S  +=+=+=+=+=+=+=+=+=\n\n";
    const std::string eventBanner = "+=+=+=+=+=+=+=+=+=+  E V E N T    S T A T U S  +=+=+=+=+=+=+=+=+\n";
    ASSERT_EQ(main.substr(0, mainBanner.size()), mainBanner);
    ASSERT_EQ(event.substr(0, eventBanner.size()), eventBanner);
    // After their banners the two forms are identical, byte for byte.
    EXPECT_EQ(main.substr(mainBanner.size()), event.substr(eventBanner.size()));

    // The free text is four lines of 64 bytes plus a newline each: block bytes 0-255.
    const std::string text = main.substr(mainBanner.size(), 4 * 65);
    EXPECT_EQ(text.substr(0, 2), "AB");
    // Byte 63 is zero and stays in the text as a NUL. The newline and byte 64 follow it.
    EXPECT_EQ(text.substr(63, 3), std::string("\0\nC", 3));
    EXPECT_EQ(text.substr(4 * 65 - 2), "D\n");
    // The AMSAT day line comes right after the text, preceded by an empty line.
    EXPECT_EQ(main.substr(mainBanner.size() + 4 * 65, 13), "\nAMSAT Day = ");
    EXPECT_EQ(main.back(), ' '); // ends after the IHU-2 state, no newline

    const std::string badMain = "+=+=+Bad CRC+=+=+=+=  M A I N    S T A T U S  +=+=+=+Bad CRC+=+=\n\n";
    // The event banner has no blank line after it: byte 0 ('A') follows the single newline
    // directly.
    const std::string badEvent = "+=+=+Bad CRC+=+=+=+  E V E N T    S T A T U S  +=+=+Bad CRC+=+=+\nA";
    EXPECT_EQ(FormatPage(&CPageFormatter::FormatMainStatus, bytes, false).substr(0, badMain.size()), badMain);
    EXPECT_EQ(FormatPage(&CPageFormatter::FormatEventStatus, bytes, false).substr(0, badEvent.size()), badEvent);
}
