/*
 * Checks HistoryFile::Append directly: a single header line, two processes appending at once,
 * files with other columns, and cutting a partial tail. It then checks the same behaviour through
 * CTelvarDoc::TakeBlock: which blocks add rows, a header change, a path that cannot be written,
 * and a file size limit. HistoryDoc gives the document a temporary folder, a fixed date and a UTC
 * source that advances one second per reading. That makes the timestamps in the expected rows
 * predictable.
 */
#include "HistoryFile.h"
#include "CoreTestSupport.h"
#include "HistoryRecord.h"
#include "TelvarDoc.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace coretest;
using testsupport::TempDir;

namespace {

// A four-column header. The rows below leave block_utc empty, as in "1,,2,3".
const std::string kHeader = "received_utc,block_utc,a,b\n";

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

HistoryFile::AppendResult Append(const std::string& path, const std::string& row,
                                 HistoryFile::AppendReport* report = nullptr)
{
    return HistoryFile::Append(QString::fromStdString(path), kHeader, row, report);
}

// Counts newline characters, so a header plus three rows gives 4.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A document that keeps the history of 16 June 2001 in a test folder.
struct HistoryDoc {
    TempDir dir;
    RecordingNotices notices;
    CTelvarDoc doc{&notices};
    int64_t now = 992703600; // 2001-06-16 15:00:00 UTC

    HistoryDoc()
    {
        doc.SetPageBuilder(std::make_unique<NamingPageBuilder>());
        doc.SetDateSource([] { return QDate(2001, 6, 16); });
        // Each reading returns now and then advances it, so successive rows get 992703600,
        // 992703601 and so on.
        doc.SetUtcSource([this] { return now++; });
        // The trailing slash lets the file name be appended directly.
        doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
        doc.Settings().LogHistory = true;
    }
    // By default, the path the document's history file is expected to have in the test folder.
    std::string File(const char* name = "T010616@CallNotSet.csv") const { return dir.File(name); }
};

} // namespace

TEST(HistoryFile, RowsGoUnderOneHeaderLine)
{
    TempDir dir;
    const std::string path = dir.File("all.csv");
    HistoryFile::AppendReport report;
    // Every append reports the same path and no files with other columns.
    for (const char* row : {"1,,2,3\n", "4,,5,6\n", "7,,8,9\n"}) {
        ASSERT_EQ(Append(path, row, &report), HistoryFile::AppendResult::Written);
        EXPECT_EQ(report.path.toStdString(), path);
        EXPECT_TRUE(report.otherColumns.isEmpty());
    }
    EXPECT_EQ(ReadText(path), kHeader + "1,,2,3\n4,,5,6\n7,,8,9\n");
}

