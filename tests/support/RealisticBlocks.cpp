/*
 * Builds fixed telemetry blocks for tests. StatusBlock lays out the text lines, fills the
 * measurement area with seeded pattern bytes, and writes fixed values over them. It then applies
 * the caller's changes and appends the two CRC bytes from mvBlockCrc. Each step overwrites the one
 * before where they share bytes, so the caller's changes always win. The same arguments always
 * give the same 514 bytes, because the pattern depends only on the seed.
 */
#include "RealisticBlocks.h"

#include "moravel.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace pagetest {
namespace {

constexpr int kDataBytes = 512;
constexpr int kLineChars = 64;

using ByteValues = std::vector<std::pair<int, int>>;

// One text line of the block, padded with spaces to 64 characters.
void PutLine(std::vector<uint8_t>& block, int line, const std::string& text)
{
    if (text.size() > size_t(kLineChars)) std::abort();
    const std::string padded = text + std::string(kLineChars - text.size(), ' ');
    for (int i = 0; i < kLineChars; ++i) block[line * kLineChars + i] = uint8_t(padded[i]);
}

// The first line: type letter and heading in 36 characters, then the date and time
// in digits at bytes 36-55 ("YYYY-MM-DD  HH:MM:SS").
std::string FirstLine(const std::string& heading, const std::string& dateTime)
{
    // The 36 heading characters plus the 20 date characters make 56, which PutLine pads to 64 with
    // eight spaces.
    if (heading.size() > 36 || dateTime.size() != 20) std::abort();
    return heading + std::string(36 - heading.size(), ' ') + dateTime;
}

// Measurement bytes that no page reads get a steady pseudo-random pattern.
void FillPattern(std::vector<uint8_t>& block, int first, int last, uint32_t seed, int low, int high)
{
    for (int i = first; i <= last; ++i) {
        // This is a linear congruential step. Bits 16 and up are reduced into the range, so low
        // 100 and high 140 give one of 41 values, 100 to 140 inclusive.
        seed = seed * 1103515245u + 12345u;
        block[i] = uint8_t(low + int((seed >> 16) % uint32_t(high - low + 1)));
    }
}

void Put(std::vector<uint8_t>& block, const ByteValues& values)
{
    // A later pair overwrites an earlier one with the same index.
    for (const auto& [index, value] : values) block[index] = uint8_t(value);
}

void AppendCrc(std::vector<uint8_t>& block)
{
    // The CRC covers only the 512 data bytes and is appended high byte first, which makes the
    // block 514 bytes long.
    const uint16_t crc = mvBlockCrc(block.data(), kDataBytes);
    block.push_back(uint8_t(crc >> 8));
    block.push_back(uint8_t(crc & 0xFF));
}

// Measurement bytes 256-511 of a spacecraft in normal operation.
void PutMeasurements(std::vector<uint8_t>& block, uint32_t seed)
{
    // The first pattern covers bytes 256-497. The second overwrites 320-367 with a narrower range
    // from the next seed, and the fixed values below overwrite both.
    FillPattern(block, 256, 497, seed, 0, 255);
    FillPattern(block, 320, 367, seed + 1, 100, 140); // temperatures about -4 to +23
    for (int i = 498; i <= 511; ++i) block[i] = 0;    // IF matrix: only the connections below
    Put(block, {
                   {256, 100},
                   {257, 120},
                   {258, 30},
                   {259, 40},
                   {260, 216},
                   {261, 12},
                   {262, 140},
                   {263, 14},
                   {264, 20},
                   {265, 40},
                   {266, 30},
                   {267, 180},
                   {268, 175},
                   {269, 190},
                   {270, 200},
                   {271, 190},
                   {272, 180},
                   {273, 195},
                   {274, 185},
                   {275, 95},
                   {276, 90},
                   {277, 20},
                   {278, 100},
                   {279, 140},
                   {280, 0x5A},
                   {281, 120},
                   {282, 0},
                   {283, 60},
                   {284, 45},
                   {285, 80},
                   {286, 120},
                   {287, 110},
                   {288, 90},
                   {290, 77},
                   {291, 150},
                   {292, 33},
                   {293, 140},
                   {294, 160},
                   {299, 200},
                   {300, 210},
                   {301, 0x80},
                   {302, 120},
                   {303, 140},
                   {304, 40},
                   {305, 200},
                   {306, 128},
                   {307, 90},
                   {308, 100},
                   {309, 110},
                   {310, 250},
                   {311, 200},
                   {312, 88},
                   {313, 66},
                   {368, 55},
                   {369, 70},
                   {370, 72},
                   {371, 68},
                   {372, 66},
                   {373, 74},
                   {374, 69},
                   {375, 71},
                   {376, 40},
                   {377, 20},
                   {378, 30},
                   {379, 25},
                   {385, 0x1C},
                   {389, 200},
                   {390, 14},
                   {391, 0x03},
                   {392, 0x16},
                   {393, 0x05},
                   {394, 3},
                   {395, 0x05},
                   {396, 250},
                   {397, 200},
                   {398, 210},
                   {399, 190},
                   {400, 17},
                   {401, 0x40},
                   {402, 0x03},
                   {403, 99},
                   {404, 0x12},
                   {406, 112},
                   {407, 76},
                   {408, 113},
                   {409, 76},
                   {410, 25},
                   {411, 8},
                   {412, 1},
                   {413, 9},
                   {414, 1},
                   {415, 0x01},
                   {416, 0x03},
                   {417, 128},
                   {418, 0x08},
                   {421, 112},
                   {422, 0x34},
                   {423, 0x12},
                   {448, 0x9D},
                   {449, 0x49},
                   {450, 0x2C},
                   {451, 0x4C},
                   {452, 0xFE},
                   {453, 0x5F},
                   {454, 0x39},
                   {456, 0x05},
                   {457, 0x0B},
                   {458, 0x26},
                   {464, 0xCD},
                   {465, 0xAB},
                   {473, 0x26},
                   {474, 0x0C},
                   {493, 0x00},
                   // inputs U and EB to V and U, L1 to U, MB to X, Leila 1 to Leila 2
                   {500, 0x40},
                   {506, 0x02},
                   {510, 0x80},
                   {509, 0x02},
                   {502, 0x20},
               });
}

// A status block: heading, four text lines and the measurements of a seed.
std::vector<uint8_t> StatusBlock(const std::string& heading, const std::string& dateTime,
                                 const std::vector<std::string>& lines, uint32_t seed, const ByteValues& changes)
{
    std::vector<uint8_t> block(kDataBytes, ' ');
    PutLine(block, 0, FirstLine(heading, dateTime));
    for (size_t i = 0; i < lines.size(); ++i) PutLine(block, int(i) + 1, lines[i]);
    PutMeasurements(block, seed);
    // Applied last, so a block can differ from the normal measurements in just these bytes.
    Put(block, changes);
    AppendCrc(block);
    return block;
}

} // namespace

