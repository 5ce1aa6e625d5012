/*
 * Turns interleaved I/Q bytes of four layouts into complex floats of full scale 1, and maps each
 * layout to its byte count and its short name. Both 8-bit layouts go through lookup tables built
 * once at start-up. The 16-bit and float layouts are put together byte by byte as little-endian,
 * so the result does not depend on the host's byte order.
 */
#include "IqSamples.h"

#include <array>
#include <cstring>

namespace {

struct ByteTables {
    std::array<float, 256> unsignedByte;
    std::array<float, 256> signedByte;

    ByteTables()
    {
        for (int b = 0; b < 256; ++b) {
            // Centres on 127.5 so that 0 gives -1.0 and 255 gives +1.0; 127 gives about -0.0039,
            // so no byte gives exactly 0.
            unsignedByte[b] = (static_cast<float>(b) - 127.5f) / 127.5f;
            // The byte is read as two's complement and divided by 128: 0x80 gives -1.0 and 0x7F
            // gives 127/128, just under +1.
            signedByte[b] = static_cast<float>(static_cast<int8_t>(static_cast<uint8_t>(b))) / 128.0f;
        }
    }
};

const ByteTables kTables;

// The bytes 0x00 0x80 make -32768, which gives -1.0; 0xFF 0x7F give 32767/32768.
float Le16(const uint8_t* p) { return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 32768.0f; }

float LeFloat(const uint8_t* p)
{
    const uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

int IqSampleBytes(IqFormat format)
{
    switch (format) {
    case IqFormat::kCu8:
    case IqFormat::kCs8:
        return 2;
    case IqFormat::kCs16:
        return 4;
    case IqFormat::kCf32:
        // Any value outside the listed ones also falls through and counts as 8 bytes.
        break;
    }
    return 8;
}

bool ParseIqFormatName(const std::string& name, IqFormat* format)
{
    // Each candidate is checked against IqFormatName, so the two functions always agree; on no
    // match *format is left as it was.
    for (IqFormat f : {IqFormat::kCu8, IqFormat::kCs8, IqFormat::kCs16, IqFormat::kCf32}) {
        if (name == IqFormatName(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

const char* IqFormatName(IqFormat format)
{
    switch (format) {
    case IqFormat::kCu8:
        return "cu8";
    case IqFormat::kCs8:
        return "cs8";
    case IqFormat::kCs16:
        return "cs16";
    case IqFormat::kCf32:
        break;
    }
    return "cf32";
}

// bytes must hold samples times IqSampleBytes(format), and out must have room for samples entries.
void ConvertIqSamples(IqFormat format, const uint8_t* bytes, size_t samples, IqSample* out)
{
    switch (format) {
    case IqFormat::kCu8:
        for (size_t i = 0; i < samples; ++i) {
            out[i] = IqSample(kTables.unsignedByte[bytes[2 * i]], kTables.unsignedByte[bytes[2 * i + 1]]);
        }
        return;
    case IqFormat::kCs8:
        for (size_t i = 0; i < samples; ++i) {
            out[i] = IqSample(kTables.signedByte[bytes[2 * i]], kTables.signedByte[bytes[2 * i + 1]]);
        }
        return;
    case IqFormat::kCs16:
        for (size_t i = 0; i < samples; ++i) out[i] = IqSample(Le16(bytes + 4 * i), Le16(bytes + 4 * i + 2));
        return;
    case IqFormat::kCf32:
        for (size_t i = 0; i < samples; ++i) out[i] = IqSample(LeFloat(bytes + 8 * i), LeFloat(bytes + 8 * i + 4));
        return;
    }
}
