/*
 * Converts dialog-template units to pixels for one font. The font is measured once: a horizontal
 * unit is a quarter of the average letter width, and a vertical unit an eighth of the line height.
 * Helpers place OK and Cancel buttons in these units and fit long text into labels.
 */
#include "DialogUnits.h"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

DialogUnits::DialogUnits(const QFont& font)
{
    // The average over the letters, as dialog templates measure it: a font's own
    // average width figure varies too much between font formats.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    // The 52 letters divided by 26 give twice the average width; adding 1 and halving rounds it.
    // For 364 pixels: 364 / 26 = 14, and (14 + 1) / 2 = 7.
    averageCharWidth_ = qMax(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    charHeight_ = qMax(1, metrics.height());
}

int DialogUnits::XToPixels(int x) const { return MulDivRounded(x, averageCharWidth_, 4); }

int DialogUnits::YToPixels(int y) const { return MulDivRounded(y, charHeight_, 8); }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    const int left = XToPixels(x);
    const int top = YToPixels(y);
    // Width and height come from the converted far edges, so controls that abut in units also abut
    // in pixels.
    return QRect(left, top, XToPixels(x + width) - left, YToPixels(y + height) - top);
}

int MulDivRounded(int value, int numerator, int denominator)
{
    // A zero denominator returns the value unchanged.
    if (denominator == 0) return value;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Halves round away from zero: (5, 1, 2) gives 3 and (-5, 1, 2) gives -3.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

void PlaceOkCancel(QDialog* dialog, const DialogUnits& units, int x, int y)
{
    auto* ok = units.Place(new QPushButton(QStringLiteral("OK"), dialog), x, y, 50, 14);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Cancel sits 57 units to the right: OK's 50 units of width plus a 7-unit gap.
    auto* cancel = units.Place(new QPushButton(QStringLiteral("Cancel"), dialog), x + 57, y, 50, 14);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void ShowFitted(QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    // The text is elided to the label's current width, so the label must already be sized; the
    // tooltip keeps the full text.
    label->setText(metrics.elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
}
