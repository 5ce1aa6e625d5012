#pragma once

// How the receive stands as the program shows and reports it: the library's states,
// the verdict of the last block, and the failures the user is told of.
enum class ReceiveState {
    kStopped,
    kLookingForSignal,
    kSearchingForSync,
    kReadingBlock,
    kCrcOk,
    kCrcBad,
    kSoundCardError,
    kCpuTooSlow,
    kNoAudio, // a live input has brought nothing for a while
};
