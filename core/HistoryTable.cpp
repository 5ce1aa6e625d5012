#include "HistoryTable.h"

#include "AmsatCalendar.h"
#include "HistoryRecord.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at text[at] as a number; false when they are not all digits.
bool Digits(std::string_view text, size_t at, size_t count, int* value)
{
    if (at + count > text.size()) return false;
    *value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return false;
        *value = 10 * *value + (text[i] - '0');
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A field's text for a message: quoted and cut short when long.
std::string Quoted(std::string_view text)
{
    constexpr size_t kShown = 40;
    return '"' + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "...\"" : "\"");
}

// Whether the start of a file already shows that it is no history: its first line that
// is not empty (such lines carry nothing) does not begin with the history's first two
// column names. A quoted first field, and a start too short to tell, are left to the
// reading. headerLine receives the line that first line is on, counted on from `line`.
bool ShowsNoHistory(std::string_view text, int line, int* headerLine)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    for (;;) {
        const size_t lineEnd = text.substr(0, 1) == "\n" ? 1 : text.substr(0, 2) == "\r\n" ? 2 : 0;
        if (lineEnd == 0) break;
        text.remove_prefix(lineEnd);
        ++line;
    }
    *headerLine = line;
    if (text == "\r" || (text.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, text.size()) == text))
        return false;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    if (text.empty() || text[0] == '"') return false;
    const std::string expected = std::string(historyrecord::kReceivedColumn) + ',' + historyrecord::kBlockTimeColumn;
    const size_t length = std::min(text.size(), expected.size());
    return text.substr(0, length) != std::string_view(expected).substr(0, length);
}

} // namespace

bool HistoryTable::ParseIsoTime(std::string_view text, double* utcSeconds)
{
    text = Trimmed(text);
    CalendarDateTime when;
    if (!Digits(text, 0, 4, &when.year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, &when.month) ||
        text[7] != '-' || !Digits(text, 8, 2, &when.day) || (text[10] != 'T' && text[10] != ' ') ||
        !Digits(text, 11, 2, &when.hour) || text[13] != ':' || !Digits(text, 14, 2, &when.minute) || text[16] != ':' ||
        !Digits(text, 17, 2, &when.second)) {
        return false;
    }
    if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 || when.minute > 59 ||
        when.second > 60) {
        return false;
    }
    // 30 February would come back as a day of March
    CalendarDateTime dayOnly = when;
    dayOnly.hour = dayOnly.minute = dayOnly.second = 0;
    if (CalendarFromUtcSeconds(UtcSecondsFromCalendar(dayOnly)).day != when.day) return false;
    size_t at = 19;
    double fraction = 0.0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && IsDigit(text[at]); ++at, scale /= 10) fraction += (text[at] - '0') * scale;
    }
    int zoneSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int hours = 0;
        int minutes = 0;
        if (!Digits(text, at + 1, 2, &hours) || text.size() < at + 6 || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, &minutes) || hours > 23 || minutes > 59) {
            return false;
        }
        zoneSeconds = (text[at] == '+' ? 1 : -1) * (hours * 3600 + minutes * 60);
        at += 6;
    }
    if (at != text.size()) return false;
    *utcSeconds = double(UtcSecondsFromCalendar(when) - zoneSeconds) + fraction;
    return true;
}

bool HistoryTable::ParseNumber(std::string_view text, double* value)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *value, std::chars_format::general);
    return error == std::errc() && stop == end && std::isfinite(*value);
}

std::string HistoryTable::NotAHistory()
{
    return std::string("not a telemetry history: its columns do not begin with ") + historyrecord::kReceivedColumn +
           "," + historyrecord::kBlockTimeColumn;
}

bool HistoryTable::Fail(const std::string& message)
{
    error_ = "line " + std::to_string(recordLine_) + ": " + message;
    return false;
}

