/*
 * Holds the parts of CPageFormatter that every page shares: the copied block, printf-style appends
 * and bit-to-text lookups. It also holds the raw dump and mailbox pages. Each Format method reads
 * only the private copy that SetBlock fills, and that copy is all zero until the first SetBlock.
 */
#include "PageFormatter.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void CPageFormatter::SetBlock(const uint8_t* block) { std::memcpy(block_, block, kBlockDataBytes); }

int64_t CPageFormatter::SystemUtcSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void CPageFormatter::AppendFormat(std::string& page, const char* format, ...)
{
    // The longest piece is one line of a page; 256 leaves room for any number.
    char piece[256];
    va_list args;
    va_start(args, format);
    // vsnprintf reports the full length even when it truncates, so the min keeps the append within
    // the 255 characters actually written. A negative result appends nothing.
    const int length = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (length > 0) page.append(piece, std::min<size_t>(size_t(length), sizeof piece - 1));
}

void CPageFormatter::AppendTextLines(std::string& page, int first, int count) const
{
    for (int line = first; line < first + count; line += 64) {
        page.append(reinterpret_cast<const char*>(block_ + line), 64);
        page += '\n';
    }
}

const char* CPageFormatter::BitText(int byteIndex, uint8_t mask, const TwoStates& texts) const
{
    return texts[HasBits(byteIndex, mask) ? 1 : 0];
}

const char* CPageFormatter::TwoBitText(int firstByte, uint8_t firstMask, int secondByte, uint8_t secondMask,
                                       const FourStates& texts) const
{
    // A clear first bit and a set second bit give index 2.
    const int index = (HasBits(firstByte, firstMask) ? 1 : 0) + (HasBits(secondByte, secondMask) ? 2 : 0);
    return texts[index];
}

void CPageFormatter::FormatRawDump(std::string& page, bool good)
{
    page = "adr-  0   1   2   3   4   5   6   7     8   9   A   B   C   D   E   F";
    // A bad block puts '?' in place of each opening bracket, so a byte prints as "?3F]" instead of
    // "[3F]".
    const char* lineStart = good ? "\n%3.3X-[%2.2X]" : "\n%3.3X-?%2.2X]";
    const char* halfStart = good ? "  [%2.2X]" : "  ?%2.2X]";
    const char* plain = good ? "[%2.2X]" : "?%2.2X]";
    for (int i = 0; i < kBlockDataBytes; ++i) {
        // A new line with a three-digit hex address starts every 16 bytes, and a wider gap comes
        // before byte 8.
        if (i % 16 == 0) AppendFormat(page, lineStart, i, Byte(i));
        else if (i % 16 == 8) AppendFormat(page, halfStart, Byte(i));
        else AppendFormat(page, plain, Byte(i));
    }
}

void CPageFormatter::FormatMailbox(std::string& page, bool good)
{
    page.clear();
    if (!good) page = "Bad CRC ";
    // Every byte is kept as it came, zero and control characters included.
    AppendTextLines(page, 0, kBlockDataBytes);
}
