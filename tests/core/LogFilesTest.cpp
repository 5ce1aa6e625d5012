/*
 * Tests how CTelvarDoc writes day logs and replays raw files, and the error text
 * LogFiles::WriteErrorText gives. Day files take their date from the date source, and only good
 * blocks reach the .tlm file. Replay counts whole 512-byte records and takes each one in by its
 * marker without logging it. FIFOs, devices and symbolic links are refused. A failed write is
 * reported per file without hiding the block, and a partial record at the end of a log is cut
 * before the next one is appended. Records builds expected log bytes and Marked sets bit 7 of byte
 * 0, as the raw log stores a bad block.
 */
#include "LogFiles.h"
#include "CoreTestSupport.h"
#include "TelvarDoc.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace coretest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

std::vector<uint8_t> Records(std::initializer_list<Block> blocks)
{
    std::vector<uint8_t> bytes;
    // Only the first 512 bytes of each block go into a record, matching what the logs hold without
    // the CRC.
    for (const Block& b : blocks) bytes.insert(bytes.end(), b.begin(), b.begin() + 512);
    return bytes;
}

Block Marked(Block b)
{
    b[0] |= 0x80;
    return b;
}

} // namespace

TEST(LogFiles, DayFilesTakeTheDateOfEachBlockAndOnlyGoodBlocksReachTheTlmFile)
{
    TempDir dir;
    RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
    doc.Settings().LogRaw = doc.Settings().LogTlm = true;
    QDate today(2001, 6, 16);
    // The lambda reads today by reference, so changing it between blocks sends the later blocks to
    // the next day's files.
    doc.SetDateSource([&today] { return today; });

    const Block a = MakeBlock('A', 1), k = MakeBlock('K', 2, false), e = MakeBlock('E', 3), late = MakeBlock('A', 4);
    EXPECT_EQ(doc.TakeBlock(a.data(), true), 0);
    EXPECT_EQ(doc.TakeBlock(k.data(), false), 0);
    EXPECT_EQ(doc.TakeBlock(e.data(), true), 0);
    EXPECT_EQ(doc.LogFileName(".raw"), "T010616@CallNotSet.raw");
    today = QDate(2001, 6, 17); // local midnight passed
    EXPECT_EQ(doc.TakeBlock(late.data(), true), 0);
    EXPECT_EQ(doc.LogFileName(".tlm"), "T010617@CallNotSet.tlm");

    // The bad K block is in the raw log with its marker but is missing from the .tlm log.
    EXPECT_EQ(ReadFileBytes(dir.File("T010616@CallNotSet.raw")), Records({a, Marked(k), e}));
    EXPECT_EQ(ReadFileBytes(dir.File("T010616@CallNotSet.tlm")), Records({a, e}));
    EXPECT_EQ(ReadFileBytes(dir.File("T010617@CallNotSet.raw")), Records({late}));
    EXPECT_EQ(ReadFileBytes(dir.File("T010617@CallNotSet.tlm")), Records({late}));
    EXPECT_TRUE(notices.errors.isEmpty());
}

