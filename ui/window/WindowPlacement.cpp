/*
 * Converts a placement to and from text of ten colon-separated integers. The always-on-top choice
 * travels in kAlwaysOnTopBit of the stored flags, so the in-memory flags never keep it.
 */
#include "WindowPlacement.h"

#include "TelvarSettings.h"

QString WindowPlacement::ToText(bool alwaysOnTop) const
{
    // Example: flags 0x0002 with alwaysOnTop true are stored as 32770 (0x8002), and with false as
    // 2.
    const int32_t storedFlags = alwaysOnTop ? (flags | kAlwaysOnTopBit) : (flags & ~kAlwaysOnTopBit);
    return QString::asprintf("%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", storedFlags, showCommand, minX, minY, maxX, maxY, left,
                             top, right, bottom);
}

bool WindowPlacement::FromText(const QString& text, bool* alwaysOnTop)
{
    int32_t numbers[10];
    // Anything other than exactly ten numbers leaves *this and *alwaysOnTop unchanged.
    if (text.isEmpty() || ReadNumberList(text, 10, numbers) != 10) return false;
    WindowPlacement read;
    read.flags = numbers[0];
    read.showCommand = numbers[1];
    read.minX = numbers[2];
    read.minY = numbers[3];
    read.maxX = numbers[4];
    read.maxY = numbers[5];
    read.left = numbers[6];
    read.top = numbers[7];
    read.right = numbers[8];
    read.bottom = numbers[9];
    *alwaysOnTop = (read.flags & kAlwaysOnTopBit) != 0;
    // Example: read flags 32770 give *alwaysOnTop true and flags 2.
    read.flags &= ~kAlwaysOnTopBit;
    *this = read;
    return true;
}
