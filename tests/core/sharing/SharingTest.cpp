// Sharing against a real HTTP server on this machine: what arrives, how often, and
// what the user is told.
#include "Sharing.h"
#include "QtPrinters.h"
#include "SharingTestSupport.h"
#include "SidsTestServer.h"
#include "TestSupport.h"
#include "telvar_version.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace sharingtest;
using testsupport::TempDir;

namespace {

constexpr int64_t kMs = 1797330093560;

// Quick retries, so that a test of several failures takes a second or two.
SharingTimings QuickTimings()
{
    SharingTimings timings;
    timings.firstRetryMs = 100;
    timings.maxRetryMs = 800;
    timings.answerTimeoutMs = 1000;
    return timings;
}

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Listen()); }

    std::unique_ptr<CSharing> Start(const QStringList& urls, const SharingTimings& timings = QuickTimings())
    {
        QString error;
        auto sharing = CSharing::Start(TestSettings(urls, Spool()), &notices_, &error, timings);
        EXPECT_NE(sharing, nullptr) << qPrintable(error);
        return sharing;
    }
    QString Spool() const { return QString::fromStdString(spool_.Path()); }

public:
    static bool Share(CSharing& sharing, const Frame& frame, int64_t receivedMs, bool crcGood = true)
    {
        ReceivedFrame received;
        received.bytes = frame.data();
        received.crcGood = crcGood;
        received.receivedUtcMs = receivedMs;
        return sharing.Share(received);
    }

protected:
    // The accepted reports' timestamps, each once; false when one came twice.
    static bool EachOnce(const std::vector<SidsTestServer::Request>& accepted, QStringList* timestamps)
    {
        QSet<QString> seen;
        for (const auto& r : accepted) {
            const QString key = r.Field("timestamp") + r.Field("frame");
            if (seen.contains(key)) return false;
            seen.insert(key);
            timestamps->append(r.Field("timestamp"));
        }
        return true;
    }

    TempDir spool_;
    SidsTestServer server_;
    RecordingSharingNotices notices_;
};

TEST_F(SharingTest, EveryGoodFrameArrivesOnceWithExactlyItsFields)
{
    auto sharing = Start({server_.Url()});
    ASSERT_NE(sharing, nullptr);
    std::vector<Frame> good;
    for (int i = 0; i < 8; ++i) {
        const bool crcGood = i % 3 != 2;
        const Frame frame = MakeFrame(i, crcGood);
        ReceivedFrame received;
        received.bytes = frame.data();
        received.crcGood = true; // a supplier that got it wrong: the CRC is checked again
        received.receivedUtcMs = kMs + 10240 * i;
        if (i == 4) {
            received.downlinkHz = 145825312.4;
            received.azimuthDeg = -10.5; // as some trackers give it
            received.elevationDeg = 33.25;
        }
        EXPECT_EQ(sharing->Share(received), crcGood) << i;
        if (crcGood) good.push_back(frame);
    }
    // a frame the receiver judged bad is never shared, even with a right CRC
    EXPECT_FALSE(Share(*sharing, MakeFrame(100), kMs + 200000, false));

    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    const auto accepted = server_.Accepted();
    ASSERT_EQ(accepted.size(), good.size());
    EXPECT_EQ(server_.Requests().size(), good.size());
    int goodIndex = 0;
    for (int i = 0; i < 8; ++i) {
        if (i % 3 == 2) continue;
        const SidsTestServer::Request& r = accepted[goodIndex];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/api/telemetry/");
        EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("user-agent"), "telvar/" TELVAR_VERSION_TEXT);
        QStringList names;
        for (const auto& field : r.Form()) names << field.first;
        QStringList expected{"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude"};
        if (i == 4)
            expected << "fDown"
                     << "azimuth"
                     << "elevation";
        EXPECT_EQ(names, expected);
        EXPECT_EQ(r.Field("noradID"), "20442");
        EXPECT_EQ(r.Field("source"), "DL0TEST");
        EXPECT_EQ(r.Field("timestamp"), IsoTimestamp(kMs + 10240 * i));
        EXPECT_EQ(r.Field("frame"), QString::fromLatin1(UpperHex(good[goodIndex].data(), MV_BLOCK_BYTES)));
        EXPECT_EQ(r.Field("locator"), "longLat");
        EXPECT_EQ(r.Field("longitude"), "8.95564W");
        EXPECT_EQ(r.Field("latitude"), "49.73145N");
        if (i == 4) {
            EXPECT_EQ(r.Field("fDown"), "145825312");
            EXPECT_EQ(r.Field("azimuth"), "349.50");
            EXPECT_EQ(r.Field("elevation"), "33.25");
        }
        ++goodIndex;
    }
    const auto status = sharing->Status();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].waiting, 0);
    EXPECT_EQ(status[0].sentThisRun, static_cast<int64_t>(good.size()));
    EXPECT_EQ(status[0].lastAnswer, "201 Created");
    EXPECT_GT(notices_.changes, 0);
}

