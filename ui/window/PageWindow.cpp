/*
 * Shows a page's text in a read-only, unwrapped plain-text editor. ApplyDisplaySettings builds the
 * character format and palette from the stored font and colours, then empties the text. ClearText
 * records the top visible line before clearing, and AppendText inserts the converted page text in
 * the kept format and scrolls back to that recorded line.
 */
#include "PageWindow.h"

#include "PageCharacters.h"
#include "TextAppearance.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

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
    // The format is kept so every later ClearText and AppendText writes in it; the text is cleared
    // here so none stays drawn in the old font.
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
    // Recorded before clear(), which puts the scroll position back to the top; AppendText scrolls
    // back to this line afterwards.
    firstVisibleLine_ = FirstVisibleLine();
    clear();
    setCurrentCharFormat(format_);
}

void CPageWindow::AppendText(const std::string& pageText)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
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
    // The conversion itself is ShownPageText's; this only wraps its UTF-16 result in a QString.
    return QString::fromStdU16String(ShownPageText(text, mailboxLines));
}
