/*
 * Tests for CPageWindow, the text view behind the text tabs. They check how a stored font record
 * and colours become a character format. They check that ApplyDisplaySettings repaints the window
 * and empties it, and that refilling the text keeps the first visible line. They also check how
 * DisplayText turns raw page bytes into printable lines.
 */
#include "PageWindow.h"
#include "TextAppearance.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PageWindow, FontRecordBecomesCharacterFormat)
{
    // One row per font record: the record's fields, then the point size and boldness the resulting
    // QFont must have.
    struct Case {
        int32_t height;
        int32_t weight;
        uint8_t italic, underline, strikeOut;
        int points;
        bool bold;
    };
    // Points are the negated height (-12 gives 12). Boldness starts just above weight 500: 500
    // stays normal and 501 is bold.
    const Case cases[] = {
        {-8, 0, 0, 0, 0, 8, false},
        {-12, 500, 1, 0, 0, 12, false},
        {-12, 501, 0, 1, 1, 12, true},
        {-10, 700, 0, 0, 0, 10, true},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows run in one test.
        SCOPED_TRACE(testing::Message() << "height " << c.height << " weight " << c.weight);
        TextFontRecord record;
        record.height = c.height;
        record.weight = c.weight;
        record.italic = c.italic;
        record.underline = c.underline;
        record.strikeOut = c.strikeOut;
        // 0x00FF00 is symmetric in its red and blue bytes, so it gives pure green whichever byte
        // order FormatOf reads.
        const QTextCharFormat format = CPageWindow::FormatOf(record, 0x00FF00);
        const QFont font = format.font();
        EXPECT_EQ(font.pointSize(), c.points);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic != 0);
        EXPECT_EQ(font.underline(), c.underline != 0);
        EXPECT_EQ(font.strikeOut(), c.strikeOut != 0);
        // The family is whatever PageFace makes of the record's face name, so a default record is
        // compared with PageFace's own answer.
        EXPECT_EQ(font.family(), PageFace(record.faceName));
        EXPECT_EQ(format.foreground().color(), QColor(0, 255, 0));
    }
    // stored colours hold red in the low byte
    EXPECT_EQ(ColourFromSetting(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST(PageWindow, AppliesColoursAndEmptiesItself)
{
    CPageWindow window;
    window.AppendText("old text\n");
    // The expectations show these two arguments read with red in the high byte: 0x0000FF gives a
    // blue base (0,0,255) and 0xFF0000 gives red text. ColourFromSetting reads the opposite byte
    // order.
    window.ApplyDisplaySettings(TextFontRecord(), 0x0000FF, 0xFF0000);
    EXPECT_TRUE(window.toPlainText().isEmpty());
    EXPECT_EQ(window.palette().color(QPalette::Base), QColor(0, 0, 255));
    window.AppendText("new\n");
    // Text appended after the call picks up the new foreground colour from the cursor's format.
    EXPECT_EQ(window.textCursor().charFormat().foreground().color(), QColor(255, 0, 0));
}

// Builds count numbered lines, each ending in a newline, so every line is distinct and can be
// counted on screen.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// The window has to be shown and exposed at a fixed size so that scrolling and FirstVisibleLine
// have a real viewport to measure.
TEST(PageWindow, RefreshKeepsTheFirstVisibleLine)
{
    CPageWindow window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ApplyDisplaySettings(TextFontRecord(), 0x00FF00, 0);
    window.AppendText(Lines(100));

    // the user scrolls down until line 30 is at the top
    while (window.FirstVisibleLine() < 30)
        window.verticalScrollBar()->setValue(window.verticalScrollBar()->value() + 1);
    ASSERT_EQ(window.FirstVisibleLine(), 30);

    // ClearText followed by AppendText is a refresh. The scroll position must survive the empty
    // moment in between.
    window.ClearText();
    window.AppendText(Lines(100));
    EXPECT_EQ(window.FirstVisibleLine(), 30);
}

// One mailbox line: 64 bytes of the block as sent.
std::string MailboxLine(const std::string& start)
{
    // resize pads short starts with 'x' up to 64 bytes and cuts longer ones down to 64.
    std::string line = start;
    line.resize(64, 'x');
    return line;
}

TEST(PageWindow, MailboxBytesShowWithoutBreakingLines)
{
    // a bad block (its "Bad CRC " lead) and a good one, 8 lines each
    std::string page = "Bad CRC ";
    page += MailboxLine(std::string("zero\0line\nbreak\r\ttab\x7f", 21)) + "\n";
    for (int i = 1; i < 8; ++i) page += MailboxLine("bad " + std::to_string(i)) + "\n";
    page += MailboxLine("\x80 euro \xe9t\xe9 \x81") + "\n";
    for (int i = 1; i < 8; ++i) page += MailboxLine("good " + std::to_string(i)) + "\n";

    // With true, only the newline after each 64-byte line breaks the text; the \n inside the first
    // block does not. That gives 16 lines plus the empty piece after the final break.
    const QStringList lines = CPageWindow::DisplayText(page, true).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 17); // 16 lines and what follows the last break
    // 72 is the 8-byte "Bad CRC " lead plus the 64 bytes of the line.
    EXPECT_EQ(lines[0].size(), 72);
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("Bad CRC zero\u00B7line\u00B7break\u00B7\u00B7tab\u00B7xx")));
    for (int i = 1; i < 16; ++i) EXPECT_EQ(lines[i].size(), 64) << "line " << i;
    EXPECT_TRUE(lines[8].startsWith(QString::fromUtf8("\u20AC euro \u00E9t\u00E9 \u00B7x")));
    EXPECT_TRUE(lines[16].isEmpty());

    // other pages break at every line end
    EXPECT_EQ(CPageWindow::DisplayText("a\nb\x01\n", false), QString::fromUtf8("a\nb\u00B7\n"));
}

} // namespace
