#pragma once

#include <cstdint>

// The 18-byte little-endian PCM format record of a wave file, as exchanged between
// the receive controller, the sound capture and the wave file object.
struct WaveFormat {
    static constexpr int kRecordBytes = 18;
    static constexpr uint16_t kPcm = 1;

    uint16_t formatTag = kPcm;
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 8000;
    uint32_t averageBytesPerSecond = 16000;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
    uint16_t extraSize = 0;

    // PCM, mono, 8000 samples/s, 16 bits: what the receiver works with.
    static WaveFormat Receiver() { return WaveFormat{}; }
    // 16-bit PCM of any rate and channel count.
    static WaveFormat Pcm16(uint32_t samplesPerSecond, uint16_t channels)
    {
        WaveFormat f;
        f.channels = channels;
        f.samplesPerSecond = samplesPerSecond;
        f.blockAlign = static_cast<uint16_t>(2 * channels);
        f.averageBytesPerSecond = samplesPerSecond * f.blockAlign;
        return f;
    }

    int FrameBytes() const { return channels * (bitsPerSample / 8); }
    bool IsReceiverRate() const { return channels == 1 && samplesPerSecond == 8000; }
    // What PcmToDoubles converts.
    bool IsPcm8Or16() const { return formatTag == kPcm && (bitsPerSample == 8 || bitsPerSample == 16); }

    void ToBytes(uint8_t out[kRecordBytes]) const;
    // Reads count bytes (at most 18) of a record; fields not covered keep their value.
    void FromBytes(const uint8_t* in, int count);
};

// Samples of 8-bit PCM (unsigned, 128 = silence) or 16-bit little-endian PCM, on the
// 16-bit scale.
void PcmToDoubles(const uint8_t* bytes, int bitsPerSample, int samples, double* out);
