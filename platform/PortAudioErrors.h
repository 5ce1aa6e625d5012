#pragma once

// The audio layer's codes of the library's error table (the classic multimedia
// codes), and the one place where PortAudio's errors become them.
enum AudioLayerCode {
    kAudioUnspecified = 1, // shown as "Unknown Error"
    kAudioBadDevice = 2,
    kAudioDeviceBusy = 4,
    kAudioInvalidHandle = 5,
    kAudioNoDriver = 6,
    kAudioNoMemory = 7,
    kAudioNotSupported = 8,
    kAudioInvalidFlag = 10,
    kAudioInvalidParameter = 11,
    kAudioHandleBusy = 12,
    kAudioBadFormat = 32,
};

int PlatformCodeForPortAudioError(int paError);

// PortAudio could not start at all.
int PlatformCodeForPortAudioStartFailure(int paError);
