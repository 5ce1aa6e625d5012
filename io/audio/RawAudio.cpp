/*
 * Checks a raw 16-bit format against the receiver's rate and channel limits, and pulls one channel
 * out of interleaved little-endian frames into doubles on the 16-bit scale.
 */
#include "RawAudio.h"

#include "BlockSource.h"

int CheckRawAudioFormat(const RawAudioFormat& format, std::string* reason)
{
    reason->clear();
    if (format.sampleRate < kMinSourceRate || format.sampleRate > kMaxSourceRate) {
        *reason = std::to_string(format.sampleRate) + " samples/s";
        return kSourceRateOutOfRange;
    }
    if (format.channels < 1 || format.channels > RawAudioFormat::kMaxChannels || format.channel < 0 ||
        format.channel >= format.channels) {
        *reason = "channel " + std::to_string(format.channel + 1) + " of " + std::to_string(format.channels);
        return kSourceNoSuchChannel;
    }
    return 0;
}

void TakeChannelOfPcm16(const uint8_t* bytes, size_t frames, int channels, int channel, double* out)
{
    const uint8_t* sample = bytes + 2 * static_cast<size_t>(channel);
    const size_t stride = 2 * static_cast<size_t>(channels);
    for (size_t i = 0; i < frames; ++i, sample += stride) {
        // The two bytes are joined low byte first, and the 16-bit pattern is then read as signed,
        // so bytes 0xFF 0xFF give -1.
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(sample[0] | (sample[1] << 8)));
    }
}
