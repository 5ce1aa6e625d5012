/*
 * Tests HistoryTable, the reader of the CSV history. Text is handed to Feed in pieces of any size,
 * and Finish closes the input so a last line without a line end is taken. The table then offers
 * the measurement columns, the row count, received and block UTC times in seconds, and float
 * values per column. Once text is not a history or is damaged, Feed or Finish returns false, Error
 * names the line, and no further text is taken. ParseIsoTime is tested on its own.
 */
#include "HistoryTable.h"
#include "CoreTestSupport.h"
#include "HistoryRecord.h"
#include "PageMeasurements.h"
#include "RealisticBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace coretest;

namespace {

// The rows use MakeBlock('A', i) with received times a minute apart, so row i is received at
// 992703600 + 60 * i, and row 4 at +240.
std::string History(int rows)
{
    std::string text = historyrecord::HeaderLine();
    for (int i = 0; i < rows; ++i)
        text += historyrecord::RowLine(MakeBlock('A', i).data(), 992703600 + 60 * i, std::nan(""));
    return text;
}

} // namespace

TEST(HistoryTable, ReadsBackWhatTheHistoryWrote)
{
    const std::vector<uint8_t> block = pagetest::RealisticABlock();
    HistoryTable table;
    ASSERT_TRUE(
        table.Feed(historyrecord::HeaderLine() + historyrecord::RowLine(block.data(), 992703600, std::nan(""))));
    ASSERT_TRUE(table.Finish()) << table.Error();

    const std::vector<std::string> names = historyrecord::ColumnNames();
    // received_utc and block_utc go to ReceivedUtc and BlockUtc rather than Columns. That makes
    // Values(0) the orbit and Values(1) the ma.
    EXPECT_EQ(table.Columns(), std::vector<std::string>(names.begin() + 2, names.end()));
    ASSERT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.ReceivedUtc()[0], 992703600.0);
    // The block time, 14:36:45 on the same day, is 1395 seconds before the received 15:00:00.
    EXPECT_EQ(table.BlockUtc()[0], 992702205.0); // 14:36:45
    EXPECT_EQ(table.Values(0)[0], 4660.0f);
    EXPECT_EQ(table.Values(1)[0], 112.0f);
    const std::vector<MeasurementColumn>& columns = MeasurementColumns();
    // From value index 2 on, the columns follow MeasurementColumns in order. Each value must
    // equal, as a float, the number FieldNumberText prints for that field on the block, so the
    // history and the pages agree.
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].name);
        const double shown = std::stod(FieldNumberText(*columns[i].field, block.data()));
        EXPECT_EQ(table.Values(i + 2)[0], float(shown));
    }
}

TEST(HistoryTable, FollowsAFileAsItGrowsPieceByPiece)
{
    const std::string text = History(5);
    // Pieces of 1, 7 and 100 bytes cut lines and fields anywhere. A 4096-byte piece is larger than
    // the text, so it feeds everything at once.
    for (size_t piece : {1, 7, 100, 4096}) {
        SCOPED_TRACE(piece);
        HistoryTable table;
        for (size_t at = 0; at < text.size(); at += piece) {
            ASSERT_TRUE(table.Feed(std::string_view(text).substr(at, piece)));
            // a row is taken only once its line is whole
            const size_t whole =
                size_t(std::count(text.begin(), text.begin() + std::min(text.size(), at + piece), '\n'));
            EXPECT_EQ(table.RowCount(), whole > 0 ? whole - 1 : 0);
        }
        EXPECT_EQ(table.RowCount(), 5u);
        EXPECT_EQ(table.ReceivedUtc()[4], 992703600.0 + 240);
    }
    // a byte order mark or empty lines before the header, however few bytes come at once
    for (const std::string start : {"\xEF\xBB\xBF", "\r\n\n"}) {
        // One-byte pieces split the three-byte byte order mark, and two-byte pieces split "\r\n"
        // from the next line feed. The reader must hold such a start until it can decide.
        for (size_t piece : {1, 2}) {
            SCOPED_TRACE(testing::Message() << start.size() << " bytes before, pieces of " << piece);
            const std::string file = start + text;
            HistoryTable table;
            for (size_t at = 0; at < file.size(); at += piece) {
                ASSERT_TRUE(table.Feed(std::string_view(file).substr(at, piece))) << table.Error();
            }
            ASSERT_TRUE(table.Finish()) << table.Error();
            EXPECT_EQ(table.RowCount(), 5u);
        }
    }
}

