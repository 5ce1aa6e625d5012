/*
 * Turns page bytes into displayable Unicode code points, hiding every control byte behind a middle
 * dot. ShownCharacter maps a single byte. ShownPageText either maps byte by byte or, for mailbox
 * pages, walks the page line by line through MailboxLineLength, so only layout line ends break
 * lines. ShownPageUtf8 encodes that UTF-16 result for a terminal.
 */
#include "PageCharacters.h"

namespace {

constexpr size_t kMailboxLineBytes = 64;
constexpr int kMailboxLinesPerBlock = 8;
const std::string kBadCrcLead = "Bad CRC ";
constexpr char16_t kHiddenByte = 0x00B7; // middle dot

// Windows-1252 in the range where Latin-1 has only C1 controls; its five unassigned
// bytes show as hidden.
const char16_t kWindows1252[32] = {
    0x20AC, kHiddenByte, 0x201A,      0x0192, 0x201E,      0x2026,      0x2020, 0x2021,      0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,      kHiddenByte, 0x017D, kHiddenByte, kHiddenByte, 0x2018, 0x2019,      0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,      0x02DC,      0x2122, 0x0161,      0x203A,      0x0153, kHiddenByte, 0x017E, 0x0178,
};

void AppendShown(std::u16string& out, const std::string& page, size_t from, size_t count)
{
    // Stops at the end of the page, so a short tail copies only the bytes that exist.
    for (size_t i = from; i < from + count && i < page.size(); ++i)
        out += ShownCharacter(static_cast<unsigned char>(page[i]));
}

// The length of the mailbox line at `at` without its line end, or 0 when the page is
// not laid out as mailbox lines there.
size_t MailboxLineLength(const std::string& page, size_t at, int line)
{
    size_t length = kMailboxLineBytes;
    if (line % kMailboxLinesPerBlock == 0 && page.compare(at, kBadCrcLead.size(), kBadCrcLead) == 0 &&
        at + kBadCrcLead.size() + kMailboxLineBytes < page.size() &&
        page[at + kBadCrcLead.size() + kMailboxLineBytes] == '\n') {
        length += kBadCrcLead.size();
    }
    // Returns 0 when no '\n' ends the line at the expected place. The caller then shows the rest
    // of the page as one run.
    if (at + length >= page.size() || page[at + length] != '\n') return 0;
    return length;
}

void AppendUtf8(std::string& out, char16_t c)
{
    // Every value here is below 0x10000, so at most three bytes are needed; the middle dot 0x00B7
    // becomes C2 B7.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char16_t ShownCharacter(unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F) return kHiddenByte;
    if (byte >= 0x80 && byte < 0xA0) return kWindows1252[byte - 0x80];
    return byte; // Windows-1252 and Latin-1 agree here
}

std::u16string ShownPageText(const std::string& page, bool mailboxLines)
{
    std::u16string out;
    out.reserve(page.size());
    if (!mailboxLines) {
        // Outside the mailbox layout every '\n' breaks a line, and every other control byte
        // becomes a dot.
        for (char c : page) out += c == '\n' ? u'\n' : ShownCharacter(static_cast<unsigned char>(c));
        return out;
    }

    size_t at = 0;
    for (int line = 0; at < page.size(); ++line) {
        const size_t length = MailboxLineLength(page, at, line);
        if (length == 0) {
            AppendShown(out, page, at, page.size() - at); // not laid out as expected
            break;
        }
        AppendShown(out, page, at, length);
        out += u'\n';
        // Moves past the layout's own '\n' to the start of the next line.
        at += length + 1;
    }
    return out;
}

std::string ShownPageUtf8(const std::string& page, bool mailboxLines)
{
    std::string out;
    out.reserve(page.size() + page.size() / 4);
    for (char16_t c : ShownPageText(page, mailboxLines)) AppendUtf8(out, c);
    return out;
}