size_t HistoryTable::SplitRecord(std::string_view text, bool atEnd)
{
    fields_.clear();
    unquoted_.clear();
    recordLines_ = 0;
    size_t at = 0;
    for (;;) {
        if (at < text.size() && text[at] == '"') {
            // a quoted field: "" is a quote, anything else up to the closing quote is data
            std::string& field = unquoted_.emplace_back();
            size_t i = at + 1;
            for (;; ++i) {
                if (i >= text.size()) {
                    if (atEnd) Fail("a quoted field has no closing quote");
                    return 0;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    if (i + 1 >= text.size() && !atEnd) return 0; // "" may follow
                    break;
                }
                if (text[i] == '\n') ++recordLines_;
                field += text[i];
            }
            fields_.push_back(field);
            at = i + 1;
        } else {
            size_t i = at;
            while (i < text.size() && text[i] != ',' && text[i] != '\n') ++i;
            if (i >= text.size() && !atEnd) return 0;
            std::string_view field = text.substr(at, i - at);
            if (i >= text.size() || text[i] == '\n') {
                if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
            }
            fields_.push_back(field);
            at = i;
        }
        // after a field: a comma goes on to the next, a line end or the text's end ends the record
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // a carriage return that ends the text so far may be followed by its line feed
        if (!atEnd && at + 1 == text.size() && text[at] == '\r') return 0;
        if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        if (at < text.size() && text[at] == '\n') {
            ++recordLines_;
            return at + 1;
        }
        if (at >= text.size()) {
            if (!atEnd) return 0;
            return at;
        }
        Fail("text after a quoted field");
        return 0;
    }
}

bool HistoryTable::TakeHeader()
{
    headerSeen_ = true;
    // a spreadsheet may save a byte order mark in front
    if (!fields_.empty() && fields_[0].substr(0, 3) == "\xEF\xBB\xBF") fields_[0].remove_prefix(3);
    if (fields_.size() < 2 || fields_[0] != historyrecord::kReceivedColumn ||
        fields_[1] != historyrecord::kBlockTimeColumn) {
        return Fail(NotAHistory());
    }
    for (size_t i = 2; i < fields_.size(); ++i) columns_.emplace_back(fields_[i]);
    values_.resize(columns_.size());
    return true;
}

bool HistoryTable::TakeRow()
{
    if (fields_.size() != columns_.size() + 2) {
        return Fail(std::to_string(fields_.size()) + " fields where the header has " +
                    std::to_string(columns_.size() + 2));
    }
    double received = 0.0;
    if (!ParseIsoTime(fields_[0], &received)) {
        return Fail(std::string(historyrecord::kReceivedColumn) + " " + Quoted(fields_[0]) +
                    " is not an ISO 8601 time");
    }
    double block = kNoValue;
    if (!Trimmed(fields_[1]).empty() && !ParseIsoTime(fields_[1], &block)) {
        return Fail(std::string(historyrecord::kBlockTimeColumn) + " " + Quoted(fields_[1]) +
                    " is not an ISO 8601 time");
    }
    // check the whole row before taking any of it, so that every column keeps the same length
    const size_t rowsBefore = receivedUtc_.size();
    for (size_t c = 0; c < columns_.size(); ++c) {
        const std::string_view text = fields_[c + 2];
        double value = kNoValue;
        const char* refusal = nullptr;
        if (!Trimmed(text).empty() && !ParseNumber(text, &value)) refusal = " is not a number";
        // a column holds floats: beyond their range a value would become an infinity,
        // which no plot can scale its axis to
        else if (std::fabs(value) > std::numeric_limits<float>::max()) refusal = " is too large";
        if (refusal) {
            for (size_t undo = 0; undo < c; ++undo) values_[undo].resize(rowsBefore);
            return Fail("column " + columns_[c] + ": " + Quoted(text) + refusal);
        }
        values_[c].push_back(float(value));
    }
    receivedUtc_.push_back(received);
    blockUtc_.push_back(block);
    return true;
}

bool HistoryTable::TakeRecord()
{
    // an empty line carries nothing, wherever it is
    if (fields_.size() == 1 && fields_[0].empty() && unquoted_.empty()) return true;
    return headerSeen_ ? TakeRow() : TakeHeader();
}

bool HistoryTable::ParseAll(bool atEnd)
{
    size_t taken = 0;
    while (!Failed() && taken < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(taken);
        recordLine_ = nextLine_;
        const size_t length = SplitRecord(rest, atEnd);
        if (length == 0) break;
        if (!TakeRecord()) break;
        taken += length;
        nextLine_ += recordLines_;
    }
    pending_.erase(0, taken);
    return !Failed();
}

bool HistoryTable::Feed(std::string_view bytes)
{
    if (Failed()) return false;
    pending_.append(bytes);
    // A file of something else may never end its first line: tell it by its first
    // bytes, before its records are split, so that it is told the same way however
    // much of it has come.
    int headerLine = 0;
    if (!headerSeen_ && ShowsNoHistory(pending_, nextLine_, &headerLine)) {
        recordLine_ = headerLine;
        return Fail(NotAHistory());
    }
    return ParseAll(false);
}

bool HistoryTable::Finish()
{
    if (Failed()) return false;
    if (!ParseAll(true)) return false;
    if (!headerSeen_) return Fail("the file is empty: it has no header line");
    return true;
}
