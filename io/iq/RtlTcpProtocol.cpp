/*
 * Parses the rtl_tcp server's 12-byte greeting, encodes the client's 5-byte commands with
 * big-endian values, and names tuner types. When the greeting is rejected, the reason shows the
 * bytes that were received, with non-printable ones escaped.
 */
#include "RtlTcpProtocol.h"

#include <cctype>
#include <cstdio>

namespace rtltcp {

namespace {

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The bytes as text where they are printable, for a message.
std::string Shown(const uint8_t* bytes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (std::isprint(bytes[i])) {
            text += static_cast<char>(bytes[i]);
        } else {
            char escaped[8];
            // Each unprintable byte becomes four characters such as \x0A, which fits the 8-byte
            // buffer with its terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
            text += escaped;
        }
    }
    return text;
}

} // namespace

bool ParseGreeting(const uint8_t* bytes, Greeting* greeting, std::string* reason)
{
    // Only the four magic bytes are checked. bytes must hold kGreetingBytes, and *greeting is left
    // unchanged on failure.
    if (bytes[0] != 'R' || bytes[1] != 'T' || bytes[2] != 'L' || bytes[3] != '0') {
        *reason = "it greeted with \"" + Shown(bytes, kGreetingBytes) + "\" instead of \"RTL0\"";
        return false;
    }
    greeting->tunerType = Be32(bytes + 4);
    greeting->gainSteps = Be32(bytes + 8);
    return true;
}

std::array<uint8_t, kCommandBytes> EncodeCommand(Command command, uint32_t value)
{
    // For example, kSetSampleRate with 2048000 (0x1F4000) encodes as 02 00 1F 40 00.
    return {static_cast<uint8_t>(command), static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::string TunerName(uint32_t tunerType)
{
    static const char* const kNames[] = {"unknown tuner", "E4000", "FC0012", "FC0013", "FC2580", "R820T", "R828D"};
    // The type indexes the list directly; a type beyond its end is reported as a number.
    if (tunerType < sizeof kNames / sizeof kNames[0]) return kNames[tunerType];
    return "tuner type " + std::to_string(tunerType);
}

} // namespace rtltcp
