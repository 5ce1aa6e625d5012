#include "FormLayout.h"

#include <QFontMetrics>

namespace {

// a * b / c rounded to the nearest, halves away from zero
int MulDivRounded(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

CFormLayout::CFormLayout(const QFont& font)
{
    const QFontMetrics metrics(font);
    // the average over both alphabets, rounded the way dialog base units are
    const int alphabets = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseWidth_ = qMax(1, (alphabets / 26 + 1) / 2);
    baseHeight_ = qMax(1, metrics.height());
}

int CFormLayout::X(int dialogUnits) const { return MulDivRounded(dialogUnits, baseWidth_, 4); }

int CFormLayout::Y(int dialogUnits) const { return MulDivRounded(dialogUnits, baseHeight_, 8); }

QRect CFormLayout::Rect(int x, int y, int width, int height) const
{
    const int left = X(x);
    const int top = Y(y);
    return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}
