/*
 * Builds the history CSV's header line and its rows in one column order: the four leading fields,
 * each measurement column by name, then Eb/N0. HeaderLine writes every name through AppendCsvField
 * and keeps the result after its first call. RowLine fills the same order from a CPageFormatter
 * set on the block, so each row has as many fields as the header.
 */
#include "HistoryRecord.h"

#include "AmsatCalendar.h"
#include "PageFormatter.h"
#include "PageMeasurements.h"

#include <cmath>
#include <cstdio>

namespace historyrecord {

const char* const kReceivedColumn = "received_utc";
const char* const kBlockTimeColumn = "block_utc";
const char* const kOrbitColumn = "orbit";
const char* const kMaColumn = "ma";
const char* const kEbN0Column = "ebn0_db";

std::vector<std::string> ColumnNames()
{
    std::vector<std::string> names = {kReceivedColumn, kBlockTimeColumn, kOrbitColumn, kMaColumn};
    for (const MeasurementColumn& column : MeasurementColumns()) names.push_back(column.name);
    names.push_back(kEbN0Column);
    return names;
}

const std::string& HeaderLine()
{
    // Built once on first use; every later call returns the same string.
    static const std::string header = [] {
        std::string line;
        for (const std::string& name : ColumnNames()) {
            if (!line.empty()) line += ',';
            AppendCsvField(line, name);
        }
        return line + '\n';
    }();
    return header;
}

std::string IsoUtc(int64_t utcSeconds)
{
    const CalendarDateTime when = CalendarFromUtcSeconds(utcSeconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    return text;
}

std::string RowLine(const uint8_t* block, int64_t receivedUtc, double ebN0Db)
{
    CPageFormatter formatter;
    formatter.SetBlock(block);
    std::string line = IsoUtc(receivedUtc);
    line += ',';
    // Left empty when the block holds no date, giving two commas in a row.
    if (formatter.BlockDateIsWritten()) line += IsoUtc(UtcSecondsFromCalendar(formatter.BlockDateTime()));
    line += ',' + std::to_string(formatter.OrbitNumber()) + ',' + std::to_string(formatter.MaReading());
    for (const MeasurementColumn& column : MeasurementColumns()) {
        line += ',';
        line += FieldNumberText(*column.field, block);
    }
    line += ',';
    // A NaN or infinite Eb/N0 leaves the last field empty; 12.34 is written as "12.3".
    if (std::isfinite(ebN0Db)) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", ebN0Db);
        line += text;
    }
    return line + '\n';
}

void AppendCsvField(std::string& line, std::string_view field)
{
    // A field without comma, quote or line break is copied as is; He said "hi", becomes "He said
    // ""hi"","
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

} // namespace historyrecord
