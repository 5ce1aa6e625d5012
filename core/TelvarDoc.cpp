/*
 * Carries out the document's block intake and the work around it. TakeBlock and ReadReplayBlock
 * both lead into Intake, which copies the block into workingBlock_ and judges it: live blocks by
 * CRC and the supplier's verdict, replayed ones by their marker bit. Intake then serves and logs
 * live blocks, adds a history row for each intact A block and builds the pages. The order matters
 * because clients get the block unmarked, while the logs and pages get it marked. A log or history
 * file that cannot be opened switches its setting off; other failures become notices.
 */
#include "TelvarDoc.h"

#include "HistoryFile.h"
#include "HistoryRecord.h"
#include "moravel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstring>

// notices_ binds to the caller's object or to stderrNotices_, which is declared before it and so
// already built. blockSink_ points at server_, which is declared earlier in the class.
CTelvarDoc::CTelvarDoc(UserNotices* notices)
    : notices_(notices ? *notices : stderrNotices_),
      pages_(std::make_unique<StandardPageBuilder>()),
      server_(std::make_unique<BlockServer>(notices_)),
      blockSink_(server_.get()),
      utcNow_([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

CTelvarDoc::~CTelvarDoc() = default;

void CTelvarDoc::OnNewDocument(QSettings& store)
{
    // Resetting first means a failed Load leaves defaults rather than values from an earlier
    // document.
    settings_ = TelvarSettings();
    settings_.Load(store); // on failure every setting keeps its default
    settings_.KeepRanges();
    // Runs before anything builds a log or history file name from the call sign.
    KeepUsableCallsign();
    ClearPages();
    // Keeps ReplayBlock within the file the loaded settings name.
    CountReplayBlocks();
    receiveState_ = ReceiveState::kStopped;
    // Qt's sockets need no network set-up of their own that could fail here.
    if (settings_.ServerEnabled) StartServer();
}

void CTelvarDoc::KeepUsableCallsign()
{
    // Checked as --call is: an edited settings file could lead every log out of its folder.
    if (LogFiles::IsUsableInFileName(settings_.Callsign)) return;
    const QString refused = settings_.Callsign;
    // Falls back to the default call sign, which the notice names.
    settings_.Callsign = TelvarSettings().Callsign;
    notices_.ShowError(QStringLiteral("The call sign \"%1\" in the settings cannot be part of a file name; %2 is used "
                                      "until another is set in Output Settings.")
                           .arg(refused, settings_.Callsign));
}

bool CTelvarDoc::OnCloseDocument(QSettings& store)
{
    // Closes the listener before the save, and returns the save result to the caller.
    server_->CloseListener();
    return settings_.Save(store);
}

uint16_t CTelvarDoc::ComputeBlockCrc(const uint8_t* block) { return mvBlockCrc(block, kBlockBytes); }

int CTelvarDoc::TakeBlock(const uint8_t* block, bool supplierGood, double ebN0Db)
{
    // Replay is decided by the input source, so TakeBlock judges a block by its marker alone while
    // InputSource is the data file.
    return Intake(block, supplierGood, settings_.InputSource == TelvarSettings::kDataFile, ebN0Db);
}

int CTelvarDoc::Intake(const uint8_t* block, bool supplierGood, bool replay, double ebN0Db)
{
    // The copy lets the marker be set without touching the caller's buffer; every later step reads
    // workingBlock_.
    std::memcpy(workingBlock_.data(), block, kBlockBytes);

    int result = kLogWritten;
    bool good;
    bool intact; // as the .tlm file judges: only such blocks go into the history
    if (replay) {
        // A replayed record carries its verdict in the marker bit of byte 0, set when the record
        // was logged.
        good = (workingBlock_[0] & kBadCrcMarker) == 0;
        intact = good;
    } else {
        // Computed before byte 0 can be marked, because a marked block would no longer pass the
        // CRC check.
        const bool crcOk = ComputeBlockCrc(workingBlock_.data()) == 0;
        // the clients get the block as it came, before it is marked
        if (blockSink_->HasClient()) SendBlock(crcOk && supplierGood);
        // Marked before logging so the .raw file keeps the bad verdict; for example, type 'A'
        // (0x41) becomes 0xC1.
        if (!supplierGood || !crcOk) workingBlock_[0] |= kBadCrcMarker;
        // The .tlm file gets only blocks that pass both the CRC and the supplier's verdict.
        result = WriteLogs(crcOk && supplierGood);
        // The pages trust the supplier alone, while history also needs the CRC.
        good = supplierGood;
        intact = crcOk && supplierGood;
    }
    const bool addsHistory = !replay || replayAddsHistory_;
    // Comparing byte 0 with 'A' also rules out marked blocks, since a marked A block reads 0xC1.
    if (addsHistory && intact && workingBlock_[0] == 'A' && settings_.LogHistory) AppendHistory(ebN0Db);

    // A bad block under RequireGoodCrc has already been logged and served, but it leaves the pages
    // as they were.
    if (settings_.RequireGoodCrc && !good) return result;
    BuildPages(good);
    return result;
}

int CTelvarDoc::WriteLogs(bool tlmToo)
{
    // A full disk must not hide the telemetry: every log is tried on its own, and a
    // failed write is reported and tried again with the next block.
    bool cannotOpen = false;
    // Each log is tried on its own, so a failed .raw append still lets .tlm be tried.
    if (settings_.LogRaw && AppendRawLog() == kLogCannotOpen) cannotOpen = true;
    if (settings_.LogTlm && tlmToo && AppendTlmLog() == kLogCannotOpen) cannotOpen = true;
    if (!cannotOpen) return kLogWritten;
    // no later block could be logged there either
    settings_.LogRaw = false;
    settings_.LogTlm = false;
    return kLogCannotOpen;
}

void CTelvarDoc::BuildPages(bool good)
{
    PageBuilder& p = *pages_;
    // Set before any Format call, so each format reads this block.
    p.SetBlock(workingBlock_.data());
    p.FormatRawDump(rawDumpPage_, good);

    // Strips the marker, so a marked A block still counts as type 'A'.
    const char type = static_cast<char>(workingBlock_[0] & ~kBadCrcMarker);
    if (BlockBuildsPage(type, kStatusPage)) {
        // A hidden type returns after the raw dump, leaving the status pages as the last shown
        // block built them.
        if (type == 'A' ? !settings_.ShowABlocks : !settings_.ShowEBlocks) return;
        if (type == 'A') p.FormatMainStatus(statusPage_, good);
        else p.FormatEventStatus(statusPage_, good);
        p.FormatTemperatures(temperaturePage_, good);
        p.FormatNavigation(navigationPage_, good);
        p.FormatPower(powerPage_, good);
        p.FormatIfMatrix(ifMatrixPage_, good);
    } else if (BlockBuildsPage(type, kMailboxPage)) {
        // type - 'K' maps K..N to indexes 0..3; BlockBuildsPage has already limited type to that
        // range.
        p.FormatMailbox(mailboxPages_[type - 'K'], good);
    }
}

bool CTelvarDoc::BlockBuildsPage(char type, int page)
{
    switch (page) {
    case kStatusPage:
    case kIfMatrixPage:
    case kNavigationPage:
    case kPowerPage:
    case kTemperaturePage:
        return type == 'A' || type == 'E';
    case kMailboxPage:
        return type >= 'K' && type <= 'N';
    case kRawDataPage:
        return true;
    default:
        return false;
    }
}

std::string CTelvarDoc::GetPageText(int page)
{
    switch (page) {
    case kStatusPage:
        return statusPage_;
    case kIfMatrixPage:
        return ifMatrixPage_;
    case kNavigationPage:
        return navigationPage_;
    case kPowerPage:
        return powerPage_;
    case kTemperaturePage:
        return temperaturePage_;
    case kMailboxPage:
        // Joined anew on every request, so it holds the latest K, L, M and N pages; it is returned
        // as a copy.
        joinedMailboxPage_ = mailboxPages_[0] + mailboxPages_[1] + mailboxPages_[2] + mailboxPages_[3];
        return joinedMailboxPage_;
    case kRawDataPage:
        return rawDumpPage_;
    default:
        return std::string();
    }
}

void CTelvarDoc::ClearPages()
{
    for (std::string* page : {&statusPage_, &ifMatrixPage_, &navigationPage_, &powerPage_, &temperaturePage_,
                              &joinedMailboxPage_, &rawDumpPage_}) {
        page->clear();
    }
    for (std::string& page : mailboxPages_) page.clear();
}

int CTelvarDoc::AppendRawLog() { return AppendLog(QStringLiteral(".raw")); }

int CTelvarDoc::AppendTlmLog() { return AppendLog(QStringLiteral(".tlm")); }

int CTelvarDoc::AppendLog(const QString& extension)
{
    LogFiles::AppendReport report;
    const LogFiles::AppendResult result =
        logFiles_.Append(settings_.TelemPath, settings_.Callsign, extension, workingBlock_.data(), &report);
    // Reported whatever the result, since the cut happens before the write is tried.
    if (report.tailBytesCut > 0) {
        notices_.ShowStatusNotice(QStringLiteral("Partial record (%1 bytes, no whole block) cut off the end of %2")
                                      .arg(report.tailBytesCut)
                                      .arg(report.path));
    }
    switch (result) {
    case LogFiles::AppendResult::Written:
    // Skipped counts as written: logging stays on and nothing is reported.
    case LogFiles::AppendResult::Skipped:
        return kLogWritten;
    case LogFiles::AppendResult::CannotOpen:
        notices_.ShowStatusNotice(report.errorText.isEmpty()
                                      ? QStringLiteral("Logging switched off: cannot create %1").arg(report.path)
                                      : QStringLiteral("Logging switched off: %1").arg(report.errorText));
        return kLogCannotOpen;
    case LogFiles::AppendResult::WriteFailed:
        break;
    }
    // Only WriteFailed reaches this point; logging stays on, so the next block tries again.
    notices_.ShowError(report.errorText);
    return kLogWriteFailed;
}

QString CTelvarDoc::LogFileName(const QString& extension) const
{
    return LogFiles::FileName(logFiles_.Today(), settings_.Callsign, extension);
}

QString CTelvarDoc::HistoryBasePath() const
{
    // A set history file replaces the dated name.
    if (!historyFile_.isEmpty()) return historyFile_;
    return settings_.TelemPath + LogFiles::FileName(logFiles_.Today(), settings_.Callsign, QStringLiteral(".csv"));
}

QString CTelvarDoc::HistoryFilePath() const
{
    const QString base = HistoryBasePath();
    // If the base is the one last written, returns the file that row really went to, which may
    // carry a numbered name; otherwise returns the base.
    return base == historyBase_ ? historyWritten_ : base;
}

void CTelvarDoc::AppendHistory(double ebN0Db)
{
    const QString path = HistoryBasePath();
    HistoryFile::AppendReport report;
    HistoryFile::AppendResult result = HistoryFile::AppendResult::CannotOpen;
    // Without a history file the name comes from the call sign, so an unusable call sign is
    // handled as CannotOpen with only the path filled in.
    if (!historyFile_.isEmpty() || LogFiles::IsUsableInFileName(settings_.Callsign)) {
        // a fresh account may not have its documents folder yet
        if (historyFile_.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
        const std::string row = historyrecord::RowLine(workingBlock_.data(), utcNow_(), ebN0Db);
        result = HistoryFile::Append(path, historyrecord::HeaderLine(), row, &report);
    } else {
        report.path = path;
    }

    // Taken before the update, so the column notice appears only when the target file changes, not
    // on every row.
    const QString previous = HistoryFilePath();
    if (result == HistoryFile::AppendResult::Written) {
        historyBase_ = path;
        historyWritten_ = report.path;
    }
    if (!report.otherColumns.isEmpty() && report.path != previous) {
        notices_.ShowStatusNotice(
            QStringLiteral("%1 has other columns: the history goes on in %2")
                .arg(QFileInfo(report.otherColumns.first()).fileName(), QFileInfo(report.path).fileName()));
    }
    if (report.tailBytesCut > 0) {
        notices_.ShowStatusNotice(
            QStringLiteral("Partial row (%1 bytes) cut off the end of %2").arg(report.tailBytesCut).arg(report.path));
    }
    switch (result) {
    case HistoryFile::AppendResult::Written:
        return;
    case HistoryFile::AppendResult::CannotOpen:
        ++historyRowsLost_;
        // Only CannotOpen switches the history off; after WriteFailed the next good A block tries
        // again.
        settings_.LogHistory = false; // no later row could go there either
        notices_.ShowStatusNotice(report.errorText.isEmpty()
                                      ? QStringLiteral("History switched off: cannot write %1").arg(report.path)
                                      : QStringLiteral("History switched off: %1").arg(report.errorText));
        return;
    case HistoryFile::AppendResult::WriteFailed:
        ++historyRowsLost_;
        notices_.ShowError(report.errorText);
        return;
    }
}

void CTelvarDoc::CountReplayBlocks()
{
    const int count = LogFiles::CountRecords(settings_.RawPath);
    // A file that opens but holds no whole record is dropped from the settings.
    if (count == 0) settings_.RawPath.clear(); // opened, but not one whole record
    // An unreadable file (−1) also counts as 0 records.
    replayBlockCount_ = count > 0 ? count : 0;
    // Without records the index rests at 0, not -1, so that a first run still saves
    // the default texts; every use of it checks the count first.
    if (settings_.ReplayBlock >= replayBlockCount_) settings_.ReplayBlock = qMax(replayBlockCount_ - 1, 0);
}

int CTelvarDoc::ReadReplayBlock()
{
    // A record holds kRecordBytes bytes, so the last bytes of this block-sized buffer stay zero.
    std::array<uint8_t, kBlockBytes> record{}; // a record has no CRC bytes
    if (!LogFiles::ReadRecord(settings_.RawPath, settings_.ReplayBlock, record.data())) return 1;
    // a record read back is never logged or served again, whatever the input source
    Intake(record.data(), false, true, kUnknownEbN0);
    return 0;
}

void CTelvarDoc::StartServer()
{
    server_->SetMaxClients(settings_.ServerClients);
    server_->StartServer(settings_.ServerPort);
}

void CTelvarDoc::ApplyServerEnabled(bool enabled)
{
    // Starts only on a change from off to on while the network is usable.
    if (enabled && !settings_.ServerEnabled && server_->NetworkUsable()) StartServer();
    settings_.ServerEnabled = enabled;
}

void CTelvarDoc::SendBlock(bool good) { blockSink_->SendBlock(workingBlock_.data(), settings_.ServerDataFormat, good); }

void CTelvarDoc::SendFrequency(int frequencyHz)
{
    // Nothing is sent while no client is connected.
    if (server_->HasClient()) server_->SendFrequency(frequencyHz, settings_.ServerDataFormat);
}

void CTelvarDoc::ReportReceiveFrequency(int centreHz)
{
    // Every other state, for example kCrcOk or kStopped, reports 0.
    const bool onSignal =
        receiveState_ == ReceiveState::kSearchingForSync || receiveState_ == ReceiveState::kReadingBlock;
    SendFrequency(onSignal ? centreHz : 0);
}
