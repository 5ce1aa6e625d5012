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

    // Logs the block and prints the pages it builds, as the program's tabs show them;
    // log failures are reported on stderr.
    void Take(const uint8_t* block, bool good);

private:
    void PrintPage(int tab);

    StderrNotices notices_;
    CTelvarDoc document_;
    bool pages_ = false;
};
