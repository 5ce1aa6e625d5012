// A telemetry history file of any content (after one byte that sets the size of the
// pieces it is also read in). Read whole and read in pieces, as the history window
// follows a growing file, it gives the same table or the same error; every column is as
// long as the times and holds finite values or none. A row appended to a copy lands
// after the last whole row of a file with the history's header, where reading finds it
// again, or leaves the file alone and goes to a numbered one.
#include "FuzzSupport.h"
#include "HistoryFile.h"
#include "HistoryRecord.h"
#include "HistoryTable.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using fuzzsupport::ReadFile;
using fuzzsupport::ScratchPath;

namespace {

constexpr size_t kMaxInputBytes = 16384;

void Read(HistoryTable& table, std::string_view text, size_t pieceBytes)
{
    for (size_t at = 0; at < text.size(); at += pieceBytes) {
        if (!table.Feed(text.substr(at, pieceBytes))) return;
    }
    table.Finish();
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void CheckShape(const HistoryTable& table)
{
    const size_t rows = table.RowCount();
    FUZZ_CHECK(table.BlockUtc().size() == rows, "%zu block times for %zu rows", table.BlockUtc().size(), rows);
    for (size_t r = 0; r < rows; ++r) {
        FUZZ_CHECK(std::isfinite(table.ReceivedUtc()[r]), "row %zu was received at %g", r, table.ReceivedUtc()[r]);
        FUZZ_CHECK(!std::isinf(table.BlockUtc()[r]), "row %zu has block time %g", r, table.BlockUtc()[r]);
    }
    for (size_t c = 0; c < table.Columns().size(); ++c) {
        const std::vector<float>& values = table.Values(c);
        FUZZ_CHECK(values.size() == rows, "column %zu holds %zu values for %zu rows", c, values.size(), rows);
        for (size_t r = 0; r < rows; ++r) {
            FUZZ_CHECK(!std::isinf(values[r]), "column %s, row %zu: %g", table.Columns()[c].c_str(), r, values[r]);
        }
    }
}

void CheckSameTable(const HistoryTable& a, const HistoryTable& b, size_t pieceBytes)
{
    FUZZ_CHECK(a.Error() == b.Error(), "read whole: \"%s\"; in pieces of %zu: \"%s\"", a.Error().c_str(), pieceBytes,
               b.Error().c_str());
    // whether a header was seen matters only while the reading goes on
    FUZZ_CHECK((a.Failed() || a.HasHeader() == b.HasHeader()) && a.Columns() == b.Columns() &&
                   a.RowCount() == b.RowCount(),
               "read whole: %zu columns, %zu rows; in pieces of %zu: %zu columns, %zu rows", a.Columns().size(),
               a.RowCount(), pieceBytes, b.Columns().size(), b.RowCount());
    for (size_t r = 0; r < a.RowCount(); ++r) {
        FUZZ_CHECK(SameValue(a.ReceivedUtc()[r], b.ReceivedUtc()[r]) && SameValue(a.BlockUtc()[r], b.BlockUtc()[r]),
                   "row %zu's times differ when read in pieces of %zu", r, pieceBytes);
        for (size_t c = 0; c < a.Columns().size(); ++c) {
            FUZZ_CHECK(SameValue(a.Values(c)[r], b.Values(c)[r]), "row %zu, column %zu: %g read whole, %g in pieces", r,
                       c, a.Values(c)[r], b.Values(c)[r]);
        }
    }
}

std::string AppendedRow()
{
    uint8_t block[512];
    for (int i = 0; i < 512; ++i) block[i] = static_cast<uint8_t>(i * 11 + 3);
    return historyrecord::RowLine(block, 992703600, std::nan(""));
}

void CheckAppend(const std::string& text, const HistoryTable& before)
{
    const QString path = QString::fromStdString(ScratchPath("history.csv"));
    const QString numbered = HistoryFile::NumberedName(path, 2);
    fuzzsupport::WriteFile(path.toStdString(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    QFile::remove(numbered);

    const std::string& header = historyrecord::HeaderLine();
    const std::string row = AppendedRow();
    HistoryFile::AppendReport report;
    const HistoryFile::AppendResult result = HistoryFile::Append(path, header, row, &report);
    FUZZ_CHECK(result == HistoryFile::AppendResult::Written, "append gave %d: %s", static_cast<int>(result),
               qPrintable(report.errorText));
    const std::vector<uint8_t> bytes = ReadFile(path.toStdString());
    const std::string after(bytes.begin(), bytes.end());
    if (report.path != path) {
        FUZZ_CHECK(report.path == numbered, "the row went to %s", qPrintable(report.path));
        FUZZ_CHECK(after == text, "a file with another header was changed");
        return;
    }

    const size_t kept = text.size() - static_cast<size_t>(report.tailBytesCut);
    FUZZ_CHECK(report.tailBytesCut >= 0 && kept <= text.size(), "%lld bytes cut of %zu",
               static_cast<long long>(report.tailBytesCut), text.size());
    const std::string added = kept == 0 ? header + row : row;
    FUZZ_CHECK(after == text.substr(0, kept) + added, "the file is not its whole rows and the new one");
    FUZZ_CHECK(kept == 0 || text[kept - 1] == '\n', "the new row follows a partial line");

    // A history that read cleanly and ended in a whole line gains exactly the new row.
    if (before.Failed() || report.tailBytesCut > 0 || kept == 0) return;
    HistoryTable reread;
    Read(reread, after, after.size());
    FUZZ_CHECK(!reread.Failed(), "the file appended to reads as \"%s\"", reread.Error().c_str());
    FUZZ_CHECK(reread.RowCount() == before.RowCount() + 1, "%zu rows after appending one to %zu", reread.RowCount(),
               before.RowCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInputBytes) return 0;
    const size_t pieceBytes = 1 + data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    HistoryTable whole;
    Read(whole, text, text.size() + 1);
    CheckShape(whole);
    FUZZ_CHECK(whole.Failed() || whole.HasHeader(), "a history without a header was read");
    HistoryTable pieces;
    Read(pieces, text, pieceBytes);
    CheckSameTable(whole, pieces, pieceBytes);

    CheckAppend(text, whole);
    return 0;
}
