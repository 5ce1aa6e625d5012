#pragma once

#include "TelvarSettings.h"

#include <QColor>
#include <QFont>

// The stored form of the page windows' colours and font, and Qt's.

// Colours are stored with red in the low byte.
QColor ColourFromSetting(int value);
int SettingFromColour(const QColor& colour);

// The font record keeps its height in points as a negative number; the screen wants
// pixels. Both round to the nearest: -8 points at 96 dots per inch are -11 pixels,
// and -11 pixels are -8 points again.
int PointsToPixelHeight(int heightPoints, int dotsPerInch);
int PixelsToPointHeight(int heightPixels, int dotsPerInch);

QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch);
// Takes face, height, weight, italic, underline and strike-out from the font; the
// record's other fields have no counterpart in Qt and stay as they are.
void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record);
