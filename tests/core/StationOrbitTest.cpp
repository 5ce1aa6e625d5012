// The orbit pane's text and the shared look angles, on a fixed clock with a test TLE:
// the tracker's own figures (verified in tests/orbit) are what the pane must show.
#include "StationOrbit.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbit;

namespace {

const QString kIssFile = QStringLiteral(TELVAR_SOURCE_DIR "/tests/orbit/fixtures/iss.tle");
const GroundStation kStation{49.73145, -8.95564, 120.0};

TelvarSettings OrbitSettings()
{
    TelvarSettings s;
    s.TleFile = kIssFile;
    s.StationLatitude = QStringLiteral("49.73145");
    s.StationLongitude = QStringLiteral("8.95564W");
    s.StationAltitudeM = 120.0;
    s.DownlinkHz = 145800000.0;
    s.MinElevationDeg = 10.0;
    return s;
}

// The fixture's set, read the way the pane's tracker reads it.
SatelliteTracker Tracker(double downlinkHz)
{
    std::vector<Tle> tles;
    TleError error;
    EXPECT_TRUE(ReadTleFile(kIssFile.toStdString(), &tles, &error)) << error.Text();
    SatelliteTracker tracker;
    EXPECT_EQ(tracker.Init(tles.at(0), kStation, downlinkHz), Sgp4Error::kNone);
    return tracker;
}

QString HoursMinutes(UtcTime time)
{
    // "10:21" for 10:21:59.7: the minute it begins in, not the nearest
    return QString::fromStdString(FormatIso8601(time, 6).substr(11, 5));
}

} // namespace

TEST(StationOrbit, ThePaneShowsTheNextPassBelowTheHorizonAndTheLookAnglesAboveIt)
{
    CStationOrbit orbit;
    ASSERT_EQ(orbit.Apply(OrbitSettings()), QString());
    EXPECT_EQ(orbit.SatelliteText(), "ISS (ZARYA) (25544)");

    SatelliteTracker tracker = Tracker(145800000.0);
    const UtcTime start = UtcFromCalendar(2020, 1, 2);
    std::vector<Pass> passes;
    ASSERT_EQ(tracker.Passes(start, AddSeconds(start, 3 * 86400.0), 10.0, &passes), Sgp4Error::kNone);
    ASSERT_GE(passes.size(), 4u);
    Observation look;

    // below the horizon: the next pass, dated when it comes on another day than now
    int sameDay = 0;
    int otherDay = 0;
    for (size_t i = 1; i < passes.size(); ++i) {
        // the first moment below the horizon after the pass before (it set below 10 degrees first)
        UtcTime now = passes[i - 1].los;
        do {
            now = AddSeconds(now, 30.0);
            ASSERT_EQ(tracker.Look(now, &look), Sgp4Error::kNone);
        } while (look.elevationDeg >= 0.0);
        if (now >= passes[i].aos) continue;
        const Pass& next = passes[i];
        const std::string aos = FormatIso8601(next.aos, 6);
        const bool today = aos.substr(0, 10) == FormatIso8601(now).substr(0, 10);
        const QString when =
            today ? HoursMinutes(next.aos)
                  : QStringLiteral("%1 Jan %2").arg(std::stoi(aos.substr(8, 2))).arg(HoursMinutes(next.aos));
        SCOPED_TRACE(aos);
        EXPECT_EQ(orbit.PaneText(now),
                  QStringLiteral("AOS %1 UTC, max %2\u00B0").arg(when).arg(std::lround(next.maxElevationDeg)));
        ++(today ? sameDay : otherDay);
    }
    EXPECT_GT(sameDay, 0);
    EXPECT_GT(otherDay, 0) << "three days of passes cross midnight";

    // at a pass's highest point: where to look and the Doppler
    ASSERT_EQ(tracker.Look(passes[0].tca, &look), Sgp4Error::kNone);
    const QString sign = look.dopplerHz < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    EXPECT_EQ(orbit.PaneText(passes[0].tca),
              QStringLiteral("AZ %1\u00B0 EL %2\u00B0 %3 km/s Doppler %4%5 Hz, LOS %6 UTC")
                  .arg(std::lround(look.azimuthDeg) % 360)
                  .arg(std::lround(look.elevationDeg))
                  .arg(look.rangeRateKmPerS, 0, 'f', 2)
                  .arg(sign)
                  .arg(std::lround(std::fabs(look.dopplerHz)))
                  .arg(HoursMinutes(passes[0].los)));
    // approaching it raises the frequency, receding lowers it
    EXPECT_TRUE(orbit.PaneText(AddSeconds(passes[0].tca, -60.0)).contains(QStringLiteral("Doppler +")));
    EXPECT_TRUE(orbit.PaneText(AddSeconds(passes[0].tca, 60.0)).contains(QStringLiteral("Doppler \u2212")));
    // the shared report's figures for the same moment
    const int64_t tcaMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(passes[0].tca.time_since_epoch()).count();
    const std::optional<CBlockSharing::Look> shared = orbit.LookAt(tcaMs);
    ASSERT_TRUE(shared.has_value());
    EXPECT_NEAR(shared->elevationDeg, look.elevationDeg, 0.01);
    EXPECT_NEAR(*shared->downlinkHz, 145800000.0 + look.dopplerHz, 5.0);

    // without a downlink the range rate stands in for the Doppler
    TelvarSettings noDownlink = OrbitSettings();
    noDownlink.DownlinkHz = 0.0;
    ASSERT_EQ(orbit.Apply(noDownlink), QString());
    EXPECT_TRUE(
        orbit.PaneText(passes[0].tca).contains(QStringLiteral(" %1 km/s, LOS").arg(look.rangeRateKmPerS, 0, 'f', 2)))
        << qPrintable(orbit.PaneText(passes[0].tca));
    EXPECT_FALSE(orbit.LookAt(tcaMs)->downlinkHz.has_value());

    // from the Antarctic the ISS (51.6 degrees) never rises 10 degrees
    TelvarSettings southPole = OrbitSettings();
    southPole.StationLatitude = QStringLiteral("89.9S");
    ASSERT_EQ(orbit.Apply(southPole), QString());
    EXPECT_EQ(orbit.PaneText(start), "No pass within 3 days");
}

