/*
 * Writes the fields of a wave format record at fixed little-endian offsets into 18 bytes and reads
 * them back. It also converts PCM sample bytes to doubles on the 16-bit scale.
 */
#include "WaveFormat.h"

#include "LittleEndian.h"

void WaveFormat::ToBytes(uint8_t out[kRecordBytes]) const
{
    PutLe16(out + 0, formatTag);
    PutLe16(out + 2, channels);
    PutLe32(out + 4, samplesPerSecond);
    PutLe32(out + 8, averageBytesPerSecond);
    PutLe16(out + 12, blockAlign);
    PutLe16(out + 14, bitsPerSample);
    PutLe16(out + 16, extraSize);
}

void WaveFormat::FromBytes(const uint8_t* in, int count)
{
    // Only fields the count fully covers are read. A 16-byte record leaves extraSize unchanged.
    if (count >= 2) formatTag = GetLe16(in + 0);
    if (count >= 4) channels = GetLe16(in + 2);
    if (count >= 8) samplesPerSecond = GetLe32(in + 4);
    if (count >= 12) averageBytesPerSecond = GetLe32(in + 8);
    if (count >= 14) blockAlign = GetLe16(in + 12);
    if (count >= 16) bitsPerSample = GetLe16(in + 14);
    if (count >= 18) extraSize = GetLe16(in + 16);
}

void PcmToDoubles(const uint8_t* bytes, int bitsPerSample, int samples, double* out)
{
    if (bitsPerSample == 8) {
        // Centred and scaled: 0 gives -32768, 128 gives 0 and 255 gives 32512.
        for (int i = 0; i < samples; ++i) out[i] = (bytes[i] - 128) * 256.0;
    } else {
        // Any size other than 8 is read as signed 16-bit.
        for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(GetLe16(bytes + 2 * i));
    }
}
