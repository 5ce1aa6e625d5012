/*
 * Turns PortAudio error numbers into the audio layer's codes by a linear search of a fixed table
 * of pairs; any number absent from the table becomes kAudioUnspecified. A failed start of
 * PortAudio follows its own rule, under which only lack of memory keeps its own code.
 */
#include "PortAudioErrors.h"

#include <portaudio.h>

namespace {

struct Mapping {
    PaErrorCode paError;
    int code;
};

// Several PortAudio errors share one code: invalid channel count, invalid sample rate and
// unsupported sample format all become kAudioBadFormat. paNoError maps to 0, which callers read as
// success.
constexpr Mapping kMappings[] = {
    {paNoError, 0},
    {paNotInitialized, kAudioNoDriver},
    {paUnanticipatedHostError, kAudioUnspecified},
    {paInvalidChannelCount, kAudioBadFormat},
    {paInvalidSampleRate, kAudioBadFormat},
    {paInvalidDevice, kAudioBadDevice},
    {paInvalidFlag, kAudioInvalidFlag},
    {paSampleFormatNotSupported, kAudioBadFormat},
    {paBadIODeviceCombination, kAudioInvalidParameter},
    {paInsufficientMemory, kAudioNoMemory},
    {paBufferTooBig, kAudioInvalidParameter},
    {paBufferTooSmall, kAudioInvalidParameter},
    {paNullCallback, kAudioInvalidParameter},
    {paBadStreamPtr, kAudioInvalidHandle},
    {paTimedOut, kAudioUnspecified},
    {paInternalError, kAudioUnspecified},
    {paDeviceUnavailable, kAudioDeviceBusy},
    {paIncompatibleHostApiSpecificStreamInfo, kAudioInvalidParameter},
    {paStreamIsStopped, kAudioUnspecified},
    {paStreamIsNotStopped, kAudioHandleBusy},
    {paInputOverflowed, kAudioUnspecified},
    {paOutputUnderflowed, kAudioUnspecified},
    {paHostApiNotFound, kAudioNoDriver},
    {paInvalidHostApi, kAudioNoDriver},
    {paCanNotReadFromACallbackStream, kAudioNotSupported},
    {paCanNotWriteToACallbackStream, kAudioNotSupported},
    {paCanNotReadFromAnOutputOnlyStream, kAudioNotSupported},
    {paCanNotWriteToAnInputOnlyStream, kAudioNotSupported},
    {paIncompatibleStreamHostApi, kAudioInvalidParameter},
};

} // namespace

int PlatformCodeForPortAudioError(int paError)
{
    for (const Mapping& m : kMappings) {
        // The first matching entry wins; paDeviceUnavailable, for instance, yields
        // kAudioDeviceBusy.
        if (m.paError == paError) return m.code;
    }
    return kAudioUnspecified;
}

int PlatformCodeForPortAudioStartFailure(int paError)
{
    // Whatever else went wrong, the user has no working sound driver.
    return paError == paInsufficientMemory ? kAudioNoMemory : kAudioNoDriver;
}
