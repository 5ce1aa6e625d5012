/*
 * Feeds decoded blocks into a CTelvarDoc, the program's own document, so that its logging, CSV
 * history and page texts are reused as they stand, with its notices going to stderr under the
 * tool's name. Each Enable call first checks the folder with access() and only then switches the
 * matching settings on. Logs stay off until EnableLogs succeeds. For a log file, OpenReplay must
 * come first, because it sets the input source and path and has the document count the blocks;
 * Replay then reads one record at a time. Audio blocks go through Take, which logs each block and
 * then prints its pages.
 */
#include "BlockReport.h"

#include "LogFiles.h"
#include "PageCharacters.h"
#include "TabTitles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

CBlockReport::CBlockReport() : notices_(QStringLiteral("telvar-decode: ")), document_(&notices_)
{
    document_.Settings().LogRaw = false;
    document_.Settings().LogTlm = false;
}

bool CBlockReport::EnableLogs(const std::string& folder, const std::string& callsign, std::string* error)
{
    // W_OK | X_OK asks for both writing and entering the folder, since creating files in it needs
    // both; errno then carries the reason for the message.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write log files in " + folder + ": " + std::strerror(errno);
        return false;
    }
    const QString call = QString::fromStdString(callsign);
    if (!LogFiles::IsUsableInFileName(call)) {
        *error = "the call sign " + callsign + " cannot be part of a file name";
        return false;
    }
    QString path = QString::fromStdString(folder);
    // TelemPath is kept ending in '/' whatever was typed, so "logs" becomes "logs/".
    if (!path.endsWith('/')) path += '/';
    document_.Settings().TelemPath = path;
    document_.Settings().Callsign = call;
    document_.Settings().LogRaw = true;
    document_.Settings().LogTlm = true;
    return true;
}

bool CBlockReport::EnableHistory(const std::string& path, std::string* error)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (info.isDir()) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    // The CSV file may not exist yet, so the check falls on the folder that holds it; for a bare
    // "day.csv", absolutePath gives the current folder. encodeName turns the folder into the bytes
    // access() expects.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (access(folder.constData(), W_OK | X_OK) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno) + " (" + folder.toStdString() + ")";
        return false;
    }
    document_.SetHistoryFile(file);
    document_.SetReplayAddsHistory(true); // a replayed log becomes a table
    document_.Settings().LogHistory = true;
    return true;
}

bool CBlockReport::OpenReplay(const std::string& path, int* records, long long* tailBytes, std::string* error)
{
    TelvarSettings& s = document_.Settings();
    s.InputSource = TelvarSettings::kDataFile;
    s.RawPath = QString::fromStdString(path);
    const int count = LogFiles::CountRecords(s.RawPath);
    if (count < 0) {
        *error = "cannot read " + path;
        return false;
    }
    const QString notALog = LogFiles::WhyNotABlockLog(s.RawPath);
    if (!notALog.isEmpty()) {
        *error = notALog.toStdString() + " (audio is decoded without --replay)";
        return false;
    }
    *records = count;
    *tailBytes = QFileInfo(s.RawPath).size() % LogFiles::kRecordBytes;
    // The outputs are filled before this check, so a caller also learns the tail size when no
    // whole record is found; with 512-byte records a 1300-byte file leaves 1300 % 512 = 276 tail
    // bytes.
    if (count == 0) {
        *error = path + " holds no whole 512-byte record";
        return false;
    }
    document_.CountReplayBlocks();
    return true;
}

bool CBlockReport::Replay(int index, uint8_t* record, bool* good)
{
    document_.Settings().ReplayBlock = index;
    // The record index is handed over through the settings, and a nonzero result from
    // ReadReplayBlock counts as unreadable; the caller's buffer must hold kRecordBytes bytes.
    if (document_.ReadReplayBlock() != 0) return false;
    std::memcpy(record, document_.WorkingBlock(), LogFiles::kRecordBytes);
    *good = (record[0] & CTelvarDoc::kBadCrcMarker) == 0;
    return true;
}

void CBlockReport::Take(const uint8_t* block, bool good, double ebN0Db)
{
    const TelvarSettings& s = document_.Settings();
    // With no pages and no log of any kind, the document is not fed at all.
    if (!pages_ && !s.LogRaw && !s.LogTlm && !s.LogHistory) return;
    document_.TakeBlock(block, good, ebN0Db);
    PrintPages(block, good);
}

void CBlockReport::PrintPages(const uint8_t* block, bool good)
{
    const TelvarSettings& s = document_.Settings();
    if (!pages_ || (s.RequireGoodCrc && !good)) return;

    // The marker bit is cleared to leave the block's type character, which decides which pages the
    // block builds.
    const char type = static_cast<char>(block[0] & ~CTelvarDoc::kBadCrcMarker);
    for (int page = CTelvarDoc::kStatusPage; page <= CTelvarDoc::kRawDataPage; ++page) {
        if (CTelvarDoc::BlockBuildsPage(type, page)) PrintPage(page);
    }
}

void CBlockReport::PrintPage(int page)
{
    const std::string pageText = document_.GetPageText(page);
    if (pageText.empty()) return; // not built, e.g. A blocks hidden
    // shown as the page window shows it: no received byte reaches the terminal as a control
    const std::string text = ShownPageUtf8(pageText, page == CTelvarDoc::kMailboxPage);
    std::printf("---------------- %s ----------------\n%s", kTabTitles[page], text.c_str());
    // The page gets a closing newline when its text lacks one, then a blank line separates it from
    // what follows; flushing makes pages appear as blocks arrive, even through a pipe.
    if (text.back() != '\n') std::printf("\n");
    std::printf("\n");
    std::fflush(stdout);
}
