/*
 * Google tests drive COutputSetupDialog through its widget accessors, with ScriptedCommonDialogs
 * answering file, folder, font, colour and message requests from queued replies and recording each
 * request it receives. Each test builds a TelvarSettings, constructs the dialog from it with a
 * fixed date, clicks or types into widgets, and then calls StoreTo on a fresh TelvarSettings to
 * read what the dialog would save. A reply must be queued before the click that consumes it, and a
 * queued std::nullopt acts as a cancelled dialog. RunOutputSetupDialog is tested through a
 * DialogRun whose exec callback stands in for the modal loop.
 */
#include "OutputSetupDialog.h"
#include "QtPrinters.h"
#include "ScriptedCommonDialogs.h"
#include "TextAppearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using uitest::ScriptedCommonDialogs;

namespace {

// Fixing the date keeps the log file names predictable: 2001-06-16 gives the "T010616" prefix
// checked below.
const QDate kToday(2001, 6, 16);

// Every stored setting as one text, to compare whole settings.
QString Stored(const TelvarSettings& s)
{
    // Only these fields are compared; joining them with '|' keeps a change moving text from one
    // field to its neighbour from matching.
    return QStringList{s.BoolsText(),       s.IntsText(), s.ColorsText(), s.RcvText(),
                       s.TextFont.faceName, s.Callsign,   s.OutWavePath,  s.TelemPath}
        .join('|');
}

} // namespace

TEST(OutputSetupDialog, ShowsTheFreeSpaceInWholeMinutesOfRecording)
{
    struct Case {
        long long freeBytes;
        const char* text;
    };
    // 96000000 bytes gives 100 minutes, so one minute is 960000 bytes; 959999 is one byte short
    // and floors to 0, and 0 bytes gives no text at all.
    const Case cases[] = {{96000000, " 100 Minutes Disk Space"}, {959999, " 0 Minutes Disk Space"}, {0, ""}};
    for (const Case& c : cases) EXPECT_EQ(COutputSetupDialog::DiskSpaceText(c.freeBytes), c.text) << c.freeBytes;

    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.OutWavePath = "/tmp/rec.wav";
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    // The label comes from a real free-space query, so only its shape is checked, not the number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ \\d+ Minutes Disk Space$"))
                    .match(dialog.DiskSpaceLabel()->text())
                    .hasMatch())
        << dialog.DiskSpaceLabel()->text().toStdString() << ": the library measures the recording's folder";
    EXPECT_EQ(dialog.OutWavePathLabel()->toolTip(), "/tmp/rec.wav");
}

TEST(OutputSetupDialog, ChoosingARecordingFileShowsItAndItsSpace)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    // The answer is queued first; the button click consumes it.
    common.files.push_back(QStringLiteral("/data/new.wav"));
    dialog.OutWaveFileButton()->click();
    ASSERT_EQ(common.fileRequests.size(), 1u);
    EXPECT_EQ(common.fileRequests[0].kind, CommonDialogs::FileRequest::Kind::OpenOrNew);
    EXPECT_EQ(common.fileRequests[0].filter, "Wave Files (*.wav)");
    EXPECT_EQ(common.fileRequests[0].defaultSuffix, "wav");
    // The file dialog opens on the current recording path, which is the default one here.
    EXPECT_EQ(common.fileRequests[0].initialFile, settings.OutWavePath);
    EXPECT_EQ(dialog.OutWavePathLabel()->toolTip(), "/data/new.wav");
    EXPECT_FALSE(dialog.DiskSpaceLabel()->text().isEmpty()) << "the space where the new file would go";
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.OutWavePath, "/data/new.wav");
}

