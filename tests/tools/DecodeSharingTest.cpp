// telvar-decode and telvar-station sharing a synthesized pass with a warehouse: an
// HTTP server of the test's own on this machine.
#include "SidsTestServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Paths to the tools under test are baked in at build time, so the tests always run the binaries
// built alongside them.
const QString kDecode = QStringLiteral(TELVAR_DECODE);
const QString kStation = QStringLiteral(TELVAR_STATION);
const std::string kSynth = TELVAR_SYNTH;

// Outcome of one telvar-decode run; exitCode stays -1 when the process never started or did not
// exit normally, so a crash can't pass as an exit code.
struct DecodeRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs telvar-decode while the test's event loop serves the HTTP server.
DecodeRun Decode(const QStringList& args)
{
    // The loop below never blocks for long, because the HTTP server lives in this process's event
    // loop; if the test waited on the child outright, a child waiting for an HTTP reply would
    // never get one.
    QProcess process;
    process.start(kDecode, args);
    DecodeRun run;
    if (!process.waitForStarted()) return run;
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(5);
    }
    // One more pass after the exit lets the server finish any reply or bookkeeping still queued,
    // before the test reads what it accepted.
    QCoreApplication::processEvents();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One block as the plain decode reports it: its time into the recording in seconds, whether it
// decoded good, and its hex text, which is what a shared report's frame must equal.
struct Block {
    double timeS;
    bool good;
    QString hex;
};

// Each test gets fresh temporary folders for the pass and the spool, plus a listening server; the
// blocks read in SetUp are the expected values every test checks the warehouse against.
class DecodeSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pass holds five blocks, and --corrupt 3 spoils the third of them. SetUp asserts
        // blocks_[2] is bad, so four good blocks stay, and the tests expect those four.
        std::string out;
        ASSERT_EQ(RunCommand(kSynth + " --seed 5 --blocks AEKAE --corrupt 3 --lead-in 0.375 '" + Pass() + "'", &out), 0)
            << out;
        // what the pass holds, read without sharing
        const DecodeRun lines = Decode({QString::fromStdString(Pass())});
        // Two runs are needed because the plain output carries each block's time and the --hex
        // output carries its bytes; lines are matched up by index, so both listings must give the
        // blocks in the same order.
        const DecodeRun hex = Decode({"--hex", QString::fromStdString(Pass())});
        ASSERT_EQ(lines.exitCode, 0);
        // Only lines containing " s  " are block lines; their first field is the time in seconds.
        const QStringList timeLines = lines.out.split('\n').filter(" s  ");
        const QStringList hexLines = hex.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(timeLines.size(), 5);
        ASSERT_EQ(hexLines.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // After the first space, a hex line's remainder is the frame text; the line's first
            // word tells good from bad.
            blocks_.push_back({timeLines[i].simplified().section(' ', 0, 0).toDouble(), hexLines[i].startsWith("good"),
                               hexLines[i].section(' ', 1)});
        }
        ASSERT_FALSE(blocks_[2].good);
        // The server starts only after the reference decodes, so those unshared runs can't have
        // reached it.
        ASSERT_TRUE(server_.Listen());
    }

    std::string Pass() const { return dir_.File("pass.wav"); }
    // Arguments shared by the sharing runs, with the pass first and any extras appended at the
    // end. The spool folder stays the same across runs within one test, which lets a later run see
    // what an earlier one kept.
    QStringList Args(const QStringList& more = {}) const
    {
        return QStringList{QString::fromStdString(Pass()),
                           "--sids-url",
                           server_.Url(),
                           "--norad-id",
                           "20442",
                           "--latitude",
                           "49.73145",
                           "--longitude",
                           "-8.95564",
                           "--call",
                           "DL0TEST",
                           "--spool-dir",
                           QString::fromStdString(spool_.Path())} +
               more;
    }
    // Keeps the order of blocks_, so index i here lines up with the i-th report the server
    // accepted.
    std::vector<Block> Good() const
    {
        std::vector<Block> good;
        for (const Block& b : blocks_) {
            if (b.good) good.push_back(b);
        }
        return good;
    }

    TempDir dir_;
    TempDir spool_;
    SidsTestServer server_;
    std::vector<Block> blocks_;
};