TEST(LogFiles, ReplayCountIsWholeRecordsAndAFileWithoutOneIsForgotten)
{
    struct Case {
        int bytes; // -1: no such file
        int replayBlock;
        int wantCount;
        int wantReplayBlock;
        bool wantPathEmptied;
    } cases[] = {
        {1000, 5, 1, 0, false}, {1024, 1, 2, 1, false}, {511, 0, 0, 0, true}, {0, 2, 0, 0, true}, {-1, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("data.raw");
        if (c.bytes >= 0) WriteFileBytes(path, std::vector<uint8_t>(c.bytes, 'A'));
        CTelvarDoc doc;
        doc.Settings().RawPath = QString::fromStdString(path);
        doc.Settings().ReplayBlock = c.replayBlock;
        doc.CountReplayBlocks();
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(doc.ReplayBlockCount(), c.wantCount);
        EXPECT_EQ(doc.Settings().ReplayBlock, c.wantReplayBlock);
        EXPECT_EQ(doc.Settings().RawPath.isEmpty(), c.wantPathEmptied);
    }
}

TEST(LogFiles, AFifoOrADeviceAsALogOrReplayFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO waits for a peer: a stored replay path like this once hung the
    // program at start-up.
    TempDir dir;
    const std::string fifo = dir.File("T010616@CallNotSet.raw");
    // The FIFO carries the day's raw log name, so it serves first as a replay path and then as the
    // log target.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        CTelvarDoc doc;
        doc.Settings().RawPath = QString::fromStdString(path);
        doc.CountReplayBlocks();
        EXPECT_EQ(doc.ReplayBlockCount(), 0);
        // Both the count and the read must fail at once (1) rather than block waiting for a
        // writer.
        EXPECT_EQ(doc.ReadReplayBlock(), 1);
    }

    RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = QString::fromStdString(dir.Path() + "/");
    doc.Settings().LogRaw = true;
    // Only LogRaw is on here, so the single refusal switches logging off and TakeBlock returns 1.
    EXPECT_EQ(doc.TakeBlock(MakeBlock('A', 1).data(), true), 1) << "the .raw named a FIFO";
    EXPECT_FALSE(doc.Settings().LogRaw);
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    // The FIFO must still be a FIFO, not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(LogFiles, ReplayTakesEachRecordInByItsMarkerAndLogsNothing)
{
    TempDir dir;
    const std::string path = dir.File("T010616@CallNotSet.raw");
    const Block bad = MakeBlock('A', 1, false), good = MakeBlock('A', 2);
    WriteFileBytes(path, Records({Marked(bad), good}));
    std::vector<uint8_t> trailing = ReadFileBytes(path);
    // The 100 trailing bytes make no whole record, so the count below stays at 2.
    trailing.resize(trailing.size() + 100, 0x55); // a partial record at the end
    WriteFileBytes(path, trailing);

    CTelvarDoc doc;
    doc.SetPageBuilder(std::make_unique<NamingPageBuilder>());
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
    doc.Settings().LogRaw = doc.Settings().LogTlm = true;
    doc.Settings().RequireGoodCrc = false;
    doc.Settings().InputSource = TelvarSettings::kDataFile;
    // With tab 7 selected, GetPageText() without a tab is expected to give the raw dump text.
    doc.Settings().SelectedTab = 7;
    doc.Settings().RawPath = QString::fromStdString(path);
    doc.CountReplayBlocks();
    ASSERT_EQ(doc.ReplayBlockCount(), 2);

    doc.Settings().ReplayBlock = 0;
    // Record 0 carries the marker, so its page is built with good=0 and byte 0 still 0xC1.
    // RequireGoodCrc is off, so the bad record is shown.
    EXPECT_EQ(doc.ReadReplayBlock(), 0);
    EXPECT_EQ(doc.GetPageText(), "RawDump good=0 byte0=C1;");
    doc.Settings().ReplayBlock = 1;
    EXPECT_EQ(doc.ReadReplayBlock(), 0);
    EXPECT_EQ(doc.GetPageText(), "RawDump good=1 byte0=41;");

    for (int beyond : {2, -1}) {
        doc.Settings().ReplayBlock = beyond;
        // Indexes past the last record or below zero return 1 and leave the pages as they were.
        EXPECT_EQ(doc.ReadReplayBlock(), 1) << beyond;
        EXPECT_EQ(doc.GetPageText(), "RawDump good=1 byte0=41;") << "no page changes";
    }
    doc.Settings().ReplayBlock = 0;
    doc.Settings().RawPath = QString::fromStdString(dir.File("missing.raw"));
    EXPECT_EQ(doc.ReadReplayBlock(), 1);

    // Replay must not cut the partial tail or append anything, even though this file is also
    // today's raw log name.
    EXPECT_EQ(ReadFileBytes(path), trailing) << "replaying logs nothing, not even into the file being replayed";
    EXPECT_TRUE(ReadFileBytes(dir.File("T010616@CallNotSet.tlm")).empty());
}

TEST(LogFiles, AFailedWriteIsReportedPerFileAndHidesNoBlockAndLeavesOnlyWholeRecords)
{
    TempDir dir;
    const std::string raw = dir.File("T010616@CallNotSet.raw"), tlm = dir.File("T010616@CallNotSet.tlm");
    const Block first = MakeBlock('A', 1), second = MakeBlock('E', 2), lost = MakeBlock('K', 3),
                after = MakeBlock('L', 4);

    // In a child each file may grow to two records and 100 bytes, as under a file-size
    // limit (a disk that fills up fails the same way, with its own words below).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        RecordingNotices notices;
        CTelvarDoc doc(&notices);
        doc.SetPageBuilder(std::make_unique<NamingPageBuilder>());
        doc.SetDateSource([] { return QDate(2001, 6, 16); });
        doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
        doc.Settings().LogRaw = doc.Settings().LogTlm = true;
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // 1124 bytes leave room for two 512-byte records. A third record would pass 1024 + 100, so
        // it fails, and no partial record may remain.
        limit.rlim_cur = 2 * 512 + 100;
        setrlimit(RLIMIT_FSIZE, &limit);

        if (doc.TakeBlock(first.data(), true) != 0 || doc.TakeBlock(second.data(), true) != 0) _exit(2);
        // The failed write still returns 0 and leaves both logs on. Exit code 3 marks the case
        // where it would not.
        if (doc.TakeBlock(lost.data(), true) != 0) _exit(3); // reported, and the logs stay on
        const QString tooLarge = QStringLiteral("File size limit reached while writing %1 (see ulimit -f).");
        if (notices.errors !=
            QStringList({tooLarge.arg(QString::fromStdString(raw)), tooLarge.arg(QString::fromStdString(tlm))}))
            _exit(4); // each file tried and reported on its own
        if (doc.GetPageText(CTelvarDoc::kRawDataPage) != "RawDump good=1 byte0=4B;" ||
            doc.GetPageText(CTelvarDoc::kMailboxPage) != "Mailbox good=1 byte0=4B;")
            _exit(5); // the block is shown all the same

        limit.rlim_cur = unlimited; // space freed
        setrlimit(RLIMIT_FSIZE, &limit);
        if (doc.TakeBlock(after.data(), true) != 0 || !doc.Settings().LogRaw || !doc.Settings().LogTlm) _exit(6);
        // An empty status list shows the failed third write left no partial record for the next
        // write to cut.
        if (!notices.statusNotices.isEmpty()) _exit(7); // no partial record was left to cut
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The lost block is missing from both logs, and the block written after the limit was raised
    // follows straight on.
    EXPECT_EQ(ReadFileBytes(raw), Records({first, second, after}));
    EXPECT_EQ(ReadFileBytes(tlm), Records({first, second, after}));
}

TEST(LogFiles, EachCauseOfAFailedWriteIsNamed)
{
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "Disk full while accessing /d/f.raw."},
        {EDQUOT, "Disk full while accessing /d/f.raw."},
        {EFBIG, "File size limit reached while writing /d/f.raw (see ulimit -f)."},
        {EIO, "A hardware I/O error was reported while accessing /d/f.raw."},
        {EACCES, "An error occurred while accessing /d/f.raw: Permission denied."},
    };
    for (const Case& c : cases) {
        // ENOSPC and EDQUOT both read as a full disk, EFBIG names the size limit, and EIO names
        // hardware. Other errors, such as EACCES, get a general sentence ending with a description
        // of the error.
        EXPECT_EQ(LogFiles::WriteErrorText(c.error, QStringLiteral("/d/f.raw")).toStdString(), c.text) << c.error;
    }
}

