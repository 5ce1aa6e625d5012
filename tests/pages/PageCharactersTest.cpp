/*
 * Checks how page bytes become characters on screen. Each byte maps to one code point. A printable
 * Latin-1 byte maps to itself, a byte in 0x80-0x9F takes its Windows-1252 character, and any other
 * byte becomes a middle dot. A full mailbox page is then run through ShownPageUtf8 and decoded
 * again, to check that it reaches a terminal as eight plain lines with no control character.
 */
#include "PageCharacters.h"
#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

// C0 controls, DEL and the C1 range 0x80-0x9F.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The code points of UTF-8 text; a malformed sequence fails the test.
std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Only 1- to 3-byte sequences are expected, since ShownCharacter yields char16_t. A lead
        // byte in 0x80-0xBF is a continuation byte out of place.
        const int extra = lead < 0x80 ? 0 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        EXPECT_GE(extra, 0) << "stray continuation byte at " << i;
        // A sequence cut off at the end stops decoding. The shorter result then fails the later
        // comparisons.
        if (extra < 0 || i + extra >= text.size()) return out;
        char32_t c = extra == 0 ? lead : lead & (extra == 1 ? 0x1F : 0x0F);
        // Example: C2 B7 gives (0xC2 & 0x1F) << 6 | (0xB7 & 0x3F) = 0x80 | 0x37 = U+00B7.
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += 1 + extra;
    }
    return out;
}

} // namespace

TEST(PageCharacters, EveryByteShowsAsWindows1252OrAsADotAndNeverAsAControl)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t shown = ShownCharacter(static_cast<unsigned char>(byte));
        EXPECT_FALSE(IsControl(shown)) << "byte " << byte;
        // Printable Latin-1 code points are equal to the byte, so the comparison is made directly
        // against the byte value.
        const bool printableLatin1 = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
        if (printableLatin1) {
            EXPECT_EQ(shown, byte) << "byte " << byte;
        }
    }
    const struct {
        unsigned char byte;
        char16_t shown;
    } cases[] = {
        {0x00, 0x00B7}, {0x0A, 0x00B7}, {0x1B, 0x00B7}, {0x7F, 0x00B7},                 // controls: a middle dot
        {0x80, 0x20AC}, {0x9B, 0x203A}, {0x85, 0x2026}, {0x9F, 0x0178},                 // Windows-1252
        {0x81, 0x00B7}, {0x8D, 0x00B7}, {0x8F, 0x00B7}, {0x90, 0x00B7}, {0x9D, 0x00B7}, // unassigned there
    };
    for (const auto& c : cases) EXPECT_EQ(ShownCharacter(c.byte), c.shown) << int(c.byte);
}

TEST(PageCharacters, AMailboxOfEveryByteValueReachesATerminalAsEightPlainLines)
{
    ByteValues bytes;
    // Byte i holds i % 256, so each value appears twice in the 512-byte block, including 0x0A,
    // 0x0D, 0x1B and 0x9B.
    for (int i = 0; i < CPageFormatter::kBlockDataBytes; ++i) bytes.push_back({i, i % 256});
    const std::string page = FormatPage(&CPageFormatter::FormatMailbox, bytes, false);

    const std::string utf8 = ShownPageUtf8(page, true);
    const std::u32string shown = DecodeUtf8(utf8);
    // Starts with one empty count, so a trailing newline leaves a final 0 in the list.
    std::vector<size_t> lineLengths{0};
    for (char32_t c : shown) {
        if (c == U'\n') lineLengths.push_back(0);
        else ++lineLengths.back();
        EXPECT_TRUE(c == U'\n' || !IsControl(c)) << "U+" << std::hex << unsigned(c);
    }
    // 72 = the 8 characters of "Bad CRC " plus 64 bytes. Each following line holds 64 bytes.
    EXPECT_EQ(lineLengths, (std::vector<size_t>{72, 64, 64, 64, 64, 64, 64, 64, 0}))
        << "the line feed and carriage return among the bytes break no line";
    EXPECT_EQ(shown.substr(0, 12), U"Bad CRC \u00B7\u00B7\u00B7\u00B7");
    // Byte 0x9B sits behind the 8-character prefix and the two line feeds that end lines one and
    // two.
    EXPECT_EQ(shown.substr(8 + 0x9B + 2, 1), U"\u203A") << "0x9B, a terminal's control introducer in Latin-1";

    // other pages keep their own line ends only
    EXPECT_EQ(ShownPageUtf8("a\nb\r\x1B[2J\n", false), "a\nb\u00B7\u00B7[2J\n");
}