TEST_F(DecodeSharingTest, EveryGoodBlockArrivesOnceWithExactlyItsFields)
{
    // Epoch milliseconds of the --start-time string below; if one changes, the other must change
    // with it.
    const int64_t startMs = 1797328800000; // 2026-12-15T10:00:00Z
    const DecodeRun run = Decode(Args({"--start-time", "2026-12-15T10:00:00Z"}));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const auto accepted = server_.Accepted();
    const std::vector<Block> good = Good();
    ASSERT_EQ(accepted.size(), good.size()) << qPrintable(run.err);
    // The request count equal to the good count shows each report went in one request, with no
    // retries or extras.
    ASSERT_EQ(server_.Requests().size(), good.size());
    for (size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        QStringList names;
        for (const auto& field : accepted[i].Form()) names << field.first;
        // Field names are compared as an ordered list, so the form must be sent in exactly this
        // order.
        EXPECT_EQ(names, QStringList({"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude"}));
        EXPECT_EQ(accepted[i].Field("noradID"), "20442");
        EXPECT_EQ(accepted[i].Field("source"), "DL0TEST");
        EXPECT_EQ(accepted[i].Field("frame"), good[i].hex);
        EXPECT_EQ(accepted[i].Field("locator"), "longLat");
        // A negative --longitude is sent as its magnitude with a W suffix, and a positive latitude
        // with N.
        EXPECT_EQ(accepted[i].Field("longitude"), "8.95564W");
        EXPECT_EQ(accepted[i].Field("latitude"), "49.73145N");
        // the line shows the block's time in the recording to a tenth of a second
        const QDateTime time = QDateTime::fromString(accepted[i].Field("timestamp"), Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << qPrintable(accepted[i].Field("timestamp"));
        // The 50 ms tolerance allows a block time printed to a tenth of a second; for example, a
        // block at 12.3 s must be stamped within 12.25–12.35 s after the start.
        EXPECT_NEAR(static_cast<double>(time.toMSecsSinceEpoch() - startMs), good[i].timeS * 1000.0, 50.0);
        EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")
                        .match(accepted[i].Field("timestamp"))
                        .hasMatch());
    }
    EXPECT_TRUE(run.err.contains(QStringLiteral("4 reports shared with %1").arg(server_.Url()))) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("5 blocks: 4 good, 1 bad")) << qPrintable(run.out);

    // the same recording again: the warehouse has every block, so nothing goes twice
    const DecodeRun again = Decode(Args({"--start-time", "2026-12-15T10:00:00Z"}));
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    // No new request reached the server at all, so the second run recognised every block as
    // already shared without sending it.
    EXPECT_EQ(server_.Requests().size(), good.size());
    EXPECT_EQ(again.err.count("already: not sent again"), 4) << qPrintable(again.err);
}

TEST_F(DecodeSharingTest, WhatARunCouldNotSendGoesWithTheNext)
{
    // The outbox file name carries the host and port, as the message checked below shows. The
    // second run must reuse this port, or it would not find the queued reports.
    const quint16 port = server_.Port();
    server_.Stop();
    // With the server stopped, --sids-wait bounds how long the run keeps trying, and it still
    // exits 0 with the reports left queued.
    const DecodeRun first = Decode(Args({"--sids-wait", "0.5"}));
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    EXPECT_TRUE(first.err.contains(QRegularExpression("4 waiting in .*outbox-127.0.0.1-\\d+-api-telemetry.sqlite for "
                                                      "the next run")))
        << qPrintable(first.err);
    EXPECT_TRUE(first.err.contains("Connection refused")) << qPrintable(first.err);

    // the recording's times, from its modification time less its length (5 s blocks, 16-bit mono at 8000/s)
    const QRegularExpressionMatch began = QRegularExpression("taken to have begun at (\\S+Z)").match(first.err);
    ASSERT_TRUE(began.hasMatch()) << qPrintable(first.err);
    const QFileInfo file(QString::fromStdString(Pass()));
    // Without --start-time the start is the file's modification time minus its length. The length
    // strips the 44-byte WAV header, then divides by 2 bytes per sample and 8 samples per ms; a
    // file of 200044 bytes gives 100000 samples, or 12500 ms.
    const int64_t lengthMs = (file.size() - 44) / 2 / 8;
    const int64_t startMs = QDateTime::fromString(began.captured(1), Qt::ISODateWithMs).toMSecsSinceEpoch();
    EXPECT_NEAR(static_cast<double>(startMs), static_cast<double>(file.lastModified().toMSecsSinceEpoch() - lengthMs),
                2.0);

    ASSERT_TRUE(server_.Listen(port));
    // No --sids-wait or --start-time this time; the queued reports keep the first run's times, so
    // they are checked against startMs from the first run.
    const DecodeRun second = Decode(Args());
    ASSERT_EQ(second.exitCode, 0) << qPrintable(second.err);
    EXPECT_TRUE(second.err.contains("4 reports from before")) << qPrintable(second.err);
    const auto accepted = server_.Accepted();
    const std::vector<Block> good = Good();
    // Although this run decodes the same pass again, the server ends up with only the four good
    // blocks, so the fresh reports don't duplicate the queued ones.
    ASSERT_EQ(accepted.size(), good.size()) << qPrintable(second.err);
    for (size_t i = 0; i < good.size(); ++i) {
        EXPECT_EQ(accepted[i].Field("frame"), good[i].hex) << i;
        const int64_t ms = QDateTime::fromString(accepted[i].Field("timestamp"), Qt::ISODateWithMs).toMSecsSinceEpoch();
        EXPECT_NEAR(static_cast<double>(ms - startMs), good[i].timeS * 1000.0, 50.0) << i;
    }
}