TEST(HistoryFile, TwoProgramsAppendingAtOnceLeaveOneHeaderAndEveryRowWhole)
{
    TempDir dir;
    const std::string path = dir.File("shared.csv");
    // Rows are padded with 40 characters, so a row torn by the other writer would show in the
    // checks below.
    constexpr int kRowsEach = 300;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        // The child uses _exit so it skips the test framework's teardown. Its status 2 marks a
        // failed append.
        if (writers[w] == 0) {
            for (int i = 0; i < kRowsEach; ++i) {
                const std::string row =
                    std::to_string(w) + ",," + std::to_string(i) + "," + std::string(40, 'x') + "\n";
                if (Append(path, row) != HistoryFile::AppendResult::Written) _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string text = ReadText(path);
    ASSERT_EQ(text.compare(0, kHeader.size(), kHeader), 0);
    EXPECT_EQ(text.find(kHeader, 1), std::string::npos) << "the header once";
    int next[2] = {0, 0};
    size_t at = kHeader.size();
    // Each row must be whole, come from writer 0 or 1, and continue that writer's own count in
    // order.
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string row = text.substr(at, end - at);
        const int w = row[0] - '0';
        ASSERT_TRUE(w == 0 || w == 1) << row;
        EXPECT_EQ(row, std::to_string(w) + ",," + std::to_string(next[w]) + "," + std::string(40, 'x'));
        ++next[w];
        at = end + 1;
    }
    // Every row of both writers arrived.
    EXPECT_EQ(next[0], kRowsEach);
    EXPECT_EQ(next[1], kRowsEach);
}

TEST(HistoryFile, AFileWithOtherColumnsIsLeftAloneAndRowsGoToANumberedName)
{
    TempDir dir;
    const std::string path = dir.File("T010616@G4XYZ.csv");
    // The three columns of this header differ from kHeader's four. Since the -2 name is also
    // taken, the rows go to -3 and both other files are reported.
    const std::string older = "received_utc,block_utc,a\n1,,2\n";
    WriteText(path, older);
    WriteText(dir.File("T010616@G4XYZ-2.csv"), "not ours either\n");

    HistoryFile::AppendReport report;
    for (const char* row : {"1,,2,3\n", "4,,5,6\n"}) {
        ASSERT_EQ(Append(path, row, &report), HistoryFile::AppendResult::Written);
        EXPECT_EQ(report.path.toStdString(), dir.File("T010616@G4XYZ-3.csv"));
        EXPECT_EQ(report.otherColumns,
                  QStringList({QString::fromStdString(path), QString::fromStdString(dir.File("T010616@G4XYZ-2.csv"))}));
    }
    EXPECT_EQ(ReadText(path), older);
    EXPECT_EQ(ReadText(dir.File("T010616@G4XYZ-3.csv")), kHeader + "1,,2,3\n4,,5,6\n");
    // The number goes after the whole name, so a dot in a directory is not taken for an extension.
    EXPECT_EQ(HistoryFile::NumberedName("/a/b.c/name", 2), "/a/b.c/name-2");
}

TEST(HistoryFile, APartialRowLeftAtTheEndIsCutOffFirst)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        // The bytes cut from the end. "4,," gives 3, the partial header gives all 16, and a header
        // missing only its newline gives 27 - 1 = 26.
        qint64 cut;
    } cases[] = {
        {"partial row", kHeader + "1,,2,3\n4,,", kHeader + "1,,2,3\nnew\n", 3},
        {"partial header", "received_utc,blo", kHeader + "new\n", 16},
        {"header only", kHeader, kHeader + "new\n", 0},
        {"header cut at its line end", kHeader.substr(0, kHeader.size() - 1), kHeader + "new\n",
         qint64(kHeader.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("h.csv");
        WriteText(path, c.before);
        HistoryFile::AppendReport report;
        ASSERT_EQ(Append(path, "new\n", &report), HistoryFile::AppendResult::Written);
        EXPECT_EQ(ReadText(path), c.after);
        EXPECT_EQ(report.tailBytesCut, c.cut);
    }
}

TEST(HistoryFile, OnlyGoodABlocksAddRowsAndABrowsedLogNone)
{
    HistoryDoc h;
    Block bad = MakeBlock('A', 2, false), marked = MakeBlock('A', 5);
    // The marker byte makes an otherwise good block count as bad while replaying.
    marked[0] |= CTelvarDoc::kBadCrcMarker;
    h.doc.Settings().LogHistory = false;
    h.doc.TakeBlock(MakeBlock('A', 0).data(), true); // history off
    h.doc.Settings().LogHistory = true;
    // Only blocks 1 and 6 should become rows. The others are skipped because history is off, the
    // block is bad, its kind is E or K, or it is a replay without the flag. The 11.25 appears as
    // the row's last value, while the other row gets NaN.
    h.doc.TakeBlock(MakeBlock('A', 1).data(), true, 11.25);
    h.doc.TakeBlock(bad.data(), true);
    h.doc.TakeBlock(MakeBlock('A', 3).data(), false); // the library found it bad
    h.doc.TakeBlock(MakeBlock('E', 4).data(), true);
    h.doc.TakeBlock(MakeBlock('K', 4).data(), true);
    h.doc.Settings().InputSource = TelvarSettings::kDataFile; // replay: the marker judges
    h.doc.TakeBlock(MakeBlock('A', 5).data(), false);         // browsing a log adds nothing
    h.doc.SetReplayAddsHistory(true);                         // turning one into a table does
    h.doc.TakeBlock(marked.data(), false);
    h.doc.TakeBlock(MakeBlock('A', 6).data(), false);

    const Block one = MakeBlock('A', 1), six = MakeBlock('A', 6);
    // The rows' timestamps are consecutive, so the UTC source was read for no block in between.
    EXPECT_EQ(ReadText(h.File()), historyrecord::HeaderLine() + historyrecord::RowLine(one.data(), 992703600, 11.25) +
                                      historyrecord::RowLine(six.data(), 992703601, std::nan("")));
    EXPECT_EQ(h.doc.HistoryFilePath().toStdString(), h.File());
    EXPECT_TRUE(h.notices.statusNotices.isEmpty());
    EXPECT_TRUE(h.notices.errors.isEmpty());
}

TEST(HistoryFile, AHeaderChangeStartsANumberedFileWithOneNotice)
{
    HistoryDoc h;
    // This header differs from the document's header line. The three blocks therefore go to the -2
    // file as header plus three rows, which is 4 lines, with a single notice for all three.
    const std::string older = "received_utc,block_utc,orbit,ma,HP1+X-Y\n2001-06-16T14:00:00Z,,1,2,3.00\n";
    WriteText(h.File(), older);
    for (int seed = 1; seed <= 3; ++seed) h.doc.TakeBlock(MakeBlock('A', seed).data(), true);

    EXPECT_EQ(ReadText(h.File()), older);
    EXPECT_EQ(Lines(ReadText(h.File("T010616@CallNotSet-2.csv"))), 4);
    EXPECT_EQ(h.doc.HistoryFilePath().toStdString(), h.File("T010616@CallNotSet-2.csv"));
    EXPECT_EQ(
        h.notices.statusNotices,
        QStringList({"T010616@CallNotSet.csv has other columns: the history goes on in T010616@CallNotSet-2.csv"}));
}

TEST(HistoryFile, AFileThatCannotBeMadeSwitchesTheHistoryOffAndTheBlockIsStillShown)
{
    HistoryDoc h;
    // An ordinary file named "file" makes "file/logs/" impossible to create.
    testsupport::WriteFileBytes(h.dir.File("file"), {});
    h.doc.Settings().TelemPath = QString::fromStdString(h.dir.File("file/logs/"));
    h.doc.TakeBlock(MakeBlock('A', 1).data(), true);
    EXPECT_FALSE(h.doc.Settings().LogHistory);
    EXPECT_EQ(h.notices.statusNotices, QStringList({"History switched off: cannot write " + h.doc.Settings().TelemPath +
                                                    "T010616@CallNotSet.csv"}));
    // The block is still shown even though its row is lost, and the loss is counted.
    EXPECT_EQ(h.doc.GetPageText(CTelvarDoc::kRawDataPage), "RawDump good=1 byte0=41;");
    EXPECT_EQ(h.doc.HistoryRowsLost(), 1);

    HistoryDoc fifo;
    // A FIFO at the history path must switch history off rather than block the open.
    ASSERT_EQ(mkfifo(fifo.File().c_str(), 0600), 0);
    fifo.doc.TakeBlock(MakeBlock('A', 1).data(), true);
    EXPECT_FALSE(fifo.doc.Settings().LogHistory) << "a FIFO is no history file, and is not waited on";
}

TEST(HistoryFile, AFullDiskIsReportedAndLeavesOnlyWholeRows)
{
    HistoryDoc h;
    const Block first = MakeBlock('A', 1), lost = MakeBlock('A', 2), after = MakeBlock('A', 3);
    const std::string header = historyrecord::HeaderLine();
    const std::string firstRow = historyrecord::RowLine(first.data(), 992703600, std::nan(""));

    // In a child the file may grow to the header, one row and half of the next.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ turns going past the size limit into a write error instead of the end
        // of the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // Header plus one and a half rows, so the second row only half fits.
        limit.rlim_cur = header.size() + firstRow.size() + firstRow.size() / 2;
        setrlimit(RLIMIT_FSIZE, &limit);

        h.doc.TakeBlock(first.data(), true);
        if (!h.notices.errors.isEmpty()) _exit(2);
        h.doc.TakeBlock(lost.data(), true);
        // Each check has its own exit code, so the parent's status shows which one failed.
        if (h.notices.errors != QStringList({QString::fromStdString("File size limit reached while writing " +
                                                                    h.File() + " (see ulimit -f).")}))
            _exit(3);
        if (h.doc.GetPageText(CTelvarDoc::kStatusPage) != "MainStatus good=1 byte0=41;") _exit(4);
        // History stays on and the lost row is counted.
        if (!h.doc.Settings().LogHistory || h.doc.HistoryRowsLost() != 1) _exit(5); // tried again with the next block

        limit.rlim_cur = unlimited; // space freed
        setrlimit(RLIMIT_FSIZE, &limit);
        h.doc.TakeBlock(after.data(), true);
        // Writing the next block brings no second error and no status notice.
        if (h.notices.errors.size() != 1 || !h.notices.statusNotices.isEmpty()) _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The half row is gone. The later row carries 992703602, so the lost row took 992703601 from
    // the clock.
    EXPECT_EQ(ReadText(h.File()), header + firstRow + historyrecord::RowLine(after.data(), 992703602, std::nan("")));
}