TEST(OutputSetupDialog, AppendingClearsAndGreysTheTimestamp)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.AppendWave = true;
    settings.TimestampWaveName = true;
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    // Appending overrides the stored timestamp flag: the box starts unticked and greyed although
    // settings asked for a timestamp.
    EXPECT_FALSE(dialog.TimestampBox()->isChecked());
    EXPECT_FALSE(dialog.TimestampBox()->isEnabled());
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_FALSE(stored.TimestampWaveName);

    dialog.AppendBox()->click();
    EXPECT_TRUE(dialog.TimestampBox()->isEnabled());
    // Ticking the timestamp while appending is off, then turning appending back on, must clear it
    // again, not just grey it.
    dialog.TimestampBox()->click();
    dialog.AppendBox()->click();
    EXPECT_FALSE(dialog.TimestampBox()->isChecked());
    EXPECT_FALSE(dialog.TimestampBox()->isEnabled());
}

TEST(OutputSetupDialog, TakesTheCallSignInCapitalsAndShowsTheLogFileNames)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    // The default call sign appears upper-cased in the file name.
    EXPECT_EQ(dialog.LogRawBox()->text(), "Log to File \"T010616@CALLNOTSET.raw\"");

    dialog.CallsignEdit()->clear();
    // Typed in lower case; the dialog upper-cases it and keeps the '/'.
    QTest::keyClicks(dialog.CallsignEdit(), "dl1abc/p");
    EXPECT_EQ(dialog.LogRawBox()->text(), "Log to File \"T010616@DL1ABC/P.raw\"");
    EXPECT_EQ(dialog.LogTlmBox()->text(), "Log to File \"T010616@DL1ABC/P.tlm\"");
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.Callsign, "DL1ABC/P");

    dialog.CallsignEdit()->clear();
    // 26 letters go in but only the first 20 are kept.
    QTest::keyClicks(dialog.CallsignEdit(), "abcdefghijklmnopqrstuvwxyz");
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.Callsign, "ABCDEFGHIJKLMNOPQRST");
}

TEST(OutputSetupDialog, TheFolderChoiceIsAFolderChooserAndTheFolderEndsInASeparator)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.TelemPath = "/home/op/";
    COutputSetupDialog dialog(settings, common, nullptr, kToday);

    // Two replies: a folder for this click and a cancel for the second click.
    common.files = {QStringLiteral("/home/op/Logs"), std::nullopt};
    dialog.FolderButton()->click();
    ASSERT_EQ(common.fileRequests.size(), 1u);
    const CommonDialogs::FileRequest& request = common.fileRequests[0];
    EXPECT_EQ(request.kind, CommonDialogs::FileRequest::Kind::Folder);
    EXPECT_EQ(request.title, "Select Telemetry Data Folder");
    EXPECT_EQ(request.initialFile, "/home/op/");
    TelvarSettings stored;
    dialog.StoreTo(stored);
    // The chosen folder has no trailing '/', so the dialog appends one.
    EXPECT_EQ(stored.TelemPath, "/home/op/Logs/");
    EXPECT_EQ(dialog.FolderLabel()->toolTip(), "/home/op/Logs/");

    dialog.FolderButton()->click(); // cancelled
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.TelemPath, "/home/op/Logs/");
}

TEST(OutputSetupDialog, ShowsAndKeepsTheServerDataFormat)
{
    struct Case {
        int stored, shown;
    };
    // 0 and 2 are shown as stored; 7 and -1 fall back to button 0, and accepting then saves 0 in
    // their place.
    const Case cases[] = {{0, 0}, {2, 2}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.ServerDataFormat = c.stored;
        COutputSetupDialog dialog(settings, common, nullptr, kToday);
        EXPECT_TRUE(dialog.DataFormatButton(c.shown)->isChecked());
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.ServerDataFormat, c.shown);
    }
}

TEST(OutputSetupDialog, AcceptsOnlyAWholePortNumber)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    dialog.ServerPortEdit()->setText("20x0");
    dialog.accept();
    // A non-integer port blocks acceptance and raises one message instead.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(common.messages, QStringList{"Please enter an integer."});

    dialog.ServerPortEdit()->setText("2000");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.ServerPort, 2000);
}

