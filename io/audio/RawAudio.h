#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Raw audio as SDR programs send it: signed 16-bit little-endian samples, channels
// interleaved. The receiver takes one channel of it.
struct RawAudioFormat {
    static constexpr int kMaxChannels = 64;

    int sampleRate = 48000;
    int channels = 1;
    int channel = 0; // the one received; 0 = the first

    int FrameBytes() const { return 2 * channels; }
};

// 0 when the receiver can take this format, else a BlockSourceError code with the reason.
int CheckRawAudioFormat(const RawAudioFormat& format, std::string* reason);

// Sample `channel` of each of the first `frames` frames of `channels` samples, on the
// 16-bit scale.
void TakeChannelOfPcm16(const uint8_t* bytes, size_t frames, int channels, int channel, double* out);
