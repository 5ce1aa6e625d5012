#include "WaveFormat.h"

namespace {

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

} // namespace

void WaveFormat::ToBytes(uint8_t out[kRecordBytes]) const
{
    Put16(out + 0, formatTag);
    Put16(out + 2, channels);
    Put32(out + 4, samplesPerSecond);
    Put32(out + 8, averageBytesPerSecond);
    Put16(out + 12, blockAlign);
    Put16(out + 14, bitsPerSample);
    Put16(out + 16, extraSize);
}

void WaveFormat::FromBytes(const uint8_t* in, int count)
{
    if (count >= 2) formatTag = Get16(in + 0);
    if (count >= 4) channels = Get16(in + 2);
    if (count >= 8) samplesPerSecond = Get32(in + 4);
    if (count >= 12) averageBytesPerSecond = Get32(in + 8);
    if (count >= 14) blockAlign = Get16(in + 12);
    if (count >= 16) bitsPerSample = Get16(in + 14);
    if (count >= 18) extraSize = Get16(in + 16);
}

bool WaveFormat::operator==(const WaveFormat& o) const
{
    return formatTag == o.formatTag && channels == o.channels && samplesPerSecond == o.samplesPerSecond &&
           averageBytesPerSecond == o.averageBytesPerSecond && blockAlign == o.blockAlign &&
           bitsPerSample == o.bitsPerSample && extraSize == o.extraSize;
}
