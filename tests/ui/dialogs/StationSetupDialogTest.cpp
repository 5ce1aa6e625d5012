#include "StationSetupDialog.h"
#include "QtPrinters.h"
#include "ScriptedCommonDialogs.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using uitest::ScriptedCommonDialogs;

namespace {

const QString kIssFile = QStringLiteral(TELVAR_SOURCE_DIR "/tests/orbit/fixtures/iss.tle");
const QString kSecretUrl = QStringLiteral("https://op:hunter2@db.example.org/api/telemetry/?token=s3cret");

TelvarSettings Sharing()
{
    TelvarSettings s;
    s.Callsign = QStringLiteral("DL0TEST");
    s.StationLatitude = QStringLiteral("49.73145");
    s.StationLongitude = QStringLiteral("8.95564W");
    s.ShareTelemetry = true;
    s.SidsUrl = kSecretUrl;
    s.NoradId = 25544;
    return s;
}

} // namespace

TEST(StationSetupDialog, AStoredUrlIsShownMaskedAndKeptUntilRetypedWhole)
{
    struct Case {
        const char* what;
        QString typed; // null: left as shown
        QString stored;
        bool accepted;
    };
    const Case cases[] = {
        {"untouched", QString(), kSecretUrl, true},
        {"edited around the mask", QStringLiteral("https://op:***@db.example.org/api/v2/?token=***"), kSecretUrl,
         false},
        {"retyped whole", QStringLiteral("https://db.example.org/v2/?token=n3w"),
         QStringLiteral("https://db.example.org/v2/?token=n3w"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCommonDialogs common;
        CStationSetupDialog dialog(Sharing(), common);
        EXPECT_FALSE(dialog.UrlEdit()->text().contains("hunter2"));
        EXPECT_FALSE(dialog.UrlEdit()->text().contains("s3cret"));
        EXPECT_TRUE(dialog.UrlEdit()->text().startsWith("https://")) << qPrintable(dialog.UrlEdit()->text());
        if (!c.typed.isNull()) dialog.UrlEdit()->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(common.messages.isEmpty(), c.accepted) << qPrintable(common.messages.join('\n'));
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.SidsUrl, c.stored) << "a refused OK leaves the stored URL";
    }
}

TEST(StationSetupDialog, OkNeedsSettingsThatCanShareAndAnOrbitThatCanBeRead)
{
    struct Case {
        const char* what;
        std::function<void(CStationSetupDialog&)> change;
        const char* messagePart; // empty: accepted
    };
    const Case cases[] = {
        {"as stored", [](CStationSetupDialog&) {}, ""},
        {"no catalogue number", [](CStationSetupDialog& d) { d.NoradEdit()->clear(); }, "norad-id"},
        {"a catalogue number that is none", [](CStationSetupDialog& d) { d.NoradEdit()->setText("ISS"); },
         "catalogue number"},
        {"no position", [](CStationSetupDialog& d) { d.LongitudeEdit()->clear(); }, "latitude and longitude"},
        {"a latitude beyond the pole", [](CStationSetupDialog& d) { d.LatitudeEdit()->setText("95N"); }, "latitude"},
        {"no position is fine when nothing needs one",
         [](CStationSetupDialog& d) {
             d.ShareBox()->setChecked(false);
             d.LatitudeEdit()->clear();
         },
         ""},
        {"a downlink that is none", [](CStationSetupDialog& d) { d.DownlinkEdit()->setText("2m band"); }, "Hz"},
        {"an unknown satellite",
         [](CStationSetupDialog& d) {
             d.SatelliteEdit()->setText("AO-7");
             d.TleButton()->click();
         },
         "no satellite \"AO-7\""},
        {"the satellite in the TLE file",
         [](CStationSetupDialog& d) {
             d.SatelliteEdit()->setText("25544");
             d.TleButton()->click();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCommonDialogs common;
        common.files = {kIssFile};
        CStationSetupDialog dialog(Sharing(), common);
        c.change(dialog);
        dialog.accept();
        const bool accepted = *c.messagePart == '\0';
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted);
        if (accepted) {
            EXPECT_TRUE(common.messages.isEmpty()) << qPrintable(common.messages.join('\n'));
        } else {
            ASSERT_EQ(common.messages.size(), 1);
            EXPECT_TRUE(common.messages[0].contains(QLatin1String(c.messagePart))) << qPrintable(common.messages[0]);
            EXPECT_FALSE(common.messages[0].contains("hunter2"));
        }
    }
}

TEST(StationSetupDialog, RunStoresEveryValueOnOkAndNothingOnCancel)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        ScriptedCommonDialogs common;
        common.files = {kIssFile};
        DialogRun run;
        run.commonDialogs = &common;
        run.exec = [&](QDialog& d) {
            auto& dialog = static_cast<CStationSetupDialog&>(d);
            EXPECT_FALSE(dialog.UrlEdit()->isEnabled()) << "sharing is off by default";
            dialog.LatitudeEdit()->setText("33.9S");
            dialog.LongitudeEdit()->setText("18.4");
            dialog.AltitudeBox()->setValue(42);
            dialog.ShareBox()->click();
            EXPECT_TRUE(dialog.UrlEdit()->isEnabled());
            dialog.UrlEdit()->setText("http://localhost:8080/sids");
            dialog.NoradEdit()->setText("25544");
            dialog.TleButton()->click();
            EXPECT_EQ(dialog.TleLabel()->text(), "iss.tle");
            dialog.SatelliteEdit()->setText("ISS");
            dialog.DownlinkEdit()->setText("145800000");
            dialog.MinElevationBox()->setValue(7.5);
            if (ok) dialog.accept();
            else dialog.reject();
            return dialog.result();
        };
        TelvarSettings settings;
        const bool accepted = RunStationSetupDialog(nullptr, settings, run);
        EXPECT_EQ(accepted, ok);
        EXPECT_TRUE(common.messages.isEmpty()) << qPrintable(common.messages.join('\n'));
        const TelvarSettings defaults;
        EXPECT_EQ(settings.StationLatitude, ok ? "33.9S" : defaults.StationLatitude);
        EXPECT_EQ(settings.StationLongitude, ok ? "18.4" : defaults.StationLongitude);
        EXPECT_EQ(settings.StationAltitudeM, ok ? 42.0 : 0.0);
        EXPECT_EQ(settings.ShareTelemetry, ok);
        EXPECT_EQ(settings.SidsUrl, ok ? "http://localhost:8080/sids" : QString());
        EXPECT_EQ(settings.NoradId, ok ? 25544 : 0);
        EXPECT_EQ(settings.TleFile, ok ? kIssFile : QString());
        EXPECT_EQ(settings.OrbitSatellite, ok ? "ISS" : QString());
        EXPECT_EQ(settings.DownlinkHz, ok ? 145800000.0 : 0.0);
        EXPECT_EQ(settings.MinElevationDeg, ok ? 7.5 : 0.0);
    }
}