TEST_F(SharingTest, AServerThatCannotTakeThemYetGetsThemAgainInOrder)
{
    // 503, 500 and 429 for the first tries, then the server takes everything
    server_.answer = [](int index, const SidsTestServer::Request&) {
        SidsTestServer::Answer a;
        if (index < 4) {
            a.status = index == 3 ? 429 : 500 + 3 * (index % 2);
            a.reason = "Busy";
            a.body = "come back later";
        }
        return a;
    };
    const SharingTimings timings = QuickTimings();
    auto sharing = Start({server_.Url()}, timings);
    ASSERT_NE(sharing, nullptr);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Share(*sharing, MakeFrame(i), kMs + 1000 * i));
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));

    QStringList timestamps;
    ASSERT_TRUE(EachOnce(server_.Accepted(), &timestamps));
    QStringList expected;
    for (int i = 0; i < 6; ++i) expected << IsoTimestamp(kMs + 1000 * i);
    EXPECT_EQ(timestamps, expected);
    // the first report was tried five times, each wait twice the one before
    const auto& requests = server_.Requests();
    ASSERT_EQ(requests.size(), 10u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(requests[i].Field("timestamp"), expected[0]);
    for (int i = 1; i < 5; ++i) {
        EXPECT_GE(requests[i].atMs - requests[i - 1].atMs, RetryDelayMs(i, timings) - 20) << i;
    }
    EXPECT_FALSE(notices_.With("503 Busy: come back later").isEmpty()) << qPrintable(notices_.All());
    EXPECT_FALSE(notices_.With("takes reports again").isEmpty()) << qPrintable(notices_.All());
    EXPECT_EQ(sharing->Status()[0].setAside, 0);
}

TEST_F(SharingTest, EachAnswerCodeLeavesOrSetsAsideTheReport)
{
    struct Case {
        int status;
        bool retried;
    };
    const Case cases[] = {{200, false}, {202, false}, {301, true}, {400, false}, {401, false},
                          {404, false}, {413, false}, {429, true}, {500, true},  {502, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        TempDir spool;
        SidsTestServer server;
        ASSERT_TRUE(server.Listen());
        server.answer = [&c](int index, const SidsTestServer::Request&) {
            SidsTestServer::Answer a;
            if (index == 0) {
                a.status = c.status;
                a.reason = "Answer";
                a.body = "what the server said";
                if (c.status == 301) a.extraHeaders = "Location: https://elsewhere.example.org/x\r\n";
            }
            return a;
        };
        RecordingSharingNotices notices;
        QString error;
        auto sharing = CSharing::Start(TestSettings({server.Url()}, QString::fromStdString(spool.Path())), &notices,
                                       &error, QuickTimings());
        ASSERT_NE(sharing, nullptr) << qPrintable(error);
        ASSERT_TRUE(Share(*sharing, MakeFrame(1), kMs));
        ASSERT_TRUE(Share(*sharing, MakeFrame(2), kMs + 1));
        ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
        const bool accepted = c.status < 300;
        const auto status = sharing->Status()[0];
        EXPECT_EQ(server.Requests().size(), c.retried ? 3u : 2u);
        EXPECT_EQ(server.Accepted().size(), c.retried || accepted ? 2u : 1u);
        EXPECT_EQ(status.setAside, c.retried || accepted ? 0 : 1);
        EXPECT_EQ(server.Accepted().back().Field("timestamp"), IsoTimestamp(kMs + 1));
        if (!c.retried && !accepted) {
            const QStringList refused = notices.With("refused the report received " + IsoTimestamp(kMs));
            ASSERT_EQ(refused.size(), 1) << qPrintable(notices.All());
            EXPECT_TRUE(refused[0].contains(QString::number(c.status) + " Answer: what the server said"));
            EXPECT_EQ(notices.levels[notices.lines.indexOf(refused[0])], SharingNotices::kError);
        }
        if (c.status == 301) {
            EXPECT_FALSE(notices.With("https://elsewhere.example.org/x").isEmpty());
        }
    }
}

TEST_F(SharingTest, AServerThatNeverAnswersIsGivenUpOnAndTriedAgain)
{
    server_.answer = [](int index, const SidsTestServer::Request&) {
        SidsTestServer::Answer a;
        a.hang = index == 0;
        return a;
    };
    auto sharing = Start({server_.Url()});
    ASSERT_NE(sharing, nullptr);
    ASSERT_TRUE(Share(*sharing, MakeFrame(1), kMs));
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    ASSERT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.Accepted().size(), 1u);
    // tried again after the wait for an answer, not at once; the bound leaves room for a
    // coarse timer firing early and for a first request that was slow to arrive
    EXPECT_GE(server_.Requests()[1].atMs - server_.Requests()[0].atMs, QuickTimings().answerTimeoutMs / 2);
    EXPECT_FALSE(notices_.With("no answer within 1 s").isEmpty()) << qPrintable(notices_.All());
}

