#pragma once

// The library's failure codes with the text fnGetErrorString gives and the receive
// state code the host is sent. Codes 1 to 20 and 32 to 35 are the audio layer's,
// 100 to 110 the wave file's, 111 to 116 the sound capture's.
struct ErrorEntry {
    const char* text;
    int receiveState;
};

ErrorEntry LookUpError(int code);

// What a wave file code (100 to 110) means, in words for the user; null for other codes.
const char* WaveFileErrorText(int code);
