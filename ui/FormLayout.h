#pragma once

#include <QFont>
#include <QRect>

// Turns dialog units into pixels through a font, so a form laid out in dialog units
// keeps its proportions with whatever font the desktop uses: four x units are one
// average character width, eight y units one character height.
class CFormLayout {
public:
    explicit CFormLayout(const QFont& font);

    int X(int dialogUnits) const;
    int Y(int dialogUnits) const;
    QRect Rect(int x, int y, int width, int height) const;

    int BaseWidth() const { return baseWidth_; }
    int BaseHeight() const { return baseHeight_; }

private:
    int baseWidth_;
    int baseHeight_;
};
