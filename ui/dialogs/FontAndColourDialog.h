#pragma once

#include "CommonDialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The font dialog of the page windows: face, style, size in points, underline and
// strike-out, and the text colour, with a sample. It offers the fixed-pitch faces
// only, since the pages are laid out in columns, and opens on the style closest to
// the given weight and slant. Left as it opened, it gives back the very font it was
// given, so OK without a change changes nothing.
class CFontAndColourDialog : public QDialog {
    Q_OBJECT

public:
    explicit CFontAndColourDialog(const CommonDialogs::FontChoice& initial, QWidget* parent = nullptr);

    CommonDialogs::FontChoice Choice() const;

    QComboBox* FaceBox() const { return face_; }
    QComboBox* StyleBox() const { return style_; }
    QSpinBox* SizeBox() const { return size_; }
    QCheckBox* UnderlineBox() const { return underline_; }
    QCheckBox* StrikeOutBox() const { return strikeOut_; }

private:
    // The face's styles, with the one closest to weight and slant chosen.
    void ShowStyles(int weight, bool slanted);
    void ShowColour();
    void ShowSample();
    QFont Selected() const;

    const CommonDialogs::FontChoice initial_;
    QColor colour_;
    QFont openedWith_; // the selection as the dialog opened
    QComboBox* face_;
    QComboBox* style_;
    QSpinBox* size_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QPushButton* colourButton_;
    QLabel* sample_;
};
