// The IF matrix page of CPageFormatter: which of the 14 inputs feeds which of the 7
// outputs, drawn as text with a "+" at each connection.
#include "PageFormatter.h"

#include <cstring>

namespace {

// The bit in the block that records one input-to-output connection.
struct ConnectionBit {
    int byteIndex; // 0: this input cannot reach this output
    uint8_t mask;
};

// Per input row, one entry per output column V, U, S1, K/S2, X, Lei-1, Lei-2.
const ConnectionBit kConnectionBits[CPageFormatter::kIfMatrixRows][CPageFormatter::kIfMatrixColumns] = {
    {{500, 0x01}, {0, 0}, {500, 0x02}, {500, 0x08}, {500, 0x04}, {500, 0x10}, {500, 0x20}},
    {{0, 0}, {498, 0x01}, {498, 0x02}, {498, 0x08}, {498, 0x04}, {498, 0x10}, {498, 0x20}},
    {{500, 0x40}, {0, 0}, {500, 0x80}, {501, 0x02}, {501, 0x01}, {501, 0x04}, {501, 0x08}},
    {{510, 0x40}, {510, 0x80}, {511, 0x01}, {511, 0x04}, {511, 0x02}, {511, 0x08}, {0, 0}},
    {{508, 0x01}, {508, 0x02}, {508, 0x04}, {508, 0x10}, {508, 0x08}, {0, 0}, {508, 0x20}},
    {{502, 0x40}, {502, 0x80}, {0, 0}, {503, 0x02}, {503, 0x01}, {503, 0x04}, {503, 0x08}},
    {{510, 0x01}, {510, 0x02}, {510, 0x04}, {510, 0x10}, {510, 0x08}, {510, 0x20}, {0, 0}},
    {{506, 0x40}, {506, 0x80}, {507, 0x01}, {0, 0}, {507, 0x02}, {507, 0x04}, {507, 0x08}},
    {{508, 0x40}, {508, 0x80}, {509, 0x01}, {509, 0x04}, {509, 0x02}, {0, 0}, {509, 0x08}},
    {{506, 0x01}, {506, 0x02}, {506, 0x04}, {0, 0}, {506, 0x08}, {506, 0x10}, {506, 0x20}},
    {{0, 0}, {498, 0x40}, {498, 0x80}, {499, 0x02}, {499, 0x01}, {499, 0x04}, {499, 0x08}},
    {{504, 0x01}, {504, 0x02}, {504, 0x04}, {504, 0x08}, {0, 0}, {504, 0x10}, {504, 0x20}},
    {{502, 0x01}, {502, 0x02}, {0, 0}, {502, 0x08}, {502, 0x04}, {502, 0x10}, {502, 0x20}},
    {{504, 0x40}, {504, 0x80}, {505, 0x01}, {505, 0x02}, {0, 0}, {505, 0x04}, {505, 0x08}},
};

// Each label is padded to five characters, so every drawing starts in the same column.
const char* const kRowLabels[CPageFormatter::kIfMatrixRows] = {
    "24/21", "    V", "    U", "   L1", "   L2", "   S1", " C/S2",
    "   GB", "   MB", "   EB", "Rud-1", "Rud-2", "Lei-1", "Lei-2",
};

// Output c has its "+" at character 4 + 5c, which gives 4, 9, ... 34. The last one fits inside the
// 35 drawing characters.
int ColumnPosition(int column) { return 4 + 5 * column; }

} // namespace

void CPageFormatter::BuildIfMatrix()
{
    for (int row = 0; row < kIfMatrixRows; ++row) {
        // Each row becomes 35 spaces, then '\n', then a terminator. The connection set is rebuilt
        // from the current block, with bit c set when output c is fed.
        std::memset(ifRows_[row], ' ', kIfMatrixDrawingChars);
        ifRows_[row][kIfMatrixDrawingChars] = '\n';
        ifRows_[row][kIfMatrixDrawingChars + 1] = '\0';
        ifConnections_[row] = 0;
        for (int column = 0; column < kIfMatrixColumns; ++column) {
            const ConnectionBit& bit = kConnectionBits[row][column];
            // A byteIndex of 0 marks a pair that cannot connect, so its bit is never tested.
            if (bit.byteIndex != 0 && HasBits(bit.byteIndex, bit.mask)) ifConnections_[row] |= 1 << column;
        }
    }

    // Gathers every column connected in this row or an earlier one. A vertical bar therefore runs
    // down from a column's first "+" through all later rows.
    int accumulated = 0;
    for (int row = 0; row < kIfMatrixRows; ++row) {
        char* drawing = ifRows_[row];
        // Right to left, so the fill toward the label never covers a "+" already drawn.
        for (int column = kIfMatrixColumns - 1; column >= 0; --column) {
            if ((ifConnections_[row] & (1 << column)) == 0) continue;
            const int position = ColumnPosition(column);
            drawing[position] = '+';
            // Dashes run from the label up to the "+". For a row that feeds only output 2,
            // characters 0 to 13 become '-' and character 14 becomes '+'.
            std::memset(drawing, '-', position);
        }
        accumulated |= ifConnections_[row];
        for (int column = 0; column < kIfMatrixColumns; ++column) {
            const int position = ColumnPosition(column);
            // A bar overwrites a dash where lines cross, but it never overwrites a "+".
            if ((accumulated & (1 << column)) != 0 && drawing[position] != '+') drawing[position] = '|';
        }
    }
}

void CPageFormatter::FormatIfMatrix(std::string& page, bool good)
{
    page = good ? "=+=+=+=+=+=+= I F   M A T R I X  +=+=+=+=+=+=+=+\n\n"
                : "=+Bad CRC+=+= I F   M A T R I X  +=+=+Bad CRC+=+\n\n";
    // The drawing is rebuilt on every call, so the page always follows the latest SetBlock.
    BuildIfMatrix();
    page += "Inputs\n";
    for (int row = 0; row < kIfMatrixRows; ++row) {
        page += kRowLabels[row];
        // Appends the 35 drawing characters and the '\n', but not the terminator.
        page.append(ifRows_[row], kIfMatrixDrawingChars + 1);
    }
    page += "         V    U   S1   K/S2  X  Lei-1 Lei-2\n";
    page += "                  Outputs";
}
