#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

// One sample of an SDR's complex baseband, full scale 1.
using IqSample = std::complex<float>;

// How a recording or a stream lays out its samples: I then Q, interleaved.
enum class IqFormat {
    kCu8,  // unsigned 8 bits around 127.5, as RTL-SDR dongles and rtl_tcp deliver them
    kCs8,  // signed 8 bits (HackRF)
    kCs16, // signed 16 bits, little-endian
    kCf32, // 32-bit float, little-endian
};

// Bytes of one sample, I and Q together.
int IqSampleBytes(IqFormat format);
// "cu8", "cs8", "cs16" or "cf32"; false for any other name.
bool ParseIqFormatName(const std::string& name, IqFormat* format);
const char* IqFormatName(IqFormat format);

// `samples` samples of `bytes` in `format` as floats of full scale 1.
void ConvertIqSamples(IqFormat format, const uint8_t* bytes, size_t samples, IqSample* out);
