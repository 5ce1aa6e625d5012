/*
 * Checks the font and colour dialog: which face, style and size it opens on for a stored
 * TextFontRecord, that it lists only fixed-pitch faces, which keys close it, and that pressing OK
 * without a change, reached through the output setup dialog, leaves the stored font as it was.
 * Records become fonts through FontFromRecord at 96 dpi and come back through the output dialog's
 * StoreTo. Tests that depend on one monospaced family skip when it is not installed, because style
 * names and the fallback face depend on the family.
 */
#include "FontAndColourDialog.h"
#include "OutputSetupDialog.h"
#include "TextAppearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A fixed date for the output dialog, so what it shows does not depend on the clock.
const QDate kToday(2001, 6, 16);
const QString kMono = QStringLiteral("DejaVu Sans Mono"); // its upright style is "Book", not "Regular"

// Builds a record with only the fields the tests vary; italic is stored as 0 or 1.
TextFontRecord Record(const QString& face, int height, int weight, bool italic)
{
    TextFontRecord record;
    record.faceName = face;
    record.height = height;
    record.weight = weight;
    record.italic = italic ? 1 : 0;
    return record;
}

TEST(FontAndColourDialog, OpensOnTheStoredFontOrTheFaceThePagesUse)
{
    if (!QFontDatabase::hasFamily(kMono)) GTEST_SKIP() << "needs " << kMono.toStdString();
    struct Case {
        TextFontRecord record;
        QString face, style;
        int points;
    };
    // A proportional face falls back to the face the pages use, and the size shown is the height's
    // magnitude (-12 opens on 12). Weights 0 and 400 both open on the upright style, and 700 with
    // italic opens on the bold oblique one.
    const Case cases[] = {
        {Record(QStringLiteral("Courier New"), -8, 0, false), PageFace(QStringLiteral("Courier New")), QString(), 8},
        {Record(QStringLiteral("DejaVu Sans"), -8, 0, false), PageFace(QStringLiteral("Courier New")), QString(), 8},
        {Record(kMono, -8, 0, false), kMono, QStringLiteral("Book"), 8},
        {Record(kMono, -12, 400, false), kMono, QStringLiteral("Book"), 12},
        {Record(kMono, -10, 700, true), kMono, QStringLiteral("Bold Oblique"), 10},
        {Record(kMono, -10, 0, true), kMono, QStringLiteral("Oblique"), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.faceName.toStdString() + " " + std::to_string(c.record.weight));
        const CommonDialogs::FontChoice initial{FontFromRecord(c.record, 96), QColor(0, 255, 0)};
        CFontAndColourDialog dialog(initial);
        EXPECT_EQ(dialog.FaceBox()->currentText(), c.face);
        // An empty style means the row does not pin the style name of a fallback face.
        if (!c.style.isEmpty()) {
            EXPECT_EQ(dialog.StyleBox()->currentText(), c.style);
        }
        EXPECT_EQ(dialog.SizeBox()->value(), c.points);
        EXPECT_EQ(dialog.Choice().font.italic(), c.record.italic != 0);
        // Opening must not alter the font: Choice without a change returns exactly the font that
        // was given.
        EXPECT_EQ(dialog.Choice().font, initial.font) << "untouched, the font comes back as given";
    }
}

TEST(FontAndColourDialog, OffersFixedPitchFacesOnlyAndGivesTheChange)
{
    if (!QFontDatabase::hasFamily(kMono)) GTEST_SKIP() << "needs " << kMono.toStdString();
    const CommonDialogs::FontChoice initial{FontFromRecord(Record(kMono, -8, 0, false), 96), QColor(0, 255, 0)};
    CFontAndColourDialog dialog(initial);
    QStringList faces;
    for (int i = 0; i < dialog.FaceBox()->count(); ++i) faces << dialog.FaceBox()->itemText(i);
    EXPECT_FALSE(faces.contains(QStringLiteral("DejaVu Sans")));
    // Each listed face must pass the same fixed-pitch check the pages use.
    for (const QString& face : faces) EXPECT_TRUE(IsFixedPitchFace(face)) << face.toStdString();

    // Setting the controls directly, without clicks, still updates Choice.
    dialog.StyleBox()->setCurrentText(QStringLiteral("Bold"));
    dialog.SizeBox()->setValue(11);
    dialog.UnderlineBox()->click();
    const QFont chosen = dialog.Choice().font;
    EXPECT_EQ(chosen.family(), kMono);
    EXPECT_EQ(chosen.weight(), QFont::Bold);
    EXPECT_FALSE(chosen.italic());
    EXPECT_EQ(chosen.pointSize(), 11);
    EXPECT_TRUE(chosen.underline());
}

TEST(FontAndColourDialog, EnterAndEscapeInsideCloseTheWholeDialog)
{
    const CommonDialogs::FontChoice initial{FontFromRecord(TextFontRecord(), 96), QColor(0, 255, 0)};
    for (const auto& [key, result] :
         {std::pair{Qt::Key_Return, QDialog::Accepted}, std::pair{Qt::Key_Enter, QDialog::Accepted},
          std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
        SCOPED_TRACE(key);
        CFontAndColourDialog dialog(initial);
        dialog.show();
        for (QWidget* inside : {static_cast<QWidget*>(dialog.FaceBox()), static_cast<QWidget*>(dialog.SizeBox())}) {
            // -1 is not a QDialog result code, so the result checked below can only come from this
            // keypress.
            dialog.setResult(-1);
            // The dialog is shown again because the previous key closed it.
            dialog.show();
            inside->setFocus();
            // Return and Enter accept and Escape rejects, even while a combo box or spin box has
            // focus and could take the key itself.
            QTest::keyClick(inside, key);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), result);
        }
    }
}

// The output dialog with the real font dialog, closed with Enter at once.
TEST(FontAndColourDialog, OkWithoutAChangeLeavesTheStoredFont)
{
    const TextFontRecord records[] = {TextFontRecord(), Record(kMono, -8, 0, false), Record(kMono, -12, 700, true)};
    for (const TextFontRecord& record : records) {
        SCOPED_TRACE(record.faceName.toStdString());
        TelvarSettings settings;
        settings.TextFont = record;
        COutputSetupDialog dialog(settings, QtCommonDialogs(), nullptr, kToday);
        // This is queued before the click because the font dialog runs modally inside click. The
        // timer fires from that dialog's event loop and presses Return on it.
        QTimer::singleShot(0, [] {
            QWidget* font = QApplication::activeModalWidget();
            // A failing ASSERT here leaves only the lambda, not the test.
            ASSERT_NE(qobject_cast<CFontAndColourDialog*>(font), nullptr);
            QTest::keyClick(font, Qt::Key_Return);
        });
        dialog.FontButton()->click();
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.TextFont.faceName, record.faceName);
        EXPECT_EQ(stored.TextFont.height, record.height);
        EXPECT_EQ(stored.TextFont.weight, record.weight);
        EXPECT_EQ(stored.TextFont.italic, record.italic);
        // and the pages stay in columns, upright unless the record says otherwise
        const QFont page = PageFontFromRecord(stored.TextFont);
        EXPECT_TRUE(IsFixedPitchFace(page.family())) << page.family().toStdString();
        EXPECT_EQ(page.italic(), record.italic != 0);
    }
}

} // namespace
