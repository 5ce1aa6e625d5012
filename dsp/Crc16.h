#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/CCITT-FALSE: polynomial 0x1021, most significant bit first, initial value
// 0xFFFF, no final XOR. Run over a telemetry block with its two CRC bytes (high byte
// first) the register ends at 0 exactly when the block is intact. The library and
// the program both check blocks with this one function.
uint16_t Crc16(const uint8_t* data, size_t length, uint16_t initial = 0xFFFF);
