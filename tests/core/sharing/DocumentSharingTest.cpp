// The desktop program's sharing: the document shares what it takes in, as its
// settings say, with a real HTTP server on this machine.
#include "CoreTestSupport.h"
#include "SharingTestSupport.h"
#include "SidsTestServer.h"
#include "TelvarDoc.h"
#include "TestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace sharingtest;
using testsupport::TempDir;

namespace {

constexpr int64_t kReceivedMs = 1797330093560; // 2026-12-15T10:21:33.560Z
const QString kFixtures = QStringLiteral(TELVAR_SOURCE_DIR "/tests/orbit/fixtures/");

class DocumentSharingTest : public ::testing::Test {
protected:
    DocumentSharingTest()
    {
        TelvarSettings& s = doc.Settings();
        s.InputSource = TelvarSettings::kNetworkAudio;
        s.TelemPath = QString::fromStdString(logs.Path()) + QLatin1Char('/');
        s.Callsign = QStringLiteral("DL0TEST");
        s.StationLatitude = QStringLiteral("49.73145");
        s.StationLongitude = QStringLiteral("8.95564W");
        s.StationAltitudeM = 120.0;
        s.NoradId = 25544;
        s.ShareTelemetry = true;
        doc.SetUtcMsSource([this] { return nowMs; });
    }
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

    void Take(int seed, bool crcOk = true, bool supplierGood = true)
    {
        const Frame frame = MakeFrame(seed, crcOk);
        doc.TakeBlock(frame.data(), supplierGood);
    }

    TempDir logs;
    SidsTestServer server;
    coretest::RecordingNotices notices;
    CTelvarDoc doc{&notices};
    int64_t nowMs = kReceivedMs;
};

} // namespace

TEST_F(DocumentSharingTest, OnlyGoodLiveBlocksAreSharedAtTheirReceptionTime)
{
    doc.Settings().SidsUrl = server.Url();
    ASSERT_EQ(doc.ApplySharing(), QString());
    EXPECT_EQ(doc.Sharing().PaneText(), "SIDS: all sent");

    Take(1);
    Take(2, false);                                         // its CRC is wrong
    Take(3, true, false);                                   // the detector found it bad
    doc.Settings().InputSource = TelvarSettings::kWaveFile; // received at another time than now
    Take(4);
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    nowMs += 4000;
    Take(5);
    EXPECT_EQ(doc.Sharing().PaneText(), "SIDS: 2 waiting") << "stored before anything is sent";

    ASSERT_TRUE(WaitFor([&] { return server.Accepted().size() == 2 && doc.Sharing().Waiting() == 0; }));
    EXPECT_EQ(doc.Sharing().PaneText(), "SIDS: all sent");
    const auto accepted = server.Accepted();
    EXPECT_EQ(accepted[0].Field("timestamp"), "2026-12-15T10:21:33.560Z");
    EXPECT_EQ(accepted[1].Field("timestamp"), "2026-12-15T10:21:37.560Z");
    const Frame first = MakeFrame(1);
    EXPECT_EQ(accepted[0].Field("frame"),
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(first.data()), 514).toHex().toUpper()));
    EXPECT_EQ(accepted[0].Field("noradID"), "25544");
    EXPECT_EQ(accepted[0].Field("source"), "DL0TEST");
    EXPECT_EQ(accepted[0].Field("latitude"), "49.73145N");
    EXPECT_EQ(accepted[0].Field("longitude"), "8.95564W");
    EXPECT_EQ(accepted[0].Field("azimuth"), "") << "no orbit, no look angles";
    EXPECT_TRUE(doc.Sharing().PaneToolTip().endsWith(": 201 Created")) << qPrintable(doc.Sharing().PaneToolTip());

    // a new call sign (Output settings) goes into the next reports
    doc.Settings().Callsign = QStringLiteral("DL1NEW");
    ASSERT_EQ(doc.ApplySharing(), QString());
    Take(9);
    ASSERT_TRUE(WaitFor([&] { return server.Accepted().size() == 3; }));
    EXPECT_EQ(server.Accepted()[2].Field("source"), "DL1NEW");

    // switched off: nothing more is shared, and the pane goes
    doc.Settings().ShareTelemetry = false;
    EXPECT_EQ(doc.ApplySharing(), QString());
    Take(6);
    EXPECT_EQ(doc.Sharing().PaneText(), QString());
}

