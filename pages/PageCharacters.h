#pragma once

#include <string>

// How the bytes of a page are shown, in the page window and on a terminal alike: as
// Windows-1252 text, with a middle dot for every byte that would be a control character
// or that Windows-1252 leaves unassigned. A received block can so never put a control
// character (an escape sequence to a terminal) on a screen; only the line ends of the
// page's own layout break lines.

// The character a page byte is shown as: a Unicode code point, never a C0 or C1 control.
char16_t ShownCharacter(unsigned char byte);

// A page as shown. With mailboxLines, only the line end after each 64 bytes (72 after a
// "Bad CRC " lead) breaks a line: a line end among the bytes of a message is data and
// shows as a dot, like any other control byte.
std::u16string ShownPageText(const std::string& page, bool mailboxLines);

// The same as UTF-8, for a terminal.
std::string ShownPageUtf8(const std::string& page, bool mailboxLines);