TEST_F(SharingTest, ReportsWaitWhileTheServerIsDownAndGoWhenItIsBack)
{
    const quint16 port = server_.Port();
    server_.Stop();
    auto sharing = Start({server_.Url()});
    ASSERT_NE(sharing, nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Share(*sharing, MakeFrame(i), kMs + i));
    ASSERT_TRUE(WaitFor([&] { return !notices_.With("Connection refused").isEmpty(); })) << qPrintable(notices_.All());
    EXPECT_EQ(sharing->Waiting(), 4);
    EXPECT_TRUE(sharing->Status()[0].retrying);
    EXPECT_TRUE(sharing->Status()[0].lastAnswer.startsWith("no answer: "))
        << qPrintable(sharing->Status()[0].lastAnswer);
    // one notice for the outage, not one per try
    ASSERT_TRUE(WaitFor([&] { return notices_.changes > 8; }));
    EXPECT_EQ(notices_.With("Connection refused").size(), 1) << qPrintable(notices_.All());

    ASSERT_TRUE(server_.Listen(port));
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    QStringList timestamps;
    ASSERT_TRUE(EachOnce(server_.Accepted(), &timestamps));
    EXPECT_EQ(timestamps.size(), 4);
}

TEST_F(SharingTest, WhatWasWaitingAtExitGoesAtTheNextStart)
{
    server_.answer = [](int, const SidsTestServer::Request&) {
        SidsTestServer::Answer a;
        a.hang = true;
        return a;
    };
    {
        auto sharing = Start({server_.Url()}, SharingTimings());
        ASSERT_NE(sharing, nullptr);
        ASSERT_TRUE(Share(*sharing, MakeFrame(1), kMs));
        ASSERT_TRUE(Share(*sharing, MakeFrame(2), kMs + 1));
        ASSERT_TRUE(WaitFor([&] { return server_.Requests().size() == 1; }));
        // the request under way is abandoned at once: nothing waits 10 s for its answer
    }
    server_.answer = nullptr;
    auto sharing = Start({server_.Url()});
    ASSERT_NE(sharing, nullptr);
    EXPECT_FALSE(notices_.With("2 reports from before").isEmpty()) << qPrintable(notices_.All());
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    QStringList timestamps;
    ASSERT_TRUE(EachOnce(server_.Accepted(), &timestamps));
    EXPECT_EQ(timestamps, QStringList({IsoTimestamp(kMs), IsoTimestamp(kMs + 1)}));
}

TEST_F(SharingTest, EachUrlHasItsOwnOutbox)
{
    SidsTestServer mission;
    ASSERT_TRUE(mission.Listen());
    mission.answer = [](int index, const SidsTestServer::Request&) {
        SidsTestServer::Answer a;
        if (index < 2) a.status = 503;
        return a;
    };
    auto sharing = Start({server_.Url(), mission.Url("/mission/frames")});
    ASSERT_NE(sharing, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Share(*sharing, MakeFrame(i), kMs + i));
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    EXPECT_EQ(server_.Accepted().size(), 3u);
    EXPECT_EQ(mission.Accepted().size(), 3u);
    EXPECT_EQ(server_.Requests().size(), 3u); // the warehouse did not wait for the mission's server
    QStringList files = QDir(Spool()).entryList({"outbox-*.sqlite"});
    QStringList expected{"outbox-127.0.0.1-" + QString::number(mission.Port()) + "-mission-frames.sqlite",
                         "outbox-127.0.0.1-" + QString::number(server_.Port()) + "-api-telemetry.sqlite"};
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
}

