#pragma once

#include "moravel.h"

// The audio layer's codes of the library's error table (the classic multimedia
// codes), and the one place where PortAudio's errors become them. Not all of them are
// given here; the table words each.
enum AudioLayerCode {
    kAudioUnspecified = 1, // shown as "Unknown Error"
    kAudioBadDevice = 2,
    kAudioDriverFailedEnable = 3,
    kAudioDeviceBusy = 4,
    kAudioInvalidHandle = 5,
    kAudioNoDriver = 6,
    kAudioNoMemory = 7,
    kAudioNotSupported = 8,
    kAudioValueOutOfRange = 9,
    kAudioInvalidFlag = 10,
    kAudioInvalidParameter = 11,
    kAudioHandleBusy = 12,
    kAudioFirstRegistryError = 13,
    kAudioLastRegistryError = 19,
    kAudioNoDriverCallback = 20,
    // the same code as the wave file that is no 8000 Hz mono recording
    kAudioBadFormat = MV_ERROR_WAVE_FORMAT,
    kAudioStillPlaying = 33,
    kAudioUnprepared = 34,
    kAudioSynchronous = 35,
};

int PlatformCodeForPortAudioError(int paError);

// PortAudio could not start at all.
int PlatformCodeForPortAudioStartFailure(int paError);
