#pragma once

#include "AmsatCalendar.h"

#include <array>
#include <cstdint>
#include <string>

// Turns a telemetry block into the text of each page: raw dump, mailbox, status,
// navigation, temperatures, power and IF matrix. Pure standard C++.
// The page families live in their own files: PageFormatter.cpp (shared parts, raw dump,
// mailbox), StatusPage.cpp, NavigationPage.cpp, IfMatrixPage.cpp, and PageMeasurements.cpp,
// which prints the temperature and power pages from their list of measurements.
class CPageFormatter {
public:
    static constexpr int kBlockDataBytes = 512;
    static constexpr int kIfMatrixRows = 14;
    static constexpr int kIfMatrixColumns = 7;
    static constexpr int kIfMatrixDrawingChars = 35;

    // State texts are always 10 characters, the leading space included.
    using TwoStates = std::array<const char*, 2>;
    using FourStates = std::array<const char*, 4>;
    static constexpr TwoStates kOffOn = {" OFF      ", " ON       "};

    // Seconds since 1970-01-01 00:00:00 UTC.
    using UtcClock = int64_t (*)();

    CPageFormatter() = default;
    virtual ~CPageFormatter() = default;

    // Takes bytes 0-511 of the working block (bad-CRC marker included).
    void SetBlock(const uint8_t* block);

    void FormatRawDump(std::string& page, bool good);
    void FormatMailbox(std::string& page, bool good);

    void FormatMainStatus(std::string& page, bool good);
    void FormatEventStatus(std::string& page, bool good);
    void FormatStatusBody(std::string& page);

    void FormatNavigation(std::string& page, bool good);
    void FormatTemperatures(std::string& page, bool good);
    void FormatPower(std::string& page, bool good);

    void FormatIfMatrix(std::string& page, bool good);
    // Fills the connection sets and drawing rows from bytes 498-511.
    void BuildIfMatrix();

    // The date and time written in digits in bytes 36-55, out-of-range fields replaced
    // by mid values, then normalised as a calendar date.
    CalendarDateTime BlockDateTime() const;
    // Whether bytes 36-55 hold digits whose every field is in range, so that
    // BlockDateTime is the block's own date and time rather than a stand-in.
    bool BlockDateIsWritten() const;
    // The orbit number (bytes 422-423, low byte first, signed) and the MA reading (byte 421).
    int OrbitNumber() const;
    int MaReading() const { return Byte(421); }
    // Today's AMSAT day from the clock (the system clock unless replaced).
    int CurrentAmsatDay() const;
    void SetUtcClock(UtcClock clock) { clock_ = clock; }

    // The second text when byte n has any bit of the mask, else the first.
    const char* BitText(int byteIndex, uint8_t mask, const TwoStates& texts) const;
    // Index = 1 for a bit of the first mask in the first byte + 2 for the second.
    const char* TwoBitText(int firstByte, uint8_t firstMask, int secondByte, uint8_t secondMask,
                           const FourStates& texts) const;

    // Appends printf-formatted text; a piece is at most one line of a page.
    static void AppendFormat(std::string& page, const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    static int64_t SystemUtcSeconds();

    int Byte(int index) const { return block_[index]; }
    bool HasBits(int index, uint8_t mask) const { return (block_[index] & mask) != 0; }
    // Bytes [first, first + count) as characters, a newline after every 64th.
    void AppendTextLines(std::string& page, int first, int count) const;

    uint8_t block_[kBlockDataBytes] = {};
    int ifConnections_[kIfMatrixRows] = {};
    char ifRows_[kIfMatrixRows][38] = {};
    UtcClock clock_ = &SystemUtcSeconds;
};
