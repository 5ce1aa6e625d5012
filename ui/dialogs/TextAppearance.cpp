/*
 * Converts between the stored font and colour records of the page windows and Qt's QFont and
 * QColor. The pages are laid out in columns, so every font is built on a fixed-pitch face chosen
 * by PageFace. StyledFace applies the face and style flags shared by both font builders.
 * PageFontFromRecord sizes the page font in points, while FontFromRecord and TakeFont form a
 * pixel-based round trip for the font dialog.
 */
#include "TextAppearance.h"

#include "DialogUnits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

namespace {

QFont StyledFace(const TextFontRecord& record)
{
    QFont font(PageFace(record.faceName));
    font.setItalic(record.italic != 0);
    font.setUnderline(record.underline != 0);
    font.setStrikeOut(record.strikeOut != 0);
    return font;
}

} // namespace

bool IsFixedPitchFace(const QString& family)
{
    if (QFontDatabase::isFixedPitch(family)) return true;
    // A face with wide letters of other scripts is not marked fixed-pitch, yet its
    // Latin letters and digits line up: measure them.
    QFont font(family);
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    // Measures at 20 pixels and requires the narrow and wide glyphs below to have exactly the same
    // advance as 'M'.
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    for (const QChar c : QStringLiteral("il.0W_"))
        if (metrics.horizontalAdvance(c) != width) return false;
    return true;
}

QStringList FixedPitchFaces()
{
    QStringList faces;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && IsFixedPitchFace(family)) faces << family;
    return faces;
}

QString PageFace(const QString& storedFace)
{
    if (QFontDatabase::hasFamily(storedFace) && IsFixedPitchFace(storedFace)) return storedFace;
    // QFontInfo gives the family the system fixed font actually resolves to.
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

// Red comes from the low byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
QColor ColourFromSetting(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

int SettingFromColour(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

// Negating twice keeps the sign: -8 points at 96 dpi becomes 8·96/72 = 10.67, rounded to 11 and
// negated to -11.
int PointsToPixelHeight(int heightPoints, int dotsPerInch) { return -MulDivRounded(-heightPoints, dotsPerInch, 72); }

int PixelsToPointHeight(int heightPixels, int dotsPerInch) { return -MulDivRounded(-heightPixels, 72, dotsPerInch); }

QFont PageFontFromRecord(const TextFontRecord& record)
{
    QFont font = StyledFace(record);
    font.setStyleHint(QFont::TypeWriter);
    // The stored height is negative, hence qAbs; a height of 0 still gives 1 point.
    font.setPointSize(qMax(1, qAbs(record.height)));
    font.setBold(record.weight > 500);
    return font;
}

QFont FontFromRecord(const TextFontRecord& record, int dotsPerInch)
{
    QFont font = StyledFace(record);
    const int pixels = qAbs(PointsToPixelHeight(record.height, dotsPerInch));
    // A zero height leaves Qt's default size in place.
    if (pixels > 0) font.setPixelSize(pixels);
    if (record.weight > 0) font.setWeight(static_cast<QFont::Weight>(qBound(1, record.weight, 1000)));
    return font;
}

void TakeFont(const QFont& font, int dotsPerInch, TextFontRecord& record)
{
    record.SetFaceName(font.family());
    // A font sized in points is converted to pixels first: 12 points at 96 dpi is 16 pixels, which
    // is then stored as -12.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * dotsPerInch / 72.0);
    record.height = PixelsToPointHeight(-pixels, dotsPerInch);
    // The exact weight is kept, so FontFromRecord rebuilds the same font.
    record.weight = font.weight();
    record.italic = font.italic() ? 1 : 0;
    record.underline = font.underline() ? 1 : 0;
    record.strikeOut = font.strikeOut() ? 1 : 0;
}
