/*
 * Converts between the stored colour and font settings and Qt's QColor and QFont. Heights pass
 * between points and pixels through MulDivRounded, negated so that negative heights round to the
 * nearest value as positive ones do.
 */
#include "TextAppearance.h"

#include "DialogUnits.h"

namespace {

QFont StyledFace(const TextFontRecord& record)
{
    QFont font(record.faceName);
    font.setItalic(record.italic != 0);
    font.setUnderline(record.underline != 0);
    font.setStrikeOut(record.strikeOut != 0);
    return font;
}

} // namespace

// Bits above 23 are dropped: 0x0000FF gives pure red.
QColor ColourFromSetting(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

int SettingFromColour(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

// -8 points at 96 dpi: MulDivRounded(8, 96, 72) = (768 + 36) / 72 = 11, giving -11.
int PointsToPixelHeight(int heightPoints, int dotsPerInch) { return -MulDivRounded(-heightPoints, dotsPerInch, 72); }

int PixelsToPointHeight(int heightPixels, int dotsPerInch) { return -MulDivRounded(-heightPixels, 72, dotsPerInch); }

QFont PageFontFromRecord(const TextFontRecord& record)
{
    QFont font = StyledFace(record);
    font.setStyleHint(QFont::TypeWriter);
    // The stored negative height is used as a positive point size, at least 1.
    font.setPointSize(qMax(1, qAbs(record.height)));
    font.setBold(record.weight > 500);
    return font;
}

QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch)
{
    QFont font = StyledFace(record);
    const int pixels = qAbs(PointsToPixelHeight(record.height, dotsPerInch));
    if (pixels > 0) font.setPixelSize(pixels);
    if (record.weight > 0) font.setWeight(static_cast<QFont::Weight>(qBound(1, record.weight, 1000)));
    return font;
}

void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record)
{
    record.SetFaceName(font.family());
    // A font sized in points is converted to pixels first: 9 points at 96 dpi gives 12 pixels,
    // stored back as -9.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * dotsPerInch / 72.0);
    record.height = PixelsToPointHeight(-pixels, dotsPerInch);
    record.weight = font.weight();
    record.italic = font.italic() ? 1 : 0;
    record.underline = font.underline() ? 1 : 0;
    record.strikeOut = font.strikeOut() ? 1 : 0;
}
