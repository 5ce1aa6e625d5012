/*
 * Checks the page forms that do not decode readings. The raw dump shows the 512 bytes as
 * hexadecimal, 16 per line under a header. The mailbox shows them as 8 lines of 64 raw characters.
 * BitText and TwoBitText pick a state text from masked bits. Pages are split into lines at '\n'
 * with Lines, and bytes are counted with CountOf.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

const std::string kRawHeader = "adr-  0   1   2   3   4   5   6   7     8   9   A   B   C   D   E   F";

// Splits at each '\n'. The piece after the last newline is always added, so a page ending in '\n'
// gives a final empty line.
std::vector<std::string> Lines(const std::string& page)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(page.substr(start, end - start));
    lines.push_back(page.substr(start));
    return lines;
}

} // namespace

TEST(RawDump, GoodBlockShowsSixteenBytesPerLineInBrackets)
{
    const std::string page = FormatPage(&CPageFormatter::FormatRawDump,
                                        {{0, 'A'}, {1, 0x05}, {8, 0xAB}, {16, 0x10}, {0x1F0, 0x7F}, {511, 0xFF}});
    const std::vector<std::string> lines = Lines(page);
    // One header line plus 512 / 16 = 32 byte lines.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], kRawHeader);
    EXPECT_EQ(lines[1], "000-[41][05][00][00][00][00][00][00]  [AB][00][00][00][00][00][00][00]");
    EXPECT_EQ(lines[2].substr(0, 8), "010-[10]");
    // 0x1F0 = 496 begins the 32nd byte row, and byte 511 is its last cell.
    EXPECT_EQ(lines[32], "1F0-[7F][00][00][00][00][00][00][00]  [00][00][00][00][00][00][00][FF]");
}

TEST(RawDump, BadBlockReplacesEveryOpeningBracketAndKeepsTheMarker)
{
    const std::string page = FormatPage(&CPageFormatter::FormatRawDump, {{0, 0xC1}, {9, 0x3C}}, false);
    const std::vector<std::string> lines = Lines(page);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], kRawHeader);
    EXPECT_EQ(lines[1], "000-?C1]?00]?00]?00]?00]?00]?00]?00]  ?00]?3C]?00]?00]?00]?00]?00]?00]");
    // Every '[' is replaced with '?', and a '?' appears only in the bracket cells. That gives one
    // for each of the 512 bytes.
    EXPECT_EQ(CountOf(page, "["), 0);
    EXPECT_EQ(CountOf(page, "?"), 512);
}

TEST(Mailbox, GoodBlockIsEightLinesOfSixtyFourCharacters)
{
    ByteValues spaces;
    for (int i = 1; i < 512; ++i) spaces.push_back({i, ' '});
    spaces.push_back({0, 'K'});
    // Sets bytes 1-511 to spaces so each line is plain. Byte 0 alone marks where the page begins.
    const std::string line(64, ' ');
    std::string expected = "K" + line.substr(1) + "\n";
    for (int i = 0; i < 7; ++i) expected += line + "\n";

    EXPECT_EQ(FormatPage(&CPageFormatter::FormatMailbox, spaces), expected);

    spaces.back() = {0, 0xCB};
    expected[0] = char(0xCB);
    // A bad block adds "Bad CRC " in front of the same eight lines and leaves the bytes, such as
    // 0xCB, unchanged.
    EXPECT_EQ(FormatPage(&CPageFormatter::FormatMailbox, spaces, false), "Bad CRC " + expected);
}

TEST(Mailbox, KeepsZeroAndControlBytes)
{
    const std::string page = FormatPage(&CPageFormatter::FormatMailbox, {{0, 'L'}, {1, 0}, {2, '\r'}, {200, 0x1B}});
    ASSERT_EQ(page.size(), 512u + 8u);
    EXPECT_EQ(page.substr(0, 4), std::string("L\0\r\0", 4));
    EXPECT_EQ(page[200 + 3], '\x1B'); // three newlines precede byte 200
    EXPECT_EQ(CountOf(page, "\n"), 8);
}

TEST(StateTexts, BitAndTwoBitTextPickByTheirMasks)
{
    uint8_t block[512] = {};
    block[10] = 0x06;
    block[11] = 0x80;
    CPageFormatter formatter;
    formatter.SetBlock(block);
    const CPageFormatter::FourStates four = {"0", "1", "2", "3"};

    // BitText reports ON when any bit under the mask is set: 0x06 & 0x01 is 0, but 0x06 & 0x03 is
    // 0x02.
    EXPECT_STREQ(formatter.BitText(10, 0x01, CPageFormatter::kOffOn), " OFF      ");
    EXPECT_STREQ(formatter.BitText(10, 0x03, CPageFormatter::kOffOn), " ON       "); // any bit of the mask
    // The first bit adds 1 and the second adds 2 to the index into the four texts. Example: byte
    // 10 & 0x04 set and byte 11 & 0xC0 set give 1 + 2 = 3, so "3".
    EXPECT_STREQ(formatter.TwoBitText(10, 0x01, 11, 0x01, four), "0");
    EXPECT_STREQ(formatter.TwoBitText(10, 0x02, 11, 0x01, four), "1");
    EXPECT_STREQ(formatter.TwoBitText(10, 0x01, 11, 0x80, four), "2");
    EXPECT_STREQ(formatter.TwoBitText(10, 0x04, 11, 0xC0, four), "3");
}
