/*
 * A read-only text view for telemetry pages, without line wrapping. It shows every byte as a
 * visible character and keeps the scroll position across refills. ApplyDisplaySettings sets the
 * font and colours, then clears. ClearText remembers the first visible line before clearing, and
 * AppendText adds the converted text and scrolls back to that line. DisplayText either maps each
 * byte on its own, or walks the mailbox layout line by line.
 */
#include "PageWindow.h"

#include "TextAppearance.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr int kMailboxLineBytes = 64;
const char kBadCrcLead[] = "Bad CRC ";
// This is the length of kBadCrcLead, "Bad CRC ".
constexpr int kBadCrcLeadBytes = 8;
const QChar kHiddenByte(0x00B7); // middle dot

// Windows-1252 in the range where Latin-1 has only invisible controls.
const char16_t kWindows1252[32] = {
    0x20AC, 0x00B7, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x00B7, 0x017D, 0x00B7, 0x00B7, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x00B7, 0x017E, 0x0178,
};

// Control bytes and DEL become a middle dot, and bytes 0x80 to 0x9F go through the table. Every
// other byte is shown as the Latin-1 character with the same value.
QChar Shown(unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F) return kHiddenByte;
    if (byte >= 0x80 && byte < 0xA0) return QChar(kWindows1252[byte - 0x80]);
    return QChar(byte);
}

void AppendShown(QString& out, const std::string& text, size_t from, size_t count)
{
    // Stops at the end of the text even when count goes past it.
    for (size_t i = from; i < from + count && i < text.size(); ++i) out += Shown(static_cast<unsigned char>(text[i]));
}

} // namespace

CPageWindow::CPageWindow(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap); // one page line is one line on screen
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QTextCharFormat CPageWindow::FormatOf(const TextFontRecord& record, int textColor)
{
    QTextCharFormat format;
    format.setFont(PageFontFromRecord(record));
    format.setForeground(ColourFromSetting(textColor));
    return format;
}

void CPageWindow::ApplyDisplaySettings(const TextFontRecord& font, int textColor, int backColor)
{
    format_ = FormatOf(font, textColor);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ColourFromSetting(backColor));
    colours.setColor(QPalette::Text, ColourFromSetting(textColor));
    setPalette(colours);
    document()->setDefaultFont(format_.font());
    setCurrentCharFormat(format_);
    ClearText();
}

int CPageWindow::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

void CPageWindow::ClearText()
{
    // The first visible line is remembered before the text goes, so the next AppendText can bring
    // the reader back to the same place.
    firstVisibleLine_ = FirstVisibleLine();
    clear();
    setCurrentCharFormat(format_);
}

void CPageWindow::AppendText(const std::string& pageText)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Text is always inserted at the end, in the current display format.
    cursor.insertText(DisplayText(pageText, mailboxLayout_), format_);
    ScrollToLine(firstVisibleLine_);
}

void CPageWindow::ScrollToLine(int line)
{
    // without wrapping the scroll bar counts lines
    verticalScrollBar()->setValue(line);
}

QString CPageWindow::DisplayText(const std::string& text, bool mailboxLines)
{
    QString out;
    out.reserve(static_cast<int>(text.size()));
    if (!mailboxLines) {
        // In the plain layout only newlines are kept as they are, and every other byte goes
        // through Shown.
        for (char c : text) out += c == '\n' ? QChar('\n') : Shown(static_cast<unsigned char>(c));
        return out;
    }

    // Walk the page by its layout: 8 lines of 64 bytes per block, the first of a bad
    // block led by "Bad CRC ".
    size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        size_t lineBytes = kMailboxLineBytes;
        // Only the first line of each group of eight may carry the lead, and only when a newline
        // follows the lead plus 64 bytes. Such a line then spans 72 bytes.
        if (line % 8 == 0 && text.compare(at, kBadCrcLeadBytes, kBadCrcLead) == 0 &&
            at + kBadCrcLeadBytes + kMailboxLineBytes < text.size() &&
            text[at + kBadCrcLeadBytes + kMailboxLineBytes] == '\n') {
            lineBytes += kBadCrcLeadBytes;
        }
        // Every line must be followed by a newline. If one is not, the rest of the page is shown
        // as it stands.
        if (at + lineBytes >= text.size() || text[at + lineBytes] != '\n') {
            AppendShown(out, text, at, text.size() - at); // not laid out as expected
            break;
        }
        AppendShown(out, text, at, lineBytes);
        out += QChar('\n');
        // The walk moves past the line and its newline, for example 65 bytes for a normal line.
        at += lineBytes + 1;
        ++line;
    }
    return out;
}
