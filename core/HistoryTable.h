#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A telemetry history file read back for plotting: the names of its columns and, for
// every row, the two times and the values. It is read in pieces, so that a file can be
// followed as it grows: whole lines are taken at once, a partial last line waits for
// the rest. A file that is not a history (its first columns are not received_utc and
// block_utc) or is damaged stops the reading with a message naming the line; the rows
// before that line stay.
class HistoryTable {
public:
    // Takes more of the file. False once the text is found to be no history or damaged.
    bool Feed(std::string_view bytes);
    // The end of the file: a last line without its line end is taken as well.
    bool Finish();

    bool Failed() const { return !error_.empty(); }
    // "line 12: ..." once reading stopped; empty before.
    const std::string& Error() const { return error_; }
    bool HasHeader() const { return headerSeen_; }

    // The columns after the two times (orbit, ma and the page values, or whatever
    // another version of the program wrote), by their names in the header.
    const std::vector<std::string>& Columns() const { return columns_; }
    size_t RowCount() const { return receivedUtc_.size(); }
    // Seconds since 1970 UTC; a block time is NaN where the row has none.
    const std::vector<double>& ReceivedUtc() const { return receivedUtc_; }
    const std::vector<double>& BlockUtc() const { return blockUtc_; }
    // A column's values by row; NaN where the row leaves it empty.
    const std::vector<float>& Values(size_t column) const { return values_[column]; }

    // An ISO 8601 date and time as seconds since 1970 UTC: "2001-06-16T14:36:45Z", a
    // space for the T, fractions of a second, "Z", "+02:00" or no zone (taken as UTC).
    static bool ParseIsoTime(std::string_view text, double* utcSeconds);
    // A decimal number as the history writes it ("-3.80", "7", also "1e3"); nothing else.
    static bool ParseNumber(std::string_view text, double* value);

private:
    // Parses one record at the start of text; the bytes it took, or 0 when it is not
    // complete yet (and atEnd is false). Sets error_ on a quote that never closes.
    size_t SplitRecord(std::string_view text, bool atEnd);
    bool TakeRecord();
    bool TakeHeader();
    bool TakeRow();
    bool Fail(const std::string& message);
    static std::string NotAHistory();
    bool ParseAll(bool atEnd);

    std::string pending_; // the part of the file not yet taken
    int nextLine_ = 1;    // the line the next record begins on
    int recordLine_ = 1;
    int recordLines_ = 0; // line ends inside the record, its own included
    std::vector<std::string_view> fields_;
    std::deque<std::string> unquoted_; // the text of quoted fields of the record
    bool headerSeen_ = false;
    std::string error_;

    std::vector<std::string> columns_;
    std::vector<double> receivedUtc_;
    std::vector<double> blockUtc_;
    std::vector<std::vector<float>> values_;
};