TEST(StationOrbit, SettingsWithoutAUsableOrbitSayWhy)
{
    testsupport::TempDir dir;
    const QString damaged = QString::fromStdString(dir.File("damaged.tle"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ISS (ZARYA)\n"
                   "1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9128\n"
                   "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6061\n");
    }
    struct Case {
        const char* what;
        QString tleFile, satellite, latitude;
        const char* wantedPart; // empty: no orbit and nothing to say
    };
    const Case cases[] = {
        {"no TLE file", QString(), QString(), QStringLiteral("49.7"), ""},
        {"a missing file", QStringLiteral("/nonexistent/x.tle"), QString(), QStringLiteral("49.7"),
         "/nonexistent/x.tle"},
        {"a bad checksum names the line", damaged, QString(), QStringLiteral("49.7"), "line 2"},
        {"an unknown satellite", kIssFile, QStringLiteral("AO-7"), QStringLiteral("49.7"), "no satellite \"AO-7\""},
        {"no station position", kIssFile, QString(), QString(), "latitude and longitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelvarSettings s = OrbitSettings();
        s.TleFile = c.tleFile;
        s.OrbitSatellite = c.satellite;
        s.StationLatitude = c.latitude;
        CStationOrbit orbit;
        const QString problem = orbit.Apply(s);
        EXPECT_FALSE(orbit.Active());
        EXPECT_EQ(orbit.PaneText(UtcFromCalendar(2020, 1, 2)), QString());
        EXPECT_FALSE(orbit.LookAt(1577944800000).has_value());
        if (*c.wantedPart == '\0') EXPECT_EQ(problem, QString());
        else EXPECT_TRUE(problem.contains(QLatin1String(c.wantedPart))) << qPrintable(problem);
    }

    // found by name or by number alike
    for (const char* satellite : {"25544", "iss (zarya)", "ZARYA"}) {
        TelvarSettings s = OrbitSettings();
        s.OrbitSatellite = QLatin1String(satellite);
        CStationOrbit orbit;
        EXPECT_EQ(orbit.Apply(s), QString()) << satellite;
        EXPECT_TRUE(orbit.Active());
    }
}