TEST(OutputSetupDialog, FontHeightsConvertBetweenPointsAndScreenPixels)
{
    struct Case {
        int points, dotsPerInch, pixels;
    };
    // Heights are negative and the sign carries through; e.g. -8 pt at 96 dpi is -8*96/72 =
    // -10.67, rounded to -11, and back -11*72/96 = -8.25, rounded to -8, so each pair round-trips.
    const Case cases[] = {{-8, 96, -11}, {-10, 96, -13}, {-8, 120, -13}, {-12, 72, -12}};
    for (const Case& c : cases) {
        // Packs both inputs into one trace number, e.g. -8 and 96 give -7904.
        SCOPED_TRACE(c.points * 1000 + c.dotsPerInch);
        EXPECT_EQ(PointsToPixelHeight(c.points, c.dotsPerInch), c.pixels);
        EXPECT_EQ(PixelsToPointHeight(c.pixels, c.dotsPerInch), c.points);
    }
}

TEST(OutputSetupDialog, FontAndColoursComeFromTheCommonDialogsAndStayOnCancel)
{
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.Callsign = "G4XYZ";
    COutputSetupDialog dialog(settings, common, nullptr, kToday);
    // Uses the dialog's own vertical dpi so the expected sizes match the screen the test runs on.
    const int dotsPerInch = dialog.logicalDpiY();

    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPixelSize(16);
    chosen.setWeight(QFont::Bold);
    chosen.setUnderline(true);
    // The first request of each kind is cancelled; the second returns a bold, underlined 16-pixel
    // font in red, and blue.
    common.fonts = {std::nullopt, CommonDialogs::FontChoice{chosen, QColor(255, 0, 0)}};
    common.colours = {std::nullopt, QColor(0, 0, 255)};

    dialog.FontButton()->click(); // cancelled
    dialog.BackColourButton()->click();
    TelvarSettings stored;
    dialog.StoreTo(stored);
    // Cancelled font and colour dialogs leave every stored setting as it came in.
    EXPECT_EQ(Stored(stored), Stored(settings));

    dialog.FontButton()->click();
    dialog.BackColourButton()->click();
    ASSERT_EQ(common.fontRequests.size(), 2u);
    const CommonDialogs::FontChoice& asked = common.fontRequests[0];
    EXPECT_EQ(asked.font.family(), PageFace("Courier New")); // the face the pages are drawn in
    // The default height of -8 points goes in as a positive pixel size, hence the negation.
    EXPECT_EQ(asked.font.pixelSize(), -PointsToPixelHeight(-8, dotsPerInch));
    // Default text colour is green and default background black, as passed to the dialogs.
    EXPECT_EQ(asked.colour, QColor(0, 255, 0));
    EXPECT_EQ(common.colourRequests[0], QColor(0, 0, 0));

    dialog.StoreTo(stored);
    EXPECT_EQ(stored.TextFont.faceName, "DejaVu Sans Mono");
    // The 16-pixel choice is stored as a negative point height for this screen.
    EXPECT_EQ(stored.TextFont.height, PixelsToPointHeight(-16, dotsPerInch));
    EXPECT_EQ(stored.TextFont.weight, 700);
    EXPECT_EQ(stored.TextFont.underline, 1);
    // The dialog never changes pitchAndFamily; it is carried over from the settings.
    EXPECT_EQ(stored.TextFont.pitchAndFamily, settings.TextFont.pitchAndFamily);
    EXPECT_EQ(stored.TextColor, 0x0000FF); // red in the low byte
    // Blue, QColor(0, 0, 255), lands in the high byte.
    EXPECT_EQ(stored.BackColor, 0xFF0000);

    // the font handed back as it was asked: the record stays, even where the dialog
    // showed another face or a weight of its own
    COutputSetupDialog again(settings, common, nullptr, kToday);
    common.fonts = {common.fontRequests[0]};
    again.FontButton()->click();
    again.StoreTo(stored);
    EXPECT_EQ(Stored(stored), Stored(settings));
}

