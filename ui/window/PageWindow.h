#pragma once

#include "TelvarSettings.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <string>

// The read-only text of a page tab in the user's font and colours. The view replaces
// the text after every block with ClearText and AppendText; the line at the top
// stays at the top across that pair, so the user can read on while blocks arrive.
class CPageWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CPageWindow(QWidget* parent = nullptr);

    void ApplyDisplaySettings(const TextFontRecord& font, int textColor, int backColor);
    void AppendText(const std::string& pageText);
    void ClearText();
    void Copy() { copy(); }

    // Mailbox pages are lines of 64 bytes of the block as sent: a line break or a
    // control character among them is data and must not break the layout.
    void SetMailboxLayout(bool mailbox) { mailboxLayout_ = mailbox; }

    int FirstVisibleLine() const;
    const QTextCharFormat& CharFormat() const { return format_; }

    // A page string as shown (see ShownPageText): bytes as Windows-1252 text, controls
    // as a middle dot; with mailboxLines only the line ends of the mailbox layout count.
    static QString DisplayText(const std::string& pageText, bool mailboxLines);

    // The character format of a stored font record and text colour (colours with red
    // in the low byte, see ColourFromSetting).
    static QTextCharFormat FormatOf(const TextFontRecord& font, int textColor);

private:
    void ScrollToLine(int line);

    int firstVisibleLine_ = 0;
    bool mailboxLayout_ = false;
    QTextCharFormat format_;
};
