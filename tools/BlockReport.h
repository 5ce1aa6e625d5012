#pragma once

#include "TelvarDoc.h"
#include "UserNotices.h"

#include <cstdint>
#include <string>

// What telvar-decode does with each block besides its line: the program's own
// document appends it to the day's log files and builds its pages, so the files and
// texts are exactly the program's.
class CBlockReport {
public:
    CBlockReport();

    // False with a message when the folder cannot take log files or the call sign
    // cannot be part of a file name.
    bool EnableLogs(const std::string& folder, const std::string& callsign, std::string* error);
    void EnablePages(bool on) { pages_ = on; }
    // Also adds a row for every good A block to the CSV file (made with its header when
    // new); false with a message when its folder cannot take it.
    bool EnableHistory(const std::string& path, std::string* error);
    // Rows that could not be written to the CSV file (each reported on stderr).
    int HistoryRowsLost() const { return document_.HistoryRowsLost(); }

    // A .raw or .tlm file to replay: its whole records and the bytes of a partial record
    // at its end. False with a message when it cannot be read, holds no whole record or
    // is no block log at all (a recording, say).
    bool OpenReplay(const std::string& path, int* records, long long* tailBytes, std::string* error);
    // Takes record `index` in as the program's replay does (judged by its bad-CRC marker;
    // never logged or served) and hands back its 512 bytes; false when it cannot be read.
    bool Replay(int index, uint8_t* record, bool* good);
    // With pages on, prints the pages the block last taken in built, as the tabs show them.
    void PrintPages(const uint8_t* block, bool good);

    // Logs the block and prints the pages it builds, as the program's tabs show them;
    // log failures are reported on stderr.
    void Take(const uint8_t* block, bool good, double ebN0Db);

private:
    void PrintPage(int page);

    StderrNotices notices_;
    CTelvarDoc document_;
    bool pages_ = false;
};