TEST(OutputSetupDialog, RunStoresOnOkAndLeavesTheServerSwitchToTheCaller)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        ScriptedCommonDialogs common;
        common.files = {QStringLiteral("/data/Logs")};
        DialogRun run;
        run.commonDialogs = &common;
        // Replaces the modal loop: it sets widgets, then accepts or rejects and hands back the
        // result.
        run.exec = [&](QDialog& d) {
            auto& dialog = static_cast<COutputSetupDialog&>(d);
            dialog.LogRawBox()->click();
            EXPECT_EQ(dialog.LogHistoryBox()->text(), "History (CSV)");
            EXPECT_FALSE(dialog.LogHistoryBox()->isChecked()) << "off by default";
            dialog.LogHistoryBox()->click();
            dialog.ServerEnabledBox()->click();
            dialog.RecordWaveBox()->click();
            dialog.FolderButton()->click();
            if (ok) dialog.accept();
            else dialog.reject();
            return dialog.result();
        };
        TelvarSettings settings;
        const QString before = Stored(settings);
        const OutputSetupResult result = RunOutputSetupDialog(nullptr, settings, run);
        EXPECT_EQ(result.accepted, ok);
        // Even on OK the server switch is not written into settings; it comes back only in
        // result.serverEnabled.
        EXPECT_FALSE(settings.ServerEnabled);
        if (!ok) {
            // On cancel nothing is stored, though boxes were ticked and a folder chosen.
            EXPECT_EQ(Stored(settings), before);
            continue;
        }
        EXPECT_TRUE(result.serverEnabled);
        EXPECT_TRUE(settings.LogRaw);
        EXPECT_TRUE(settings.LogHistory);
        EXPECT_TRUE(settings.RecordWave);
        // The queued folder had no trailing separator; one is appended.
        EXPECT_EQ(settings.TelemPath, "/data/Logs/");
    }
}

TEST(OutputSetupDialog, CaptionsFitAtTheDefaultFontAndAt125Percent)
{
    const QFont normal = QApplication::font();
    // Each scale sets the application font before the dialog is built, so its layout is measured
    // at that size.
    for (const qreal scale : {1.0, 1.25}) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        QApplication::setFont(font);
        // the default call sign shows whole; the longest is shortened, whole in the tip
        for (const char* callsign : {"CallNotSet", "WWWWWWWWWWWWWWWWWWWW"}) {
            SCOPED_TRACE(testing::Message() << scale << " " << callsign);
            ScriptedCommonDialogs common;
            TelvarSettings settings;
            settings.Callsign = QLatin1String(callsign);
            // This date gives the "T261215" prefix used in the expected name.
            COutputSetupDialog dialog(settings, common, nullptr, QDate(2026, 12, 15));
            for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
                // Push buttons need their text width plus 8 pixels; checkboxes and radio buttons
                // use their size hint.
                const int needed = qobject_cast<QPushButton*>(button)
                                       ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                                       : button->sizeHint().width();
                EXPECT_LE(needed, button->width()) << button->text().toStdString();
            }
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (!label->toolTip().isEmpty()) continue; // a path shortened to fit, whole in its tip
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            }
            const QString name = QStringLiteral("T261215@%1.raw").arg(QString::fromLatin1(callsign).toUpper());
            EXPECT_EQ(dialog.LogRawBox()->toolTip(), QStringLiteral("Log to File \"%1\"").arg(name));
            // Only the default call sign fits whole in the caption; the twenty W's are shortened
            // there, while the tooltip always holds the full name.
            EXPECT_EQ(dialog.LogRawBox()->text().contains(name), callsign[0] == 'C');
        }
    }
    // Restores the application font so later tests run at the default size.
    QApplication::setFont(normal);
}