std::vector<uint8_t> RealisticABlock()
{
    // Seed 4660 with no changes gives the normal measurements.
    return StatusBlock("A  HI, THIS IS THE SPACECRAFT  UTC", "2001-06-16  14:36:45",
                       {"ORBIT 4660 MA 112. TRANSPONDERS U/V AND L/S ACTIVE THIS MA.",
                        "COMMAND STATION REPORTS ALL SYSTEMS NOMINAL, BATTERIES CHARGING.",
                        "NEXT SCHEDULE CHANGE AT MA 200. PLEASE SEND REPORTS. 73"},
                       4660, {});
}

std::vector<uint8_t> RealisticEBlock()
{
    // Seed 4661, plus seven bytes changed from the normal values.
    return StatusBlock(
        "E  EVENT: WHEEL 2 STARTED", "2001-06-16  14:52:05",
        {"SPIN DOWN IN PROGRESS, WHEEL 2 RUNNING UP TO SPEED.", "EXPECT ATTITUDE CHANGES DURING THE NEXT ORBIT."}, 4661,
        {{391, 0x02}, {454, 0x02}, {473, 0x40}, {474, 0x08}, {404, 0x2D}, {416, 0x00}, {418, 0x00}});
}

std::vector<uint8_t> RealisticKBlock()
{
    // Eight 64-character lines fill all 512 data bytes with text; this block has no measurements.
    std::vector<uint8_t> block(kDataBytes, ' ');
    PutLine(block, 0, "K  BULLETIN 23 FROM THE COMMAND TEAM");
    PutLine(block, 1, "THE MAIN TRANSPONDER SCHEDULE FOR THE NEXT TWO WEEKS IS AS");
    PutLine(block, 2, "FOLLOWS: MA 0 TO 30 U/V, MA 30 TO 200 L/S AND U/V, MA 200 TO");
    PutLine(block, 3, "255 BEACON ONLY. THE S2 TRANSMITTER STAYS OFF UNTIL FURTHER");
    PutLine(block, 4, "NOTICE. PLEASE KEEP UPLINK POWER LOW AND DO NOT USE FM.");
    PutLine(block, 5, "REPORTS OF TELEMETRY RECEPTION ARE WELCOME AND HELP US TRACK THE");
    PutLine(block, 6, "BATTERY CONDITION. THANK YOU FOR YOUR SUPPORT.");
    PutLine(block, 7, "73 DE THE COMMAND TEAM");
    AppendCrc(block);
    return block;
}

} // namespace pagetest