TEST_F(SharingTest, CredentialsGoToTheServerAndNeverIntoANotice)
{
    server_.answer = [](int index, const SidsTestServer::Request&) {
        SidsTestServer::Answer a;
        if (index == 0) {
            a.status = 400;
            a.reason = "Bad Request";
            a.body = "bad token";
        }
        return a;
    };
    const QString url = QStringLiteral("http://station7:pa55word@127.0.0.1:%1/api/?token=t0ken42").arg(server_.Port());
    auto sharing = Start({url});
    ASSERT_NE(sharing, nullptr);
    ASSERT_TRUE(Share(*sharing, MakeFrame(1), kMs));
    ASSERT_TRUE(Share(*sharing, MakeFrame(2), kMs + 1));
    ASSERT_TRUE(WaitFor([&] { return sharing->AllSent(); }));
    ASSERT_EQ(server_.Accepted().size(), 1u);
    EXPECT_EQ(server_.Accepted()[0].target, "/api/?token=t0ken42");
    EXPECT_EQ(server_.Accepted()[0].Header("authorization"), "Basic " + QByteArray("station7:pa55word").toBase64());
    server_.Stop();
    ASSERT_TRUE(Share(*sharing, MakeFrame(3), kMs + 2));
    ASSERT_TRUE(WaitFor([&] { return sharing->Status()[0].retrying; }));

    const QString all = notices_.All() + sharing->Status()[0].url + sharing->Status()[0].lastAnswer;
    EXPECT_FALSE(notices_.With("bad token").isEmpty()) << qPrintable(all);
    for (const char* secret : {"pa55word", "t0ken42", "station7"})
        EXPECT_FALSE(all.contains(secret)) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("http://***@127.0.0.1:%1/api/?token=***").arg(server_.Port())));
}

TEST_F(SharingTest, SettingsThatCannotWorkAreRefusedAtStart)
{
    const std::pair<std::function<void(SharingSettings&)>, const char*> cases[] = {
        {[](SharingSettings& s) { s.noradId = 0; }, "norad-id is required"},
        {[](SharingSettings& s) { s.urls = {"https//db.example.org"}; }, "not an http:// or https:// address"},
        {[](SharingSettings& s) { s.urls.clear(); }, "at least one sids-url"},
        {[](SharingSettings& s) { s.spoolDir.clear(); }, "spool-dir"},
        {[](SharingSettings& s) {
             s.urls = {"https://a.example.org/x", "http://a.example.org/x?t=1"};
         },
         "same server and path"},
        {[](SharingSettings& s) { s.spoolDir = "/proc/no/such/place"; }, "/proc/no/such/place"},
    };
    for (const auto& [change, expected] : cases) {
        SharingSettings settings = TestSettings({server_.Url()}, Spool());
        change(settings);
        QString error;
        EXPECT_EQ(CSharing::Start(settings, &notices_, &error), nullptr) << expected;
        EXPECT_TRUE(error.contains(QString::fromLatin1(expected))) << qPrintable(error);
    }
}

TEST(SharingHttpsTest, ReportsGoOnlyToAServerWhoseCertificateIsTrusted)
{
    SidsTestServer server(SidsTestServer::Scheme::kHttps);
    ASSERT_TRUE(server.Listen());
    TempDir spool;
    RecordingSharingNotices notices;
    QString error;
    auto sharing = CSharing::Start(TestSettings({server.Url()}, QString::fromStdString(spool.Path())), &notices, &error,
                                   QuickTimings());
    ASSERT_NE(sharing, nullptr) << qPrintable(error);
    ASSERT_TRUE(SharingTest::Share(*sharing, MakeFrame(1), kMs));
    ASSERT_TRUE(SharingTest::Share(*sharing, MakeFrame(2), kMs + 1));

    // the test's certificate is one no system trusts: nothing goes, everything waits
    ASSERT_TRUE(WaitFor([&] { return sharing->Status()[0].retrying; }));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(sharing->Waiting(), 2);
    EXPECT_TRUE(sharing->Status()[0].lastAnswer.contains("SSL")) << qPrintable(sharing->Status()[0].lastAnswer);

    // trusted as the system's own certificates are, from the next start on, it takes
    // the reports over TLS
    const QSslConfiguration systems = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = systems;
    trusting.addCaCertificates(QSslCertificate::fromPath(SidsTestServer::CertificatePath()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    sharing.reset();
    sharing = CSharing::Start(TestSettings({server.Url()}, QString::fromStdString(spool.Path())), &notices, &error,
                              QuickTimings());
    ASSERT_NE(sharing, nullptr) << qPrintable(error);
    const bool sent = WaitFor([&] { return sharing->AllSent(); });
    QSslConfiguration::setDefaultConfiguration(systems);
    ASSERT_TRUE(sent) << qPrintable(notices.All());
    QStringList timestamps;
    for (const auto& r : server.Accepted()) timestamps << r.Field("timestamp");
    EXPECT_EQ(timestamps, QStringList({IsoTimestamp(kMs), IsoTimestamp(kMs + 1)}));
    EXPECT_TRUE(notices.With("plain http").isEmpty());
}

} // namespace
