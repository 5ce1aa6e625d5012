#pragma once

#include <cstdint>
#include <vector>

// Telemetry blocks as the satellite sends them: 512 data bytes and their CRC, high byte
// first. The same bytes are kept as fixtures in tests/pages/fixtures/ for other tests.
namespace pagetest {

// Main status, dated 2001-06-16 14:36:45 in its text; EPU and liquid ignition sections
// shown, two wheels powered, a few IF matrix connections.
std::vector<uint8_t> RealisticABlock();

// Event status, dated 2001-06-16 14:52:05; optional navigation sections hidden.
std::vector<uint8_t> RealisticEBlock();

// Mailbox K: 512 characters of bulletin text.
std::vector<uint8_t> RealisticKBlock();

} // namespace pagetest
