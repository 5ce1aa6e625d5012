#include "ErrorTable.h"

#include "BlockSource.h"
#include "WaveFile.h"

namespace {

constexpr ErrorEntry kUnknown{"Unknown Error", 33};

struct Row {
    int first;
    int last;
    ErrorEntry entry;
};

constexpr Row kTable[] = {
    {0, 0, {"", 0}},
    {2, 2, {"Bad Device ID\nIs Soundcard Present?", 21}},
    {3, 3, {"Driver failed enable", 22}},
    {4, 4, {"Device already allocated", 23}},
    {5, 5, {"Device handle is invalid", 24}},
    {6, 6, {"No device driver present", 25}},
    {7, 7, {"Memory Allocation error", 10}},
    {8, 8, {"Function isn't supported", 26}},
    {9, 9, {"Error value out of range", 27}},
    {10, 10, {"Invalid flag passed", 28}},
    {11, 11, {"Invalid parameter passed", 29}},
    {12, 12, {"Handle being used", 30}},
    {13, 19, {"Registry error", 31}},
    {20, 20, {"driver does not call DriverCallback", 32}},
    {32, 32, {"Wave file is not 8000Hz, Mono format", 17}},
    {33, 33, {"still something playing", 18}},
    {34, 34, {"header not prepared ", 19}},
    {35, 35, {"device is synchronous", 20}},
    {100, 100, {"Memory Allocation error", 10}},
    {111, 111, {"Tried to read and soundcard is not open", 11}},
    {112, 112, {"Input buffers overflowed", 12}},
    {113, 113, {"Timed out waiting for input buffers", 13}},
    {114, 114, {"Tried to write and soundcard is not open", 14}},
    {115, 115, {"Output buffers Underflowed", 15}},
    {116, 116, {"Timed out waiting for output buffers", 16}},
};

} // namespace

ErrorEntry LookUpError(int code)
{
    for (const Row& row : kTable) {
        if (code >= row.first && code <= row.last) return row.entry;
    }
    return kUnknown;
}

const char* WaveFileErrorText(int code)
{
    switch (code) {
    case kWaveOutOfMemory:
        return "out of memory";
    case kWaveCannotOpen:
        return "cannot open the file";
    case kWaveNoRiffWave:
        return "not a wave file (no RIFF WAVE header)";
    case kWaveNoFormatOrData:
        return "the wave file has no format or no data chunk";
    case kWaveEmptyData:
        return "the wave file holds no samples";
    case kWaveUnsupportedFormat:
        return "not a PCM wave file of 8 or 16 bits, mono or stereo, 5000 to 44100 samples/s";
    case kWaveReadError:
        return "read error";
    case kWaveReadNotOpen:
        return "the wave file is not open";
    case kWaveCannotUpdate:
        return "cannot open the recording to add to it";
    case kWaveRecordFailed:
        return "cannot create or write the recording";
    case kWaveRecordNotOpen:
        return "the recording is not open";
    default:
        return nullptr;
    }
}

const char* BlockSourceErrorText(int code)
{
    switch (code) {
    case kSourceCannotRead:
        return "cannot read the audio";
    case kSourceRateOutOfRange:
        return "the sample rate is not from 8000 to 192000 samples/s";
    case kSourceNoSuchChannel:
        return "no such channel";
    case kSourceEmpty:
        return "the recording holds no samples";
    case kSourceReadError:
        return "read error";
    case kSourceCannotConvert:
        return "cannot convert the sample rate";
    case kSourceBadAddress:
        return "not an address to receive on";
    case kSourceCannotReceive:
        return "cannot receive there";
    case kSourceOutOfMemory:
        return "out of memory";
    default:
        return nullptr;
    }
}

const char* InputErrorText(int code)
{
    const char* text = WaveFileErrorText(code);
    return text ? text : BlockSourceErrorText(code);
}
