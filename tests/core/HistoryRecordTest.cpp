/*
 * Checks the CSV history row that HistoryRecord builds against the numbers CPageFormatter prints
 * for the same block. The helpers take the realistic A block from pagetest and patch chosen bytes.
 * They then split a RowLine into cells, find a cell by its name through ColumnNames, and render a
 * page through a member-function pointer. That lets one table of cases compare a cell with the
 * text on the Temperature or Power page. Other tests pin the column names and order, the trailing
 * Eb/N0 cell, the time, orbit and ma cells, block-time validation, and the quoting rule of
 * AppendCsvField.
 */
#include "HistoryRecord.h"
#include "PageFormatter.h"
#include "RealisticBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace historyrecord;

namespace {

using ByteValues = std::vector<std::pair<int, int>>;

// Each call starts from a fresh copy of the realistic block, so the cases never see each other's
// changes. Each pair is an index and a value. The value is cut to a byte by uint8_t, so 0xAB stays
// 171 and 256 would become 0. Indexes go through operator[] unchecked and must lie inside the
// block.
std::vector<uint8_t> ABlockWith(const ByteValues& changes)
{
    std::vector<uint8_t> block = pagetest::RealisticABlock();
    for (const auto& [index, value] : changes) block[index] = uint8_t(value);
    return block;
}

// The row's fields (none of ours is quoted), its line end dropped.
std::vector<std::string> Cells(const std::string& line)
{
    // The cell list starts with one empty cell, so an empty line still gives one field and a
    // trailing comma gives a final empty cell. The loop stops one character early to skip the line
    // feed. For example, "a,,b\n" gives {"a", "", "b"}.
    std::vector<std::string> cells(1);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == ',') cells.emplace_back();
        else cells.back() += line[i];
    }
    return cells;
}

// The cell comes from a row built with received time 0 and a NaN Eb/N0, at the index the name has
// in ColumnNames. An unknown name returns a readable message instead of an index, so a failing
// comparison shows the misspelt column. If the row had fewer cells than there are names, .at would
// throw.
std::string Cell(const std::vector<uint8_t>& block, const std::string& column)
{
    const std::vector<std::string> names = ColumnNames();
    const auto at = std::find(names.begin(), names.end(), column);
    if (at == names.end()) return "(no column " + column + ")";
    return Cells(RowLine(block.data(), 0, std::nan(""))).at(size_t(at - names.begin()));
}

// A member-function pointer lets one helper render either FormatTemperatures or FormatPower. The
// formatter is given block.data(), so the vector must stay alive while the page is formatted,
// which holds because both live only inside this call.
std::string Page(const std::vector<uint8_t>& block, void (CPageFormatter::*format)(std::string&, bool))
{
    CPageFormatter formatter;
    formatter.SetBlock(block.data());
    std::string page;
    (formatter.*format)(page, true);
    return page;
}

} // namespace

TEST(HistoryRecord, ColumnsAreThePagesLabelsWithTheSectionWhereALabelRepeats)
{
    const std::vector<std::string> names = ColumnNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"received_utc", "block_utc", "orbit", "ma"}));
    EXPECT_EQ(names.size(), 4u + 47 + 41 + 1) << "every value of the Temperature and Power pages, then Eb/N0";
    EXPECT_EQ(names.back(), "ebn0_db") << "last, so readers of the older columns keep working";
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names are unique";
    // Each of these names joins a label that appears more than once across the pages with the
    // section it sits in, such as "Modules SEU" or "Battery Charge Regulator #3 Vin". The loop
    // below checks that the bare repeated labels never appear as columns.
    for (const char* name : {"HP1+X-Y", "Main B2", "TWTA X Tx", "S2-C", "Batteries", "Main Bat", "Total Bat",
                             "Modules SEU", "Currents SEU", "Modules EPU", "Currents EPU",
                             "Battery Charge Regulator #1 Vin", "Battery Charge Regulator #3 Vin", "I-K-Tx"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    for (const char* repeated : {"SEU", "EPU", "Vin"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), repeated), names.end()) << repeated;
    }
    // The first 42 characters hold the four fixed columns and the start of the first temperature
    // label. Like every row, the header must end in a line feed.
    EXPECT_EQ(HeaderLine().substr(0, 42), "received_utc,block_utc,orbit,ma,HP1+X-Y,HP");
    EXPECT_EQ(HeaderLine().back(), '\n');
}