TEST(LogFiles, APartialRecordAtTheEndIsCutOffBeforeTheNextRecordWithANotice)
{
    TempDir dir;
    const std::string raw = dir.File("T010616@CallNotSet.raw"), tlm = dir.File("T010616@CallNotSet.tlm");
    const Block kept = MakeBlock('A', 1), next = MakeBlock('E', 2);
    std::vector<uint8_t> crashed = Records({kept});
    // 392 bytes after one whole record leave the file at 904 bytes, which is not a multiple of
    // 512.
    crashed.insert(crashed.end(), 392, 0x4B); // what a crash left of a record
    WriteFileBytes(raw, crashed);
    WriteFileBytes(tlm, Records({kept}));

    RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
    doc.Settings().LogRaw = doc.Settings().LogTlm = true;
    // The raw log is cut back to 512 bytes before the next record is appended, and the notice
    // names the 392 bytes. The .tlm log was whole, so it is appended to without any notice.
    EXPECT_EQ(doc.TakeBlock(next.data(), true), 0);

    EXPECT_EQ(ReadFileBytes(raw), Records({kept, next})) << "the next record where a reader looks for it";
    EXPECT_EQ(ReadFileBytes(tlm), Records({kept, next}));
    EXPECT_EQ(notices.statusNotices, QStringList{"Partial record (392 bytes, no whole block) cut off the end of " +
                                                 QString::fromStdString(raw)});
    EXPECT_TRUE(notices.errors.isEmpty());
}

