#pragma once

#include <array>
#include <cstdint>
#include <string>

// The protocol of rtl_tcp, which the SDR programs with an rtl_tcp server mode speak
// too. On connecting, the server sends a greeting of 12 bytes: "RTL0", then the
// tuner's type and the number of its gain steps, each 32 bits big-endian. The client
// sends commands of 5 bytes (the command's number, then its value, 32 bits
// big-endian); the server sends nothing else but the samples, unsigned 8-bit I and Q
// (cu8), for as long as the connection lasts.
namespace rtltcp {

constexpr int kGreetingBytes = 12;
constexpr int kCommandBytes = 5;

enum Command : uint8_t {
    kSetFrequency = 0x01,  // Hz
    kSetSampleRate = 0x02, // samples/s
    kSetGainMode = 0x03,   // 0 automatic, 1 manual
    kSetGain = 0x04,       // tenths of a dB
};

struct Greeting {
    uint32_t tunerType = 0;
    uint32_t gainSteps = 0;
};

// The greeting's fields; false (with a sentence for the user) when the bytes are
// not an rtl_tcp greeting.
bool ParseGreeting(const uint8_t* bytes, Greeting* greeting, std::string* reason);
std::array<uint8_t, kCommandBytes> EncodeCommand(Command command, uint32_t value);

// "R820T" ..., or "tuner type N" for an unknown one.
std::string TunerName(uint32_t tunerType);

} // namespace rtltcp
