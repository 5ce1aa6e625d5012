/*
 * Tests the IF matrix page, a grid of 14 input rows and 7 output columns drawn from the bits of
 * bytes 498 to 511 of a block. FormatPage renders the page from given byte values. DrawingRows
 * checks the fixed banner, "Inputs" heading, labels and footer, and returns only each row's 35
 * drawing characters; Row builds the expected rows. A connection draws dashes from the left edge
 * to a '+' at its output's column, 4 + 5 × column, and a '|' under it in every later row.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace pagetest;

namespace {

// Each label fills the five characters in front of a row's drawing.
const char* const kLabels[14] = {"24/21", "    V", "    U", "   L1", "   L2", "   S1", " C/S2",
                                 "   GB", "   MB", "   EB", "Rud-1", "Rud-2", "Lei-1", "Lei-2"};
const std::string kBanner = "=+=+=+=+=+=+= I F   M A T R I X  +=+=+=+=+=+=+=+\n\n";
const std::string kFooter = "         V    U   S1   K/S2  X  Lei-1 Lei-2\n                  Outputs";

// Passing good as false asks for the page of a block whose CRC failed.
std::string IfMatrix(const ByteValues& bytes, bool good = true)
{
    return FormatPage(&CPageFormatter::FormatIfMatrix, bytes, good);
}

// The 35 drawing characters of each input row, checked to sit between the banner and
// footer behind their labels.
std::vector<std::string> DrawingRows(const std::string& page)
{
    std::vector<std::string> rows;
    const std::string head = kBanner + "Inputs\n";
    EXPECT_EQ(page.substr(0, head.size()), head);
    EXPECT_TRUE(EndsWith(page, kFooter));
    // Each row is 41 characters: a 5-character label, 35 drawing characters and a newline at
    // offset 40.
    size_t at = head.size();
    for (const char* label : kLabels) {
        EXPECT_EQ(page.substr(at, 5), label);
        EXPECT_EQ(page[at + 40], '\n');
        rows.push_back(page.substr(at + 5, 35));
        at += 41;
    }
    // Nothing may follow the footer.
    EXPECT_EQ(at + kFooter.size(), page.size());
    return rows;
}

std::string Blank() { return std::string(35, ' '); }

// A row with the given characters at the given positions, spaces elsewhere.
std::string Row(std::initializer_list<std::pair<int, char>> marks, int dashesUpTo = 0)
{
    // A mark overwrites a dash, as where a '|' from an earlier row crosses this row's dashes.
    std::string row = std::string(dashesUpTo, '-') + std::string(35 - dashesUpTo, ' ');
    for (const auto& [position, mark] : marks) row[position] = mark;
    return row;
}

} // namespace

TEST(IfMatrixPage, NoConnectionDrawsNothing)
{
    for (const std::string& row : DrawingRows(IfMatrix({}))) EXPECT_EQ(row, Blank());
    const std::string bad = IfMatrix({}, false);
    // With a bad CRC, "Bad CRC" is written over two stretches of the banner's pattern.
    EXPECT_EQ(bad.substr(0, 50), "=+Bad CRC+=+= I F   M A T R I X  +=+=+Bad CRC+=+\n\n");
}

TEST(IfMatrixPage, SingleConnectionDrawsItsRowAndTheLineDown)
{
    // Bit 0 of byte 498 links row 1 to column 1, so its '+' sits at 4 + 5 × 1 = 9.
    const std::vector<std::string> rows = DrawingRows(IfMatrix({{498, 0x01}}));
    EXPECT_EQ(rows[0], Blank());
    EXPECT_EQ(rows[1], "---------+" + std::string(25, ' '));
    for (int r = 2; r < 14; ++r) EXPECT_EQ(rows[r], Row({{9, '|'}})) << r;
}

TEST(IfMatrixPage, TwoRowsOnOneColumnKeepTheirPlus)
{
    // Both connections land on column 2, at character 14; row 2 shows its own '+' rather than the
    // '|' coming down from row 1.
    const std::vector<std::string> rows = DrawingRows(IfMatrix({{498, 0x02}, {500, 0x80}}));
    EXPECT_EQ(rows[0], Blank());
    EXPECT_EQ(rows[1], Row({{14, '+'}}, 14));
    EXPECT_EQ(rows[2], Row({{14, '+'}}, 14));
    for (int r = 3; r < 14; ++r) EXPECT_EQ(rows[r], Row({{14, '|'}})) << r;
}

TEST(IfMatrixPage, LinesDownCrossALaterRowToLeiTwo)
{
    // U to V in row 2, then L2 to S1 and Lei-2 in row 4.
    const std::vector<std::string> rows = DrawingRows(IfMatrix({{500, 0x40}, {508, 0x24}}));
    // Row 4's dashes run to its rightmost '+' at 34, and the '|' from row 2 still shows where it
    // crosses them.
    EXPECT_EQ(rows[2], Row({{4, '+'}}, 4));
    EXPECT_EQ(rows[3], Row({{4, '|'}}));
    EXPECT_EQ(rows[4], Row({{4, '|'}, {14, '+'}, {34, '+'}}, 34));
    for (int r = 5; r < 14; ++r) EXPECT_EQ(rows[r], Row({{4, '|'}, {14, '|'}, {34, '|'}})) << r;
}

TEST(IfMatrixPage, RebuiltFromZeroForEveryBlock)
{
    // Every connection bit is set in the first block; the second, empty block must leave neither
    // marks from the first nor the first page's text, since the page compares equal to a fresh
    // one.
    uint8_t busy[512] = {};
    for (int i = 498; i < 512; ++i) busy[i] = 0xFF;
    const uint8_t quiet[512] = {};
    CPageFormatter formatter;
    std::string page;
    formatter.SetBlock(busy);
    formatter.FormatIfMatrix(page, true);
    formatter.SetBlock(quiet);
    formatter.FormatIfMatrix(page, true);
    EXPECT_EQ(page, IfMatrix({}));
}

// 14 bytes of 8 bits make 112 bits but only 14 × 6 = 84 pairs, so 28 bits draw no '+', and each
// reachable pair must come from exactly one bit.
TEST(IfMatrixPage, EveryBitConnectsExactlyOnePair)
{
    // The one output each input cannot reach: V, U, S1, K/S2, X, Lei-1 or Lei-2 as column 0 to 6.
    const int unreachable[14] = {1, 0, 1, 6, 5, 2, 6, 3, 5, 3, 0, 4, 2, 4};
    // An insert that fails means two bits drew the same pair.
    std::set<std::pair<int, int>> reached;
    for (int byteIndex = 498; byteIndex < 512; ++byteIndex) {
        for (int bit = 0; bit < 8; ++bit) {
            const std::vector<std::string> rows = DrawingRows(IfMatrix({{byteIndex, 1 << bit}}));
            int plusCount = 0;
            for (int r = 0; r < 14; ++r) {
                for (int c = 0; c < 7; ++c) {
                    if (rows[r][4 + 5 * c] != '+') continue;
                    ++plusCount;
                    EXPECT_NE(c, unreachable[r]) << "row " << r;
                    EXPECT_TRUE(reached.insert({r, c}).second) << "row " << r << " column " << c << " twice";
                }
            }
            EXPECT_LE(plusCount, 1) << byteIndex << " bit " << bit;
        }
    }
    EXPECT_EQ(reached.size(), 14u * 6u);
}
