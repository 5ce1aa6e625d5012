#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The telemetry history's table: one row per good A block. The columns are the time
// the block was taken in, the block's own date and time, its orbit number and MA, then
// every value of the Temperature and Power pages under the name the page shows it
// under, as a number with the page's decimals, and last the detector's Eb/N0 of the
// block (added later, so that readers of the older columns keep working). Times are
// ISO 8601 in UTC.
namespace historyrecord {

// The first four columns; the page values follow them.
extern const char* const kReceivedColumn;  // "received_utc"
extern const char* const kBlockTimeColumn; // "block_utc", empty when the digits are no date
extern const char* const kOrbitColumn;     // "orbit"
extern const char* const kMaColumn;        // "ma"
constexpr int kLeadingColumns = 4;
extern const char* const kEbN0Column; // "ebn0_db", the last; empty where unknown

std::vector<std::string> ColumnNames();

// The header line, its line end included.
const std::string& HeaderLine();

// The row of 512 block bytes taken in at receivedUtc (seconds since 1970) with the
// detector's Eb/N0 (NaN where unknown), its line end included.
std::string RowLine(const uint8_t* block, int64_t receivedUtc, double ebN0Db);

// "2001-06-16T14:36:45Z"
std::string IsoUtc(int64_t utcSeconds);

// Appends the field to a CSV line, in double quotes (and its quotes doubled) when it
// holds a comma, a quote or a line break.
void AppendCsvField(std::string& line, std::string_view field);

} // namespace historyrecord
