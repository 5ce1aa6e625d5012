// A station killed with SIGKILL while its warehouse is down, then started again: every
// report it had stored arrives, once, with the time it was received.
#include "QtPrinters.h"
#include "SharingTestSupport.h"
#include "SidsTestServer.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace sharingtest;
using testsupport::TempDir;

namespace {

// The sharing process, with its output kept line by line.
class SharingProcess {
public:
    SharingProcess(const QString& url, const QString& spool, int frames, int intervalMs)
    {
        process_.start(QStringLiteral(SHARING_PROCESS),
                       {"--url", url, "--spool", spool, "--frames", QString::number(frames), "--interval-ms",
                        QString::number(intervalMs)});
    }
    ~SharingProcess()
    {
        process_.kill();
        process_.waitForFinished();
    }
    QStringList Stored()
    {
        Read();
        return out_.split('\n').filter(QRegularExpression("^stored "));
    }
    bool AllSent()
    {
        Read();
        return out_.contains("all sent\n");
    }
    const QString& Errors()
    {
        Read();
        return err_;
    }
    void Kill()
    {
        process_.kill(); // SIGKILL
        process_.waitForFinished();
        Read();
    }
    bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

private:
    void Read()
    {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        err_ += QString::fromUtf8(process_.readAllStandardError());
    }
    QProcess process_;
    QString out_;
    QString err_;
};

class SharingProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Listen());
        port_ = server_.Port();
        url_ = server_.Url();
        server_.Stop();
    }
    QString Spool() const { return QString::fromStdString(spool_.Path()); }

    // "stored TIMESTAMP SEED" lines as the timestamps and the seeds
    static void Parse(const QStringList& stored, QStringList* timestamps, std::vector<int>* seeds)
    {
        for (const QString& line : stored) {
            const QStringList parts = line.split(' ');
            timestamps->append(parts.value(1));
            seeds->push_back(parts.value(2).toInt());
        }
    }

    TempDir spool_;
    SidsTestServer server_;
    quint16 port_ = 0;
    QString url_;
};

TEST_F(SharingProcessTest, KilledWhileTheServerIsDownThenRestarted)
{
    QStringList timestamps;
    std::vector<int> seeds;
    {
        SharingProcess first(url_, Spool(), 20, 20);
        ASSERT_TRUE(WaitFor([&] {
            return first.Stored().size() == 20 && first.Errors().contains("Connection refused");
        })) << qPrintable(first.Errors());
        first.Kill();
        EXPECT_TRUE(first.Crashed());
        Parse(first.Stored(), &timestamps, &seeds);
    }
    ASSERT_TRUE(server_.Listen(port_));
    SharingProcess second(url_, Spool(), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return second.AllSent(); })) << qPrintable(second.Errors());
    EXPECT_TRUE(second.Errors().contains("20 reports from before")) << qPrintable(second.Errors());

    const auto accepted = server_.Accepted();
    ASSERT_EQ(accepted.size(), 20u);
    for (size_t i = 0; i < accepted.size(); ++i) {
        EXPECT_EQ(accepted[i].Field("timestamp"), timestamps[i]) << i;
        EXPECT_EQ(accepted[i].Field("frame"),
                  QString::fromLatin1(UpperHex(MakeFrame(seeds[i]).data(), MV_BLOCK_BYTES)));
    }
}

TEST_F(SharingProcessTest, KilledWhileStoringLosesNoStoredReport)
{
    QStringList timestamps;
    std::vector<int> seeds;
    {
        SharingProcess first(url_, Spool(), 400, 2);
        ASSERT_TRUE(WaitFor([&] { return first.Stored().size() >= 40; })) << qPrintable(first.Errors());
        first.Kill();
        Parse(first.Stored(), &timestamps, &seeds);
    }
    ASSERT_LT(timestamps.size(), 400) << "the process stored everything before the kill";
    ASSERT_TRUE(server_.Listen(port_));
    SharingProcess second(url_, Spool(), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return second.AllSent(); })) << qPrintable(second.Errors());
    EXPECT_FALSE(second.Errors().contains("damaged")) << qPrintable(second.Errors());

    // every report it said was stored, in order, and at most the one it was storing
    const auto accepted = server_.Accepted();
    ASSERT_GE(accepted.size(), static_cast<size_t>(timestamps.size()));
    ASSERT_LE(accepted.size(), static_cast<size_t>(timestamps.size()) + 1);
    QSet<QString> frames;
    for (size_t i = 0; i < accepted.size(); ++i) {
        const int seed = i < seeds.size() ? seeds[i] : seeds.back() + 1;
        if (i < seeds.size()) {
            EXPECT_EQ(accepted[i].Field("timestamp"), timestamps[static_cast<int>(i)]) << i;
        }
        EXPECT_EQ(accepted[i].Field("frame"), QString::fromLatin1(UpperHex(MakeFrame(seed).data(), MV_BLOCK_BYTES)));
        frames.insert(accepted[i].Field("frame"));
    }
    EXPECT_EQ(frames.size(), static_cast<int>(accepted.size()));
}

} // namespace
