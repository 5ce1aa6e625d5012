/*
 * Maps failure codes to the host's text and receive state by a linear scan of code ranges; a code
 * that no row covers gets kUnknown. Separately, two switches give the inputs' own codes words for
 * the user, and InputErrorText tries the wave file's words before the other inputs'.
 */
#include "ErrorTable.h"

#include "BlockSource.h"
#include "PortAudioErrors.h"
#include "SoundCapture.h"
#include "WaveFile.h"
#include "moravel.h"

namespace {

// The entry for a code that no row covers; 33 is the receive state the host is sent.
constexpr ErrorEntry kUnknown{"Unknown Error", 33};

// An inclusive range of codes sharing one entry; most rows have first == last, and only the
// registry row spans several codes.
struct Row {
    int first;
    int last;
    ErrorEntry entry;
};

// The first row whose range holds the code wins, so a code listed in two rows takes the earlier
// row. Code 0 gives an empty text and state 0. Both memory errors share state 10.
constexpr Row kTable[] = {
    {0, 0, {"", 0}},
    {kAudioBadDevice, kAudioBadDevice, {"Bad Device ID\nIs Soundcard Present?", 21}},
    {kAudioDriverFailedEnable, kAudioDriverFailedEnable, {"Driver failed enable", 22}},
    {kAudioDeviceBusy, kAudioDeviceBusy, {"Device already allocated", 23}},
    {kAudioInvalidHandle, kAudioInvalidHandle, {"Device handle is invalid", 24}},
    {kAudioNoDriver, kAudioNoDriver, {"No device driver present", 25}},
    {kAudioNoMemory, kAudioNoMemory, {"Memory Allocation error", 10}},
    {kAudioNotSupported, kAudioNotSupported, {"Function isn't supported", 26}},
    {kAudioValueOutOfRange, kAudioValueOutOfRange, {"Error value out of range", 27}},
    {kAudioInvalidFlag, kAudioInvalidFlag, {"Invalid flag passed", 28}},
    {kAudioInvalidParameter, kAudioInvalidParameter, {"Invalid parameter passed", 29}},
    {kAudioHandleBusy, kAudioHandleBusy, {"Handle being used", 30}},
    {kAudioFirstRegistryError, kAudioLastRegistryError, {"Registry error", 31}},
    {kAudioNoDriverCallback, kAudioNoDriverCallback, {"driver does not call DriverCallback", 32}},
    {MV_ERROR_WAVE_FORMAT, MV_ERROR_WAVE_FORMAT, {"Wave file is not 8000Hz, Mono format", 17}},
    {kAudioStillPlaying, kAudioStillPlaying, {"still something playing", 18}},
    {kAudioUnprepared, kAudioUnprepared, {"header not prepared ", 19}},
    {kAudioSynchronous, kAudioSynchronous, {"device is synchronous", 20}},
    {kWaveOutOfMemory, kWaveOutOfMemory, {"Memory Allocation error", 10}},
    {CSoundCapture::kNotOpen, CSoundCapture::kNotOpen, {"Tried to read and soundcard is not open", 11}},
    {CSoundCapture::kOverflow, CSoundCapture::kOverflow, {"Input buffers overflowed", 12}},
    {CSoundCapture::kTimedOut, CSoundCapture::kTimedOut, {"Timed out waiting for input buffers", 13}},
    {CSoundCapture::kWriteNotOpen, CSoundCapture::kWriteNotOpen, {"Tried to write and soundcard is not open", 14}},
    {CSoundCapture::kOutputUnderflow, CSoundCapture::kOutputUnderflow, {"Output buffers Underflowed", 15}},
    {CSoundCapture::kOutputTimedOut, CSoundCapture::kOutputTimedOut, {"Timed out waiting for output buffers", 16}},
};

} // namespace

ErrorEntry LookUpError(int code)
{
    // For example, any code from kAudioFirstRegistryError to kAudioLastRegistryError matches the
    // registry row and returns "Registry error" with state 31.
    for (const Row& row : kTable) {
        if (code >= row.first && code <= row.last) return row.entry;
    }
    return kUnknown;
}

// The null default is what lets InputErrorText fall through to the other inputs' codes, and what
// lets callers tell input codes from the rest.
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
    // If a code had words in both switches, the wave file's words would be used.
    return text ? text : BlockSourceErrorText(code);
}
