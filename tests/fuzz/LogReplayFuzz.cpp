// A .raw or .tlm file of any content, replayed through the document as the program
// does: its whole records are counted, each is read under both Require Good CRC
// settings and builds the pages its marker allows from its own bytes, every tab's text
// shows in a page window without a control character (mailbox lines keep their
// length), and a record appended to a copy lands after the last whole record.
#include "FuzzSupport.h"
#include "LogFiles.h"
#include "PageFormatter.h"
#include "PageWindow.h"
#include "QtFuzzSupport.h"
#include "TelvarDoc.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstring>
#include <memory>

using fuzzsupport::ReadFile;
using fuzzsupport::ScratchPath;
using fuzzsupport::WriteFile;

namespace {

constexpr int kRecordBytes = LogFiles::kRecordBytes;
constexpr size_t kMaxInputBytes = 9 * kRecordBytes;
constexpr int kMailboxLineBytes = 64;
constexpr int kBadCrcLeadBytes = 8; // "Bad CRC "

class SilentNotices : public UserNotices {
public:
    void ShowError(const QString&) override {}
    void ShowStatusNotice(const QString&) override {}
    void ShowNetNotice(const QString&) override {}
};

bool IsControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); }

// The page as a page window shows it.
void CheckShownPage(CPageWindow& window, const std::string& page, bool mailbox)
{
    window.SetMailboxLayout(mailbox);
    window.ClearText();
    window.AppendText(page);
    const QString shown = CPageWindow::DisplayText(page, mailbox);
    QString expected = shown;
    expected.replace(QChar(0x00A0), QLatin1Char(' ')); // a plain text edit hands out no-break spaces as spaces
    FUZZ_CHECK(window.toPlainText() == expected, "the window shows other text than the page's");

    const QStringList lines = shown.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        for (const QChar c : line) FUZZ_CHECK(!IsControl(c), "control character U+%04X shown", c.unicode());
    }
    if (!mailbox || page.empty()) return;
    // K to N pages of 8 lines each, the last line end closing the text
    FUZZ_CHECK(lines.size() % 8 == 1 && lines.back().isEmpty(), "%lld mailbox lines",
               static_cast<long long>(lines.size() - 1));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const int length = static_cast<int>(lines[i].size());
        const bool lead = i % 8 == 0 && length == kMailboxLineBytes + kBadCrcLeadBytes;
        FUZZ_CHECK(length == kMailboxLineBytes || lead, "mailbox line %d is %d characters long", i, length);
    }
}

void CheckReplay(const std::string& path, const uint8_t* data, size_t size, CPageWindow& window)
{
    SilentNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().InputSource = TelvarSettings::kDataFile;
    doc.Settings().RawPath = QString::fromStdString(path);
    doc.CountReplayBlocks();
    const int records = static_cast<int>(size / kRecordBytes);
    FUZZ_CHECK(doc.ReplayBlockCount() == records, "%d records counted of %d", doc.ReplayBlockCount(), records);
    FUZZ_CHECK(records > 0 || doc.Settings().RawPath.isEmpty(), "a file without a whole record stays chosen");
    if (records == 0) return;

    CPageFormatter formatter;
    for (const bool requireGood : {true, false}) {
        doc.Settings().RequireGoodCrc = requireGood;
        doc.ClearPages();
        std::string rawPage;
        for (int i = 0; i < records; ++i) {
            doc.Settings().ReplayBlock = i;
            FUZZ_CHECK(doc.ReadReplayBlock() == 0, "record %d of %d not read", i, records);
            const uint8_t* record = data + static_cast<size_t>(i) * kRecordBytes;
            FUZZ_CHECK(std::memcmp(doc.WorkingBlock(), record, kRecordBytes) == 0, "record %d read wrongly", i);

            const bool good = (record[0] & CTelvarDoc::kBadCrcMarker) == 0;
            if (good || !requireGood) {
                formatter.SetBlock(record);
                formatter.FormatRawDump(rawPage, good);
            }
            FUZZ_CHECK(doc.GetPageText(CTelvarDoc::kRawDataPage) == rawPage,
                       "raw data page after record %d (good %d, require good %d)", i, good, requireGood);
        }
        // the pages of the last record, and what stays of earlier ones
        for (int page = CTelvarDoc::kStatusPage; page <= CTelvarDoc::kRawDataPage; ++page) {
            CheckShownPage(window, doc.GetPageText(page), page == CTelvarDoc::kMailboxPage);
        }
    }
    doc.Settings().ReplayBlock = records;
    FUZZ_CHECK(doc.ReadReplayBlock() == 1, "a record beyond the end was read");
}

void CheckAppend(const uint8_t* data, size_t size)
{
    const QDate day(2001, 6, 16);
    const QString folder = QString::fromStdString(ScratchPath("logs/"));
    const QString path = folder + LogFiles::FileName(day, QStringLiteral("FUZZ"), QStringLiteral(".raw"));
    LogFiles logs;
    logs.SetDateSource([day] { return day; });
    // the first append makes the folder; later ones overwrite the file before appending
    uint8_t record[kRecordBytes];
    for (int i = 0; i < kRecordBytes; ++i) record[i] = static_cast<uint8_t>(i * 7);
    if (!QFile::exists(folder)) QDir().mkpath(folder);
    WriteFile(path.toStdString(), data, size);

    LogFiles::AppendReport report;
    const LogFiles::AppendResult result =
        logs.Append(folder, QStringLiteral("FUZZ"), QStringLiteral(".raw"), record, &report);
    FUZZ_CHECK(result == LogFiles::AppendResult::Written, "append gave %d: %s", static_cast<int>(result),
               qPrintable(report.errorText));
    const size_t kept = size / kRecordBytes * kRecordBytes;
    FUZZ_CHECK(report.tailBytesCut == static_cast<qint64>(size - kept), "%lld bytes cut of a %zu-byte tail",
               static_cast<long long>(report.tailBytesCut), size - kept);

    const std::vector<uint8_t> after = ReadFile(path.toStdString());
    FUZZ_CHECK(after.size() == kept + kRecordBytes, "%zu bytes after the append", after.size());
    FUZZ_CHECK(kept == 0 || std::memcmp(after.data(), data, kept) == 0, "a whole record changed");
    FUZZ_CHECK(std::memcmp(after.data() + kept, record, kRecordBytes) == 0, "the new record is not at the end");
    FUZZ_CHECK(LogFiles::CountRecords(path) == static_cast<int>(kept / kRecordBytes) + 1, "count after the append");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::EnsureQtApplication(fuzzsupport::QtLevel::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    static CPageWindow* const window = new CPageWindow;
    const std::string path = ScratchPath("replay.raw");
    WriteFile(path, data, size);
    CheckReplay(path, data, size, *window);
    CheckAppend(data, size);
    return 0;
}