// Eb/N0 is written with one decimal, rounded, so 12.34 gives "12.3" and -3.06 gives "-3.1". NaN
// gives an empty last cell, and a known value still leaves the row with exactly one cell per
// column.
TEST(HistoryRecord, TheLastCellIsTheBlocksEbN0WhereKnown)
{
    const std::vector<uint8_t> block = pagetest::RealisticABlock();
    EXPECT_EQ(Cells(RowLine(block.data(), 0, 12.34)).back(), "12.3");
    EXPECT_EQ(Cells(RowLine(block.data(), 0, -3.06)).back(), "-3.1");
    EXPECT_EQ(Cells(RowLine(block.data(), 0, std::nan(""))).back(), "");
    EXPECT_EQ(Cells(RowLine(block.data(), 0, 9.0)).size(), ColumnNames().size());
}

TEST(HistoryRecord, ValuesAreTheNumbersThePagesShow)
{
    const auto temperatures = &CPageFormatter::FormatTemperatures;
    const auto power = &CPageFormatter::FormatPower;
    // A case whose cell is null changes no byte and takes its expected text from the row itself.
    // In other cases the row keeps the raw number where the page adds decoration: "7" against
    // "[007]", "171" against "[#AB]", and 3 against a dash.
    struct Case {
        ByteValues changes; // on the realistic A block
        const char* column;
        const char* cell;
        void (CPageFormatter::*format)(std::string&, bool);
        const char* shown; // the same value on its page
    } cases[] = {
        {{}, "Main B2", nullptr, temperatures, nullptr}, // as the block has it: checked below
        {{{361, 0}}, "HP1+X-Y", "-69.70", temperatures, "HP1+X-Y: -69.70 "},
        {{{361, 255}}, "HP1+X-Y", "98.35", temperatures, "HP1+X-Y: 98.35  "},
        {{{361, 100}}, "HP1+X-Y", "-3.80", temperatures, "HP1+X-Y: -3.80  "},
        {{{300, 0}}, "TWTA X Tx", "103.80", temperatures, "TWTA X Tx: 103.80 "},
        {{{299, 255}}, "X Tx", "-1.52", temperatures, "X Tx: -1.52  "},
        {{{320, 140}}, "Modules SEU", "22.56", temperatures, "SEU: 22.56 "},
        {{{368, 7}}, "Currents SEU", "7", power, "SEU:[007]"},
        {{{267, 255}}, "Main Bat", "37.99", power, "Main Bat:  37.99V"},
        {{{262, 0}}, "Total Bat", "-31.28", power, "Total Bat: -31.28A"},
        {{{396, 63}}, "Bat Voltage Offset", "30.52", power, "Bat Voltage Offset:  30.52V"},
        {{{396, 64}}, "Bat Voltage Offset", "20.32", power, "Bat Voltage Offset:  20.32V"},
        {{{397, 127}}, "BCR-1 Array Voltage Offset", "32.70", power, "BCR-1 Array Voltage Offset:  32.70V"},
        {{{397, 128}}, "BCR-1 Array Voltage Offset", "7.20", power, "BCR-1 Array Voltage Offset:   7.20V"},
        {{{271, 100}}, "Battery Charge Regulator #3 Vin", "12.26", power, "Vin:  12.26V        10V-C2"},
        {{{281, 0}}, "Helix X Tx", "-0.95", power, "Helix X Tx:  -0.95mA"},
        {{{280, 0xAB}}, "CS X-Tx", "171", power, "CS X-Tx:[#AB]"},
        {{{395, 0x03}}, "Batteries", "3", power, "Batteries:    -     "},
        {{{395, 0x04}}, "Charger", "1", power, "Charger: ON       "},
        {{{392, 0x00}}, "Solar Array Release Unit", "0", power, "Solar Array Release Unit: OFF      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::vector<uint8_t> block = ABlockWith(c.changes);
        if (!c.cell) {
            // the realistic block's own reading, as its page prints it
            const std::string cell = Cell(block, c.column);
            // The search includes the label, ": " and a trailing space. Without that space, a cell
            // that is only a prefix of the printed number, such as "1.2" inside "1.25", would
            // still match.
            EXPECT_NE(Page(block, c.format).find(std::string(c.column) + ": " + cell + " "), std::string::npos) << cell;
            continue;
        }
        // The cases pairing 63 with 64 and 127 with 128 straddle jumps in the shown value, from
        // 30.52 to 20.32 and from 32.70 to 7.20. The cell has to follow those jumps exactly as the
        // page does.
        EXPECT_EQ(Cell(block, c.column), c.cell);
        EXPECT_NE(Page(block, c.format).find(c.shown), std::string::npos) << c.shown;
    }
}

TEST(HistoryRecord, TimesOrbitAndMa)
{
    const std::vector<uint8_t> block = pagetest::RealisticABlock();
    // The received time 992703600 must come back as 2001-06-16T15:00:00Z. The block time, orbit
    // and ma come from the realistic block's own bytes.
    const std::vector<std::string> cells = Cells(RowLine(block.data(), 992703600, std::nan("")));
    EXPECT_EQ(cells.size(), ColumnNames().size());
    EXPECT_EQ(cells[0], "2001-06-16T15:00:00Z");
    EXPECT_EQ(cells[1], "2001-06-16T14:36:45Z");
    EXPECT_EQ(cells[2], "4660");
    EXPECT_EQ(cells[3], "112");
    // Two bytes of 0xFF at 422 and 423 must read as -1, not as 65535.
    EXPECT_EQ(Cells(RowLine(ABlockWith({{422, 0xFF}, {423, 0xFF}}).data(), 0, std::nan("")))[2], "-1")
        << "the orbit is signed";
}

TEST(HistoryRecord, TheBlockTimeIsEmptyWhenItsDigitsAreNoDate)
{
    struct Case {
        const char* digits; // written at bytes 36-55
        const char* cell;
    } cases[] = {
        {"2001-06-16  14:36:45", "2001-06-16T14:36:45Z"},
        {"2038-12-31  23:59:59", "2038-12-31T23:59:59Z"},
        {"2001-06-16  24:00:00", "2001-06-17T00:00:00Z"}, // the page's own reading of hour 24
        {"                    ", ""},
        {"2001-06-1x  14:36:45", ""},
        {"1999-06-16  14:36:45", ""}, // the page would show 2000
        {"2001-13-16  14:36:45", ""},
        {"2001-06-00  14:36:45", ""},
        {"2001-06-16  14:61:45", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        std::vector<uint8_t> block = pagetest::RealisticABlock();
        // Exactly 20 characters are copied with no terminator, so every digits string in the table
        // must be 20 characters long.
        std::copy(c.digits, c.digits + 20, block.begin() + 36);
        EXPECT_EQ(Cells(RowLine(block.data(), 0, std::nan("")))[1], c.cell);
    }
}

// A field is quoted only when it contains a comma, a quote, a carriage return or a line feed.
// Quotes inside are doubled, so say "hi" becomes "say ""hi""" in quotes, and an empty field stays
// bare.
TEST(HistoryRecord, AFieldIsQuotedOnlyWhenItMustBe)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Main B2", "Main B2"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [field, written] : cases) {
        std::string line;
        AppendCsvField(line, field);
        EXPECT_EQ(line, written);
    }
}
