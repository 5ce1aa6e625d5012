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

// The record as the page windows show it: its height in points, bold above weight
// 500, and a fixed-pitch face when the named one is missing, since pages are laid
// out in columns.
QFont PageFontFromRecord(const TextFontRecord& record);
// The record as the font dialog gets it: the height in pixels of a screen of
// dotsPerInch and the exact weight, which TakeFont gives back unchanged.
QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch);
// Takes face, height, weight, italic, underline and strike-out from the font; the
// record's other fields have no counterpart in Qt and stay as they are.
void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record);
