/*
 * Builds the font dialog's controls and keeps a sample label showing the font they describe.
 * Selected() assembles a QFont from the face, the style name, the point size and the two check
 * boxes, and each control change calls ShowSample to apply it to the sample. A face change first
 * rebuilds the style list, aiming at the weight and slant the sample showed until then. The
 * selection is recorded once every control holds its starting value, and Choice() compares against
 * that record so an unchanged selection hands back the caller's own font.
 */
#include "FontAndColourDialog.h"

#include "TextAppearance.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace {

// Upper bound of the size spin box; the lower bound is 1 point.
constexpr int kLargestPoints = 96;
constexpr int kSlantMismatch = 10000; // outweighs any difference of weight

// Italic and oblique both count as slanted; only StyleNormal is upright.
bool Slanted(const QFont& font) { return font.style() != QFont::StyleNormal; }

} // namespace

CFontAndColourDialog::CFontAndColourDialog(const CommonDialogs::FontChoice& initial, QWidget* parent)
    : QDialog(parent),
      initial_(initial),
      colour_(initial.colour)
{
    setWindowTitle(QStringLiteral("Font"));

    face_ = new QComboBox(this);
    face_->addItems(FixedPitchFaces());
    const QString family = initial.font.family();
    if (face_->findText(family) < 0) face_->insertItem(0, family); // the pages' face is always offered
    // After the insert the face is always found, so the index set here is never -1.
    face_->setCurrentIndex(face_->findText(family));
    style_ = new QComboBox(this);
    // Must come after face_ is filled, since ShowStyles reads the face's current text; the
    // caller's weight and slant pick the starting style.
    ShowStyles(initial.font.weight(), Slanted(initial.font));
    size_ = new QSpinBox(this);
    size_->setRange(1, kLargestPoints);
    const int points = initial.font.pointSize();
    // A font sized in pixels reports pointSize() -1, so its size is taken from QFontInfo and
    // rounded instead; setValue then clamps it into 1 to 96.
    size_->setValue(points > 0 ? points : qRound(QFontInfo(initial.font).pointSizeF()));

    underline_ = new QCheckBox(QStringLiteral("&Underline"), this);
    underline_->setChecked(initial.font.underline());
    strikeOut_ = new QCheckBox(QStringLiteral("Stri&keout"), this);
    strikeOut_->setChecked(initial.font.strikeOut());
    colourButton_ = new QPushButton(QStringLiteral("&Color..."), this);
    ShowColour();
    // A cancelled colour dialog returns an invalid colour, which leaves colour_ unchanged; the
    // swatch is redrawn either way.
    connect(colourButton_, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(colour_, this);
        if (chosen.isValid()) colour_ = chosen;
        ShowColour();
    });

    sample_ = new QLabel(QStringLiteral("AaBbYyZz 0123456789"), this);
    sample_->setAlignment(Qt::AlignCenter);
    // Room for about 36 average characters and 4 lines, measured in the label's own font before
    // the sample font is applied.
    sample_->setMinimumSize(sample_->fontMetrics().averageCharWidth() * 36, sample_->fontMetrics().height() * 4);
    auto* sampleBox = new QGroupBox(QStringLiteral("Sample"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Font:"), face_);
    fields->addRow(QStringLiteral("Font st&yle:"), style_);
    fields->addRow(QStringLiteral("&Size:"), size_);
    auto* effects = new QHBoxLayout;
    effects->addWidget(underline_);
    effects->addWidget(strikeOut_);
    effects->addStretch();
    effects->addWidget(colourButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(effects);
    layout->addWidget(sampleBox);
    layout->addWidget(buttons);

    ShowSample();
    // Taken after every control has its starting value, so it equals what Selected() returns if
    // the user changes nothing.
    openedWith_ = Selected();

    // The handlers are connected only now, so filling the controls above ran no style rebuild or
    // sample update.
    connect(face_, &QComboBox::currentIndexChanged, this, [this] {
        // the new face in the weight and slant shown so far
        ShowStyles(sample_->font().weight(), Slanted(sample_->font()));
        ShowSample();
    });
    connect(style_, &QComboBox::currentIndexChanged, this, &CFontAndColourDialog::ShowSample);
    connect(size_, &QSpinBox::valueChanged, this, &CFontAndColourDialog::ShowSample);
    connect(underline_, &QCheckBox::toggled, this, &CFontAndColourDialog::ShowSample);
    connect(strikeOut_, &QCheckBox::toggled, this, &CFontAndColourDialog::ShowSample);
}

// Returns the caller's font untouched when the selection still equals the recorded one, so what
// Selected() does not rebuild, such as a size given in pixels, survives an OK with no change; the
// colour is always the current one.
CommonDialogs::FontChoice CFontAndColourDialog::Choice() const
{
    const QFont selected = Selected();
    return {selected == openedWith_ ? initial_.font : selected, colour_};
}

void CFontAndColourDialog::ShowStyles(int weight, bool slanted)
{
    // Blocks currentIndexChanged while the list is cleared and refilled, so ShowSample is not run
    // for each item added.
    const QSignalBlocker blocker(style_);
    style_->clear();
    const QString face = face_->currentText();
    int closest = 0;
    int closestDistance = INT_MAX;
    // Only a strictly smaller distance replaces the best so far, so among equal distances the
    // first style listed wins.
    for (const QString& style : QFontDatabase::styles(face)) {
        const QFont font = QFontDatabase::font(face, style, 10); // any size shows weight and slant
        // Example: for weight 700 upright, a face with Regular (weight 400) and Bold Italic
        // (weight 700) scores Regular 300 and Bold Italic 0 + 10000, so Regular is chosen:
        // matching slant outranks matching weight.
        const int distance = qAbs(font.weight() - weight) + (Slanted(font) != slanted ? kSlantMismatch : 0);
        if (distance < closestDistance) {
            closestDistance = distance;
            closest = style_->count();
        }
        style_->addItem(style);
    }
    style_->setCurrentIndex(closest);
}

void CFontAndColourDialog::ShowColour()
{
    QPixmap swatch(16, 16);
    swatch.fill(colour_);
    colourButton_->setIcon(QIcon(swatch));
}

void CFontAndColourDialog::ShowSample() { sample_->setFont(Selected()); }

QFont CFontAndColourDialog::Selected() const
{
    // Built from the style name, not from weight and italic flags, so the sample shows a style the
    // face really has; the size is in points.
    QFont font = QFontDatabase::font(face_->currentText(), style_->currentText(), size_->value());
    font.setUnderline(underline_->isChecked());
    font.setStrikeOut(strikeOut_->isChecked());
    return font;
}