TEST_F(DocumentSharingTest, WithTheOrbitTheReportsCarryTheLookAnglesAndTheDownlink)
{
    doc.Settings().SidsUrl = server.Url();
    doc.Settings().TleFile = kFixtures + QStringLiteral("iss.tle");
    doc.Settings().DownlinkHz = 145800000.0;
    ASSERT_EQ(doc.ApplyOrbit(), QString());
    ASSERT_EQ(doc.ApplySharing(), QString());
    nowMs = QDateTime(QDate(2020, 1, 2), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch();
    Take(7);
    ASSERT_TRUE(WaitFor([&] { return server.Accepted().size() == 1; }));

    const std::optional<CBlockSharing::Look> look = doc.Orbit().LookAt(nowMs);
    ASSERT_TRUE(look.has_value());
    const auto& report = server.Accepted()[0];
    EXPECT_NEAR(report.Field("azimuth").toDouble(), look->azimuthDeg, 0.01);
    EXPECT_NEAR(report.Field("elevation").toDouble(), look->elevationDeg, 0.01);
    ASSERT_TRUE(look->downlinkHz.has_value());
    EXPECT_NEAR(report.Field("fDown").toDouble(), *look->downlinkHz, 1.0);
    EXPECT_GT(std::fabs(*look->downlinkHz - 145800000.0), 0.0) << "the Doppler is in it";
}

TEST_F(DocumentSharingTest, SettingsThatCannotShareAreToldWithoutTheUrlsSecrets)
{
    struct Case {
        const char* what;
        QString url;
        int noradId;
        QString latitude;
        const char* wantedPart;
    };
    const Case cases[] = {
        {"no URL", QString(), 25544, QStringLiteral("49.7"), "URL"},
        {"not http", QStringLiteral("ftp://user:hunter2@example.org/x"), 25544, QStringLiteral("49.7"), "http"},
        {"no catalogue number", QStringLiteral("https://user:hunter2@example.org/x?token=s3cret"), 0,
         QStringLiteral("49.7"), "norad-id"},
        {"a latitude that is none", QStringLiteral("https://example.org/x?token=s3cret"), 25544,
         QStringLiteral("north"), "latitude"},
        {"no position", QStringLiteral("https://example.org/x?token=s3cret"), 25544, QString(), "latitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.errors.clear();
        doc.Settings().SidsUrl = c.url;
        doc.Settings().NoradId = c.noradId;
        doc.Settings().StationLatitude = c.latitude;
        const QString error = doc.ApplySharing();
        EXPECT_TRUE(error.contains(QLatin1String(c.wantedPart))) << qPrintable(error);
        EXPECT_FALSE(doc.Sharing().Running());
        EXPECT_EQ(doc.Sharing().PaneText(), QString());
        ASSERT_EQ(notices.errors.size(), 1);
        for (const QString& told : {error, notices.errors[0]}) {
            EXPECT_FALSE(told.contains(QLatin1String("hunter2")) || told.contains(QLatin1String("s3cret")))
                << qPrintable(told);
        }
    }
}

TEST_F(DocumentSharingTest, AWarehouseThatRefusesAReportIsToldInTheStatusBarAndCounted)
{
    server.answer = [](int, const SidsTestServer::Request&) {
        SidsTestServer::Answer answer;
        answer.status = 400;
        answer.reason = "Bad Request";
        answer.body = "unknown satellite";
        return answer;
    };
    doc.Settings().SidsUrl = QStringLiteral("http://op:hunter2@127.0.0.1:%1/api/telemetry/").arg(server.Port());
    ASSERT_EQ(doc.ApplySharing(), QString());
    Take(8);
    ASSERT_TRUE(WaitFor([&] { return doc.Sharing().PaneText() == "SIDS: all sent, 1 set aside"; }))
        << qPrintable(doc.Sharing().PaneText());
    const QString told = notices.statusNotices.join('\n');
    EXPECT_TRUE(told.contains(QLatin1String("unknown satellite"))) << qPrintable(told);
    EXPECT_FALSE(told.contains(QLatin1String("hunter2")));
    EXPECT_FALSE(doc.Sharing().PaneToolTip().contains(QLatin1String("hunter2")));
    EXPECT_TRUE(notices.errors.isEmpty()) << "a warehouse's answer is no box to click away";
}