TEST(LogFiles, ADayFileThatIsASymbolicLinkIsRefusedAndWhatItPointsAtIsLeftAlone)
{
    // The partial-tail repair once cut a file outside the log folder through such a link.
    TempDir outside, real;
    const std::string target = outside.File("outside.bin");
    // 700 bytes is not a whole number of records, so any partial-record cut through the link would
    // change this file.
    const std::vector<uint8_t> precious(700, 0x5A); // no whole number of records
    WriteFileBytes(target, precious);
    const std::string folder = real.File("logs");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string linkedFolder = real.File("logs-link"); // the folder itself may be a link
    ASSERT_EQ(symlink(folder.c_str(), linkedFolder.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (folder + "/T010616@SYM.raw").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (folder + "/T010616@SYM.csv").c_str()), 0);

    RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = QString::fromStdString(linkedFolder) + '/';
    doc.Settings().Callsign = "SYM";
    doc.Settings().LogRaw = doc.Settings().LogTlm = doc.Settings().LogHistory = true;
    // The linked folder is followed, but the .raw and .csv names are links themselves. Those two
    // logs are refused, turned off and reported as status notices, and TakeBlock returns 1, while
    // the .tlm file is written normally.
    EXPECT_EQ(doc.TakeBlock(MakeBlock('A', 1).data(), true), 1);

    EXPECT_EQ(ReadFileBytes(target), precious);
    EXPECT_FALSE(doc.Settings().LogRaw);
    EXPECT_FALSE(doc.Settings().LogHistory);
    EXPECT_EQ(ReadFileBytes(folder + "/T010616@SYM.tlm"), Records({MakeBlock('A', 1)}))
        << "a file of its own in a linked folder is written";
    const QString raw = doc.Settings().TelemPath + "T010616@SYM.raw";
    const QString csv = doc.Settings().TelemPath + "T010616@SYM.csv";
    // The notices name the path as configured, through the linked folder, not the resolved one.
    EXPECT_EQ(notices.statusNotices, QStringList({"Logging switched off: " + raw +
                                                      " is a symbolic link: it is not followed, only a file "
                                                      "of its own is written.",
                                                  "History switched off: " + csv +
                                                      " is a symbolic link: it is not followed, only a file "
                                                      "of its own is written."}));
    EXPECT_TRUE(notices.errors.isEmpty());
}
