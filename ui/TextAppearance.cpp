#include "TextAppearance.h"

namespace {

int MulDivRounded(int value, int numerator, int denominator)
{
    if (denominator == 0) return value;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

QColor ColourFromSetting(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int SettingFromColour(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

int PointsToPixelHeight(int heightPoints, int dotsPerInch) { return -MulDivRounded(-heightPoints, dotsPerInch, 72); }

int PixelsToPointHeight(int heightPixels, int dotsPerInch) { return -MulDivRounded(-heightPixels, 72, dotsPerInch); }

QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch)
{
    QFont font(record.faceName);
    const int pixels = qAbs(PointsToPixelHeight(record.height, dotsPerInch));
    if (pixels > 0) font.setPixelSize(pixels);
    if (record.weight > 0) font.setWeight(static_cast<QFont::Weight>(qBound(1, record.weight, 1000)));
    font.setItalic(record.italic != 0);
    font.setUnderline(record.underline != 0);
    font.setStrikeOut(record.strikeOut != 0);
    return font;
}

void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record)
{
    record.SetFaceName(font.family());
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * dotsPerInch / 72.0);
    record.height = PixelsToPointHeight(-pixels, dotsPerInch);
    record.weight = font.weight();
    record.italic = font.italic() ? 1 : 0;
    record.underline = font.underline() ? 1 : 0;
    record.strikeOut = font.strikeOut() ? 1 : 0;
}
