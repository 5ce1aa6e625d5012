/*
 * Builds 514-byte test blocks whose trailing CRC can be deliberately spoiled. Formats the one-line
 * pages NamingPageBuilder writes from its last block's byte 0.
 */
#include "CoreTestSupport.h"

#include "moravel.h"

#include <cstdio>

namespace coretest {

Block MakeBlock(uint8_t type, int seed, bool crcOk)
{
    Block block{};
    block[0] = type;
    for (int i = 1; i < 512; ++i) block[i] = static_cast<uint8_t>(i * 31 + seed * 7);
    const uint16_t crc = mvBlockCrc(block.data(), 512);
    // The CRC goes into bytes 512 and 513, high byte first. When crcOk is false, the low byte is
    // XORed with 0x5A so that it no longer matches.
    block[512] = static_cast<uint8_t>(crc >> 8);
    block[513] = static_cast<uint8_t>(crc ^ (crcOk ? 0 : 0x5A));
    return block;
}

void NamingPageBuilder::Name(std::string& page, const char* what, bool good)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s good=%d byte0=%02X;", what, good ? 1 : 0, byte0_);
    page = text;
}

} // namespace coretest
