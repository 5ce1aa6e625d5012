#pragma once

#include <QRect>
#include <QString>

class QDialog;
class QFont;
class QLabel;
class QWidget;

// Places controls by the dialog units of a dialog template: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its
// height, so a layout keeps its proportions with whatever font the desktop uses.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect ToPixels(int x, int y, int width, int height) const;
    int XToPixels(int x) const;
    int YToPixels(int y) const;

    // Sets the widget's geometry from dialog units and returns it.
    template <typename W>
    W* Place(W* widget, int x, int y, int width, int height) const
    {
        widget->setGeometry(ToPixels(x, y, width, height));
        return widget;
    }

private:
    int averageCharWidth_;
    int charHeight_;
};

// value * numerator / denominator rounded to the nearest, halves away from zero;
// `value` itself when the denominator is 0.
int MulDivRounded(int value, int numerator, int denominator);

// The OK and Cancel buttons of a dialog, side by side from (x, y) in dialog units;
// OK is the default button.
void PlaceOkCancel(QDialog* dialog, const DialogUnits& units, int x, int y);

// Shows a path or file name in a label that may be narrower than it: shortened in
// the middle when it does not fit, the whole text in the tool tip.
void ShowFitted(QLabel* label, const QString& text);
