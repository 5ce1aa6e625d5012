#pragma once

#include <chrono>

// The waits of a receive. The library keeps the pace its hosts have always seen (a
// file at roughly two and a half times real time, half a second between the first
// state and the first display tick); the command-line tools and the tests take the
// immediate timing, which decodes as fast as the machine allows.
struct ReceiveTiming {
    using Ms = std::chrono::milliseconds;

    Ms beforeOpen{50};       // the worker, before it opens its input
    Ms afterFirstState{500}; // the worker, between the first state and the first block
    Ms filePace{100};        // the worker, after each block of a file
    Ms startWait{1000};      // the host, at most, for the worker's first word
    Ms startSettle{100};     // the host, after that
    Ms stopWait{2500};       // the host, at most, for the worker to end
    Ms noAudio{2000};        // a live input quiet this long is reported
    Ms captureTimeout{2000}; // a sound card quiet this long is restarted

    static ReceiveTiming Immediate()
    {
        ReceiveTiming timing;
        timing.beforeOpen = Ms(0);
        timing.afterFirstState = Ms(0);
        timing.filePace = Ms(0);
        timing.startSettle = Ms(0);
        return timing;
    }
};