TEST(HistoryTable, QuotedFieldsCrlfAndAMissingLastLineEnd)
{
    // The header mixes a doubled-quote field with a quoted comma and line end. The second line
    // ends in CRLF with an empty last field, a blank line follows, and the last row has a
    // space-separated received time, a +02:00 block time and no line end.
    const std::string file = "\xEF\xBB\xBFreceived_utc,block_utc,\"Main \"\"B2\"\"\",\"a,\nb\"\r\n"
                             "2001-06-16T14:36:45Z,,1.5,\r\n"
                             "\n"
                             "\"2001-06-16 14:37:45\",2001-06-16T16:37:45+02:00,-2,7";
    // whole, and in pieces that end anywhere: inside quotes, between a carriage return
    // and its line feed
    for (const size_t piece : {file.size(), size_t(1), size_t(3)}) {
        SCOPED_TRACE(piece);
        HistoryTable table;
        for (size_t at = 0; at < file.size(); at += piece) {
            ASSERT_TRUE(table.Feed(std::string_view(file).substr(at, piece))) << table.Error();
        }
        // The last line is taken only at Finish, since more of it may still arrive.
        EXPECT_EQ(table.RowCount(), 1u) << "the last line may still grow";
        ASSERT_TRUE(table.Finish()) << table.Error();
        EXPECT_EQ(table.Columns(), (std::vector<std::string>{"Main \"B2\"", "a,\nb"}));
        ASSERT_EQ(table.RowCount(), 2u);
        EXPECT_TRUE(std::isnan(table.BlockUtc()[0]));
        EXPECT_TRUE(std::isnan(table.Values(1)[0])) << "an empty field is no value";
        // The block time 16:37:45+02:00 is 14:37:45 UTC, which is 60 seconds after row 0's
        // received 14:36:45.
        EXPECT_EQ(table.BlockUtc()[1], table.ReceivedUtc()[0] + 60);
        EXPECT_EQ(table.Values(0)[1], -2.0f);
    }
}

TEST(HistoryTable, AForeignOrDamagedFileIsRefusedNamingTheLine)
{
    const std::string header = "received_utc,block_utc,orbit,Main Bat\n";
    const std::string row = "2001-06-16T14:36:45Z,,1,27.5\n";
    struct Case {
        const char* name;
        std::string text;
        std::string error;
        size_t rowsKept;
    } cases[] = {
        {"another table", "time,value\n1,2\n",
         "line 1: not a telemetry history: its columns do not begin with received_utc,block_utc", 0},
        {"a log file", std::string("A\x80\x01\xFF\n", 5), "line 1: not a telemetry history", 0},
        {"another table with quotes", "time,\"a\"b\n1,2\n", "line 1: not a telemetry history", 0},
        {"another table after empty lines", "\n\r\ntime,value\n", "line 3: not a telemetry history", 0},
        {"no line end at all", std::string(600, 'A'), "line 1: not a telemetry history", 0},
        {"empty", "", "line 1: the file is empty: it has no header line", 0},
        {"too few fields", header + row + row + "2001-06-16T14:36:45Z,,1\n", "line 4: 3 fields where the header has 4",
         2},
        {"too many fields", header + row + "2001-06-16T14:36:45Z,,1,2,3\n", "line 3: 5 fields where the header has 4",
         1},
        {"no number", header + row + "2001-06-16T14:36:45Z,,1,27.5V\n",
         "line 3: column Main Bat: \"27.5V\" is not a number", 1},
        {"a number no column holds", header + row + "2001-06-16T14:36:45Z,,1,-1e39\n",
         "line 3: column Main Bat: \"-1e39\" is too large", 1},
        {"bad time", header + "yesterday,,1,2\n", "line 2: received_utc \"yesterday\" is not an ISO 8601 time", 0},
        {"bad block time", header + "2001-06-16T14:36:45Z,2001-02-30T25:00:00Z,1,2\n",
         "line 2: block_utc \"2001-02-30T25:00:00Z\" is not an ISO 8601 time", 0},
        {"open quote", header + row + "2001-06-16T14:36:45Z,,\"1,2\n", "line 3: a quoted field has no closing quote",
         1},
        {"quote then text", header + "\"2001-06-16T14:36:45Z\"x,,1,2\n", "line 2: text after a quoted field", 0},
        {"line counted over a quoted line end", "received_utc,block_utc,\"a\nb\"\nx,,1\n",
         "line 3: received_utc \"x\" is not an ISO 8601 time", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryTable table;
        const bool fed = table.Feed(c.text);
        // Some errors show only at Finish, such as an empty text or text with no line end. The &&
        // skips Finish when Feed has already refused.
        EXPECT_FALSE(fed && table.Finish());
        EXPECT_EQ(table.Error().substr(0, c.error.size()), c.error) << table.Error();
        EXPECT_EQ(table.RowCount(), c.rowsKept);
        for (size_t i = 0; i < table.Columns().size(); ++i) EXPECT_EQ(table.Values(i).size(), c.rowsKept);
        // After an error the table refuses even a well-formed row.
        EXPECT_FALSE(table.Feed(row)) << "nothing more is taken";
    }
}

TEST(HistoryTable, IsoTimes)
{
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"2001-06-16T14:36:45Z", true, 992702205},
        {"2001-06-16 14:36:45", true, 992702205},
        {"2001-06-16T16:36:45+02:00", true, 992702205},
        {"2001-06-16T14:06:45-00:30", true, 992702205},
        {"2001-06-16T14:36:45.5Z", true, 992702205.5},
        {" 2001-06-16T14:36:45Z ", true, 992702205},
        {"2001-06-16", false, 0},
        {"2001-06-16T14:36:45Q", false, 0},
        {"2001-13-16T14:36:45Z", false, 0},
        {"2001-06-16T24:00:00Z", false, 0},
        {"2001-06-16T14:36:45+2", false, 0},
        {"", false, 0},
        {"2001-02-29T00:00:00Z", false, 0},
        {"2000-02-29T00:00:00Z", true, 951782400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double seconds = 0;
        EXPECT_EQ(HistoryTable::ParseIsoTime(c.text, &seconds), c.ok);
        // The seconds are compared only when parsing succeeds, since a refused text leaves no
        // defined result to check.
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}
