#pragma once

#include "ReceiveController.h"
#include "moravel.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// Decodes a wave file as fast as the machine allows with the library's own receive
// controller and worker cycle (spectrum, signal search, demodulator), without the
// library's pacing between blocks. Each block is copied on the worker's thread the
// moment it is announced and handed to the caller's thread through a queue.
class CFileDecoder {
public:
    struct Block {
        bool good = false;
        std::array<uint8_t, MV_BLOCK_BYTES> bytes{};
        double timeS = 0.0; // end of the audio block in which it was completed
        int frequencyHz = 0;
        double driftHzPerS = 0.0;
    };
    struct Event {
        enum Kind { kBlock, kProgress, kEnd } kind = kEnd;
        Block block;
        int progressPercent = 0;
    };

    CFileDecoder();
    ~CFileDecoder();
    CFileDecoder(const CFileDecoder&) = delete;
    CFileDecoder& operator=(const CFileDecoder&) = delete;

    // Starts decoding; false with a message when the file cannot be used.
    bool Start(const std::string& path, int startFrequencyHz, bool afc, std::string* error);
    // Waits for the next event; after kEnd there are no more.
    Event Next();
    // After kEnd: empty when the file was read to its end, else why it was not.
    std::string EndError() const;
    int ReceiveFrequency() const;

private:
    struct HostWindow {
        MvWindow base;
        CFileDecoder* owner;
    };
    static void PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam);
    void OnPost(unsigned int message, intptr_t wParam);
    void Push(const Event& event);

    CReceiveController controller_;
    HostWindow window_;
    int lastProgress_ = -1; // worker thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
};

// A clear text for a code that the wave file check returns.
std::string DescribeWaveFileError(int code);
