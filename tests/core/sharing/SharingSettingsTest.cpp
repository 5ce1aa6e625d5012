// The sharing settings, the report's fields as they go out, and the retry schedule.
#include "SharingSettings.h"
#include "QtPrinters.h"
#include "SharingTestSupport.h"
#include "SidsReport.h"
#include "SidsSender.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace sharingtest;

namespace {

TEST(SharingSettingsTest, TakesEachKeyOrSaysWhatItNeeds)
{
    struct Case {
        const char* key;
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {"sids-url", "https://db.example.org/api/telemetry/", true},
        {"sids-url", "http://127.0.0.1:8080/sids", true},
        {"sids-url", "ftp://db.example.org/", false},
        {"sids-url", "db.example.org/api", false},
        {"sids-url", "https://", false},
        {"sids-url", "https://exa mple.org/", false},
        {"norad-id", "20442", true},
        {"norad-id", "0", false},
        {"norad-id", "-5", false},
        {"norad-id", "20442x", false},
        {"norad-id", "", false},
        {"callsign", "DL0ABC/P", true},
        {"callsign", "DL0 ABC", false},
        {"callsign", "", false},
        {"callsign", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", false}, // 33 characters
        {"latitude", "49.73145", true},
        {"latitude", "-33.9", true},
        {"latitude", "33.9S", true},
        {"latitude", "90.1", false},
        {"latitude", "-33.9S", false},
        {"latitude", "33.9E", false},
        {"latitude", "north", false},
        {"longitude", "-8.95564", true},
        {"longitude", "8.95564w", true},
        {"longitude", "180.5", false},
        {"longitude", "nan", false},
        {"altitude", "312", true},
        {"altitude", "-600", false},
        {"altitude", "high", false},
        {"spool-dir", "/var/spool/telvar", true},
        {"spool-dir", " ", false},
        {"sids-max-reports", "5000", true},
        {"sids-max-reports", "3", false},
        {"sids-urls", "https://db.example.org/", false},
    };
    for (const Case& c : cases) {
        SharingSettings settings;
        const QString message = settings.Take(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        EXPECT_EQ(message.isEmpty(), c.taken) << c.key << " = " << c.value << ": " << qPrintable(message);
        if (!c.taken) {
            EXPECT_TRUE(message.contains(QString::fromLatin1(c.key))) << qPrintable(message);
        }
    }
}

TEST(SharingSettingsTest, ValuesAsTaken)
{
    SharingSettings s;
    for (const auto& [key, value] : {std::pair{"sids-url", "https://a.example.org/x"},
                                     {"sids-url", "https://b.example.org/y"},
                                     {"norad-id", "20442"},
                                     {"callsign", "DL0ABC"},
                                     {"latitude", "33.9S"},
                                     {"longitude", " -8.95564 "},
                                     {"altitude", "312.5"},
                                     {"spool-dir", "/tmp/x"}}) {
        ASSERT_EQ(s.Take(QString::fromLatin1(key), QString::fromLatin1(value)), QString()) << key;
    }
    EXPECT_EQ(s.urls, QStringList({"https://a.example.org/x", "https://b.example.org/y"}));
    EXPECT_EQ(s.noradId, 20442);
    EXPECT_EQ(s.callsign, "DL0ABC");
    EXPECT_DOUBLE_EQ(*s.latitudeDeg, -33.9);
    EXPECT_DOUBLE_EQ(*s.longitudeDeg, -8.95564);
    EXPECT_DOUBLE_EQ(s.altitudeM, 312.5);
    EXPECT_EQ(s.spoolDir, "/tmp/x");
    EXPECT_EQ(s.Check(), QString());
    EXPECT_TRUE(SharingSettings::IsSharingKey("norad-id"));
    EXPECT_FALSE(SharingSettings::IsSharingKey("log-dir"));
}

TEST(SharingSettingsTest, CheckNamesWhatStopsSharing)
{
    const SharingSettings good = TestSettings({"https://db.example.org/api/"}, "/tmp/spool");
    ASSERT_EQ(good.Check(), QString());

    struct Case {
        std::function<void(SharingSettings&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {[](SharingSettings& s) { s.noradId = 0; }, "norad-id is required"},
        {[](SharingSettings& s) { s.urls = {"htp://db.example.org/"}; }, "is not an http:// or https:// address"},
        {[](SharingSettings& s) { s.urls.append("https://db.example.org/api/"); }, "given twice"},
        {[](SharingSettings& s) { s.callsign.clear(); }, "call sign"},
        {[](SharingSettings& s) { s.latitudeDeg.reset(); }, "latitude and longitude"},
        {[](SharingSettings& s) { s.longitudeDeg = 200.0; }, "out of range"},
    };
    for (const Case& c : cases) {
        SharingSettings s = good;
        c.change(s);
        EXPECT_TRUE(s.Check().contains(QString::fromLatin1(c.expected))) << qPrintable(s.Check());
    }
}

TEST(SharingSettingsTest, PlainHttpToAnotherMachineIsWarnedOfNotRefused)
{
    SharingSettings s = TestSettings({"http://db.example.org/api/", "http://localhost:8080/", "http://127.0.0.1/",
                                      "http://[::1]:80/", "https://db.example.org/api/"},
                                     "/tmp/spool");
    EXPECT_EQ(s.Check(), QString());
    const QStringList warnings = s.Warnings();
    ASSERT_EQ(warnings.size(), 1) << qPrintable(warnings.join('\n'));
    EXPECT_TRUE(warnings[0].contains("http://db.example.org/api/"));
}

TEST(SharingSettingsTest, MaskedUrlHidesCredentialsAndTokens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://db.example.org/api/telemetry/", "https://db.example.org/api/telemetry/"},
        {"https://user:s3cret@db.example.org/api/", "https://***@db.example.org/api/"},
        {"https://db.example.org/api/?token=abc123&station=7", "https://db.example.org/api/?token=***&station=***"},
        {"http://admin@127.0.0.1:8080/x#k3y", "http://***@127.0.0.1:8080/x#***"},
    };
    for (const auto& [url, masked] : cases) EXPECT_EQ(MaskedUrl(QString::fromLatin1(url)), masked) << url;
    for (const char* text : {"https://user:s3cret@db.example.org/api/", "htp://user:s3cret@bad url/"}) {
        EXPECT_FALSE(MaskedUrl(QString::fromLatin1(text)).contains("s3cret"));
        SharingSettings s;
        EXPECT_FALSE(s.Take("sids-url", QString::fromLatin1(text).replace("https", "ftp")).contains("s3cret"));
    }
}

TEST(SidsReportTest, FormBodyHoldsExactlyTheFields)
{
    SidsReport report = MakeReport(7, 1797330093560); // 2026-12-15T10:21:33.560Z
    report.source = QStringLiteral("DL0ABC/P");
    QUrlQuery body(QString::fromLatin1(report.FormBody()));
    QStringList names;
    for (const auto& item : body.queryItems(QUrl::FullyDecoded)) names << item.first;
    EXPECT_EQ(names, QStringList({"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude"}));
    EXPECT_EQ(body.queryItemValue("noradID"), "20442");
    EXPECT_EQ(body.queryItemValue("source", QUrl::FullyDecoded), "DL0ABC/P");
    EXPECT_EQ(body.queryItemValue("timestamp", QUrl::FullyDecoded), "2026-12-15T10:21:33.560Z");
    const QString frame = body.queryItemValue("frame");
    EXPECT_EQ(frame.size(), 2 * MV_BLOCK_BYTES);
    EXPECT_EQ(frame, frame.toUpper());
    EXPECT_EQ(QByteArray::fromHex(frame.toLatin1()),
              QByteArray(reinterpret_cast<const char*>(report.frame.data()), MV_BLOCK_BYTES));
    EXPECT_EQ(body.queryItemValue("locator"), "longLat");
    EXPECT_EQ(body.queryItemValue("longitude"), "8.95564W");
    EXPECT_EQ(body.queryItemValue("latitude"), "49.73145N");

    report.downlinkHz = 145825312;
    report.azimuthDeg = 123.456;
    report.elevationDeg = 12.5;
    body = QUrlQuery(QString::fromLatin1(report.FormBody()));
    EXPECT_EQ(body.queryItemValue("fDown"), "145825312");
    EXPECT_EQ(body.queryItemValue("azimuth"), "123.46");
    EXPECT_EQ(body.queryItemValue("elevation"), "12.50");
}

TEST(SidsReportTest, TimesAndPlacesAsWarehousesReadThem)
{
    EXPECT_EQ(IsoTimestamp(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTimestamp(1797330093560), "2026-12-15T10:21:33.560Z");
    EXPECT_EQ(IsoTimestamp(951782400001), "2000-02-29T00:00:00.001Z");
    const struct {
        double degrees;
        const char* longitude;
        const char* latitude;
    } cases[] = {
        {-8.95564, "8.95564W", "8.95564S"},
        {49.73145, "49.73145E", "49.73145N"},
        {0.0, "0.00000E", "0.00000N"},
        {-0.000001, "0.00000E", "0.00000N"},
        {-179.999999, "180.00000W", "180.00000S"},
        {12.345678, "12.34568E", "12.34568N"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DegreesWithHemisphere(c.degrees, 'E', 'W'), c.longitude) << c.degrees;
        EXPECT_EQ(DegreesWithHemisphere(c.degrees, 'N', 'S'), c.latitude) << c.degrees;
    }
}

TEST(SidsReportTest, ProblemNamesADamagedField)
{
    const SidsReport good = MakeReport(1, 1797330093560);
    ASSERT_EQ(good.Problem(), QString());
    const std::function<void(SidsReport&)> damages[] = {
        [](SidsReport& r) { r.noradId = 0; },
        [](SidsReport& r) { r.source.clear(); },
        [](SidsReport& r) { r.source = QStringLiteral("A\nB"); },
        [](SidsReport& r) { r.receivedUtcMs = -1; },
        [](SidsReport& r) { r.receivedUtcMs = SidsReport::kLatestUtcMs + 1; },
        [](SidsReport& r) { r.frame[3] ^= 1; },
        [](SidsReport& r) { r.latitudeDeg = 91.0; },
        [](SidsReport& r) { r.longitudeDeg = std::nan(""); },
        [](SidsReport& r) { r.downlinkHz = 0; },
        [](SidsReport& r) { r.azimuthDeg = 361.0; },
        [](SidsReport& r) { r.elevationDeg = -91.0; },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
        SidsReport r = good;
        damages[i](r);
        EXPECT_FALSE(r.Problem().isEmpty()) << "damage " << i;
    }
}

TEST(SidsReportTest, KeyTellsReportsApart)
{
    const SidsReport a = MakeReport(1, 1000);
    SidsReport sameAgain = MakeReport(1, 1000);
    sameAgain.source = QStringLiteral("OTHER"); // the same reception, told by another name
    EXPECT_EQ(a.Key(), sameAgain.Key());
    EXPECT_NE(a.Key(), MakeReport(2, 1000).Key());
    EXPECT_NE(a.Key(), MakeReport(1, 1001).Key());
    EXPECT_EQ(a.Key().size(), 16);
}

TEST(RetryScheduleTest, FirstWithinTwoSecondsThenDoublingToFiveMinutes)
{
    const SharingTimings timings;
    const std::pair<int, int> schedule[] = {{0, 0},      {1, 1000},   {2, 2000},    {3, 4000},    {4, 8000},
                                            {8, 128000}, {9, 256000}, {10, 300000}, {11, 300000}, {1000, 300000}};
    for (const auto& [failures, delayMs] : schedule) EXPECT_EQ(RetryDelayMs(failures, timings), delayMs) << failures;
}

} // namespace
