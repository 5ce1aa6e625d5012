#pragma once

// The library's failure codes with the text fnGetErrorString gives and the receive
// state code the host is sent. Codes 1 to 20 and 32 to 35 are the audio layer's
// (AudioLayerCode), 100 to 110 the wave file's (WaveFileError), 111 to 116 the sound
// capture's (CSoundCapture::Error), 120 to 128 those of the other inputs
// (BlockSourceError; these and the wave file's read "Unknown Error" in the table).
struct ErrorEntry {
    const char* text;
    int receiveState;
};

ErrorEntry LookUpError(int code);

// What a wave file code (100 to 110) means, in words for the user; null for other codes.
const char* WaveFileErrorText(int code);
// The same for the codes of the other inputs (recordings in any format, UDP audio,
// pipes: 120 to 128).
const char* BlockSourceErrorText(int code);
// Either of the two; null for every other code.
const char* InputErrorText(int code);
