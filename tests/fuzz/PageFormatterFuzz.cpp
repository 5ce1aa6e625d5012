// Any 514 bytes as a telemetry block, formatted into every page as good and as bad.
// The raw dump reads back to the block's bytes with the verdict's brackets, the
// mailbox and status pages carry the block's text as it came (a mailbox block's page
// shown as 8 lines of 64 bytes), the block's date lies in the calendar, a page never
// depends on the block formatted before it, and no page shows a control character, on
// screen or on a terminal.
#include "FuzzSupport.h"
#include "PageCharacters.h"
#include "PageFormatter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBlockBytes = 514;
constexpr int kDataBytes = CPageFormatter::kBlockDataBytes;
const std::string kBadCrcLead = "Bad CRC ";
constexpr size_t kMailboxPage = 1; // in the order of AllPages

int64_t FixedClock() { return 1000000000; } // 2001-09-09

std::vector<std::string> AllPages(CPageFormatter& formatter, const uint8_t* block, bool good)
{
    formatter.SetUtcClock(&FixedClock);
    formatter.SetBlock(block);
    std::vector<std::string> pages(8);
    formatter.FormatRawDump(pages[0], good);
    formatter.FormatMailbox(pages[1], good);
    formatter.FormatMainStatus(pages[2], good);
    formatter.FormatEventStatus(pages[3], good);
    formatter.FormatNavigation(pages[4], good);
    formatter.FormatTemperatures(pages[5], good);
    formatter.FormatPower(pages[6], good);
    formatter.FormatIfMatrix(pages[7], good);
    return pages;
}

// An upper-case hexadecimal digit's value, or -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "[HH]" (good) or "?HH]" (bad) of the dump, in order.
void CheckRawDump(const std::string& page, const uint8_t* block, bool good)
{
    size_t lines = 1;
    for (char c : page) lines += c == '\n';
    FUZZ_CHECK(lines == 1 + kDataBytes / 16, "raw dump of %zu lines", lines);
    const char open = good ? '[' : '?';
    int count = 0;
    for (size_t i = 0; i + 3 < page.size(); ++i) {
        if ((page[i] != '[' && page[i] != '?') || page[i + 3] != ']') continue;
        const int high = HexDigit(page[i + 1]);
        const int low = HexDigit(page[i + 2]);
        if (high < 0 || low < 0) continue;
        FUZZ_CHECK(count < kDataBytes, "more than %d bytes in the raw dump", kDataBytes);
        FUZZ_CHECK(page[i] == open, "byte %d marked '%c' in a %s block", count, page[i], good ? "good" : "bad");
        FUZZ_CHECK(high * 16 + low == block[count], "byte %d dumped as %X%X, is %02X", count, high, low, block[count]);
        ++count;
    }
    FUZZ_CHECK(count == kDataBytes, "%d bytes in the raw dump", count);
}

bool IsMailboxBlock(const uint8_t* block)
{
    const int type = block[0] & 0x7F; // without the bad-CRC marker
    return type >= 'K' && type <= 'N';
}

// Lines of 64 bytes of the block from `first` on, each ending in a line break.
bool HasTextLines(const std::string& page, size_t at, const uint8_t* block, int first, int count)
{
    for (int line = first; line < first + count; line += 64) {
        if (page.compare(at, 64, reinterpret_cast<const char*>(block + line), 64) != 0) return false;
        if (at + 64 >= page.size() || page[at + 64] != '\n') return false;
        at += 65;
    }
    return true;
}

void CheckText(const std::string& mailbox, const std::string& mainStatus, const std::string& eventStatus,
               const uint8_t* block, bool good)
{
    const size_t lead = good ? 0 : kBadCrcLead.size();
    FUZZ_CHECK(mailbox.compare(0, lead, kBadCrcLead, 0, lead) == 0 && mailbox.size() == lead + 8 * 65 &&
                   HasTextLines(mailbox, lead, block, 0, kDataBytes),
               "the mailbox page is not the block's text");
    FUZZ_CHECK(HasTextLines(mainStatus, mainStatus.find("\n\n") + 2, block, 0, 256),
               "the main status page does not carry the block's text");
    FUZZ_CHECK(HasTextLines(eventStatus, eventStatus.find('\n') + 1, block, 0, 256),
               "the event status page does not carry the block's text");

    // On screen a mailbox page is 8 lines of 64 bytes, the first led by the verdict. Only
    // mailbox blocks build one, so the lead can never be taken for a message's text.
    if (!IsMailboxBlock(block)) return;
    const std::u16string shown = ShownPageText(mailbox, true);
    size_t start = 0;
    for (int line = 0; line < 8; ++line) {
        const size_t end = shown.find(u'\n', start);
        FUZZ_CHECK(end != std::u16string::npos, "the shown mailbox page has %d lines", line);
        const size_t expected = 64 + (line == 0 ? lead : 0);
        FUZZ_CHECK(end - start == expected, "shown mailbox line %d is %zu characters long, not %zu", line, end - start,
                   expected);
        start = end + 1;
    }
    FUZZ_CHECK(start == shown.size(), "the shown mailbox page goes on after 8 lines");
}

void CheckShown(const std::string& page, int index, bool mailbox)
{
    for (const char16_t c : ShownPageText(page, mailbox)) {
        FUZZ_CHECK(c == u'\n' || !(c < 0x20 || (c >= 0x7F && c < 0xA0)), "page %d shows control U+%04X", index,
                   static_cast<unsigned>(c));
    }
    for (const char c : ShownPageUtf8(page, mailbox)) {
        FUZZ_CHECK(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F), "page %d prints control %#x",
                   index, static_cast<unsigned char>(c));
    }
}

void CheckDate(const CPageFormatter& formatter)
{
    const CalendarDateTime when = formatter.BlockDateTime();
    FUZZ_CHECK(when.year >= 2000 && when.year <= 2039 && when.month >= 1 && when.month <= 12 && when.day >= 1 &&
                   when.day <= 31 && when.hour >= 0 && when.hour <= 23 && when.minute >= 0 && when.minute <= 59 &&
                   when.second >= 0 && when.second <= 59,
               "block date %d-%d-%d %d:%d:%d", when.year, when.month, when.day, when.hour, when.minute, when.second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t block[kBlockBytes] = {};
    if (size > 0) std::memcpy(block, data, std::min<size_t>(size, kBlockBytes));

    // one formatter for every input, as the program keeps one
    static CPageFormatter kept;
    for (const bool good : {true, false}) {
        CPageFormatter fresh;
        const std::vector<std::string> pages = AllPages(fresh, block, good);
        FUZZ_CHECK(AllPages(kept, block, good) == pages, "a page depends on the block before");
        CheckRawDump(pages[0], block, good);
        CheckText(pages[1], pages[2], pages[3], block, good);
        for (size_t i = 0; i < pages.size(); ++i) CheckShown(pages[i], static_cast<int>(i), i == kMailboxPage);
        CheckDate(fresh);
    }
    return 0;
}
