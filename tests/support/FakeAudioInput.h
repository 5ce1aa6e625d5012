#pragma once

#include "AudioInput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace testsupport {

// A sound device for tests. Each input it makes completes its queued buffers on a
// thread of its own, one every Period() (0 = never by itself) and whenever the test
// calls CompleteBuffers. Every filled buffer gets the next serial number, and the
// fill function writes the buffer's bytes from it.
class FakeAudioDevice {
public:
    // Default fill: every byte of buffer number n is n & 0xFF (on 16 bits n * 257).
    using Fill = std::function<void(uint8_t* data, int bytes, int serial)>;

    FakeAudioDevice();
    ~FakeAudioDevice();

    std::unique_ptr<AudioInput> NewInput();

    void SetPeriod(std::chrono::milliseconds period);
    void SetFill(Fill fill);
    // Codes the next Opens return, in order; after them Open succeeds.
    void FailOpens(std::deque<int> codes);
    // Completes up to n queued buffers on the device's thread; returns how many it did.
    int CompleteBuffers(int n);
    // Each buffer handed back is completed at once, while the reader is still
    // inside Queue: a device that is exactly on time.
    void SetCompleteOnQueue(bool on);
    // A device that opens only at its own rate and channel count (and says which when
    // asked); any other format gets the format error 32.
    void AcceptOnly(const WaveFormat& format);

    int Opens() const;
    int Closes() const;
    int QueuedBuffers() const;
    int LastDevice() const;
    WaveFormat LastFormat() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace testsupport
