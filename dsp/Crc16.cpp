/*
 * Table-driven CRC-16 with polynomial 0x1021, most significant bit first: the register's value for
 * each byte is built at compile time, then each input byte costs one lookup.
 */
#include "Crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : (r << 1));
        }
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

} // namespace

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t initial)
{
    uint16_t r = initial;
    for (size_t i = 0; i < length; ++i) {
        // The register's top byte XOR the data byte picks the entry.
        r = static_cast<uint16_t>((r << 8) ^ kTable[((r >> 8) ^ data[i]) & 0xFF]);
    }
    return r;
}