TEST_F(DecodeSharingTest, SettingsThatCannotWorkAreRefusedAtStart)
{
    const std::pair<QStringList, const char*> cases[] = {
        {{QString::fromStdString(Pass()), "--sids-url", server_.Url(), "--latitude", "1", "--longitude", "2"},
         "norad-id is required"},
        {{QString::fromStdString(Pass()), "--sids-url", "htps:/db.example.org", "--norad-id", "20442"},
         "is not an http:// or https:// address"},
        {{QString::fromStdString(Pass()), "--sids-url", "https://user:s3cret@/x", "--norad-id", "20442"},
         "is not an http:// or https:// address"},
        {{QString::fromStdString(Pass()), "--norad-id", "20442"}, "--norad-id goes with --sids-url"},
        {{QString::fromStdString(Pass()), "--sids-url", server_.Url(), "--norad-id", "20442"},
         "latitude and longitude"},
        {{QString::fromStdString(Pass()), "--sids-url", server_.Url(), "--norad-id", "20442x"}, "norad-id needs"},
        {{QString::fromStdString(Pass()), "--start-time", "2026-12-15 10:00"}, "--start-time needs"},
        {{"--replay", "log.raw", "--sids-url", server_.Url(), "--norad-id", "1", "--latitude", "1", "--longitude", "2"},
         "not --replay"},
    };
    // Each case must exit 1 with its message and print nothing to stdout, so settings are refused
    // before any decoding starts.
    for (const auto& [args, expected] : cases) {
        const DecodeRun run = Decode(args);
        EXPECT_EQ(run.exitCode, 1) << expected;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(expected))) << qPrintable(run.err);
        // The password inside the URL's user part must never be echoed in an error.
        EXPECT_FALSE(run.err.contains("s3cret")) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << "nothing decoded: " << qPrintable(run.out);
    }
    // No refused run may have contacted the server.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DecodeSharingTest, TheStationSharesWhatItReceivesThroughTheSameOutbox)
{
    // telvar-station takes the recording as --file PATH instead of a leading path, and --callsign
    // instead of --call; all the other sharing options are the same.
    QStringList args = Args();
    args.replace(0, "--file");
    args.insert(1, QString::fromStdString(Pass()));
    args.replace(args.indexOf("--call"), "--callsign");
    QProcess station;
    station.start(kStation, args);
    ASSERT_TRUE(station.waitForStarted());
    const size_t good = Good().size();
    QElapsedTimer waited;
    waited.start();
    // Stops waiting once all good blocks have arrived, once the station exits on its own, or after
    // 120 s; the events processed meanwhile keep the server answering.
    while (server_.Accepted().size() < good && station.state() == QProcess::Running && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // terminate asks the station to stop, and the checks below require it to stop normally with
    // exit code 0.
    station.terminate();
    while (station.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        station.waitForFinished(5);
    }
    const QString log = QString::fromUtf8(station.readAllStandardError());
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0) << qPrintable(log);
    const auto accepted = server_.Accepted();
    ASSERT_EQ(accepted.size(), good) << qPrintable(log);
    for (size_t i = 0; i < good; ++i) {
        EXPECT_EQ(accepted[i].Field("frame"), Good()[i].hex) << i;
        EXPECT_EQ(accepted[i].Field("source"), "DL0TEST");
    }
    EXPECT_TRUE(log.contains("sharing good blocks with " + server_.Url())) << qPrintable(log);
}

} // namespace
