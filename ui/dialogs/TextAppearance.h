#pragma once

#include "TelvarSettings.h"

#include <QColor>
#include <QFont>
#include <QStringList>

// The stored form of the page windows' colours and font, and Qt's.

// Colours are stored with red in the low byte.
QColor ColourFromSetting(int value);
int SettingFromColour(const QColor& colour);

// The font record keeps its height in points as a negative number; the screen wants
// pixels. Both round to the nearest: -8 points at 96 dots per inch are -11 pixels,
// and -11 pixels are -8 points again.
int PointsToPixelHeight(int heightPoints, int dotsPerInch);
int PixelsToPointHeight(int heightPixels, int dotsPerInch);

// Whether every letter and digit of the installed face takes the same width.
bool IsFixedPitchFace(const QString& family);
// The installed fixed-pitch faces, for the font dialog.
QStringList FixedPitchFaces();
// The face the pages are drawn in, since they are laid out in columns: the stored one
// when it is installed and fixed-pitch, otherwise the system's fixed font.
QString PageFace(const QString& storedFace);

// The record as the page windows show it: its height in points, bold above weight
// 500, in the page face.
QFont PageFontFromRecord(const TextFontRecord& record);
// The record as the font dialog gets it, in the page face: the height in pixels of a
// screen of dotsPerInch and the exact weight, which TakeFont gives back unchanged.
QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch);
// Takes face, height, weight, italic, underline and strike-out from the font; the
// record's other fields have no counterpart in Qt and stay as they are.
void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record);
