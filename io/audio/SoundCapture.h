#pragma once

#include "AudioInput.h"
#include "WaveFile.h"
#include "WaveFormat.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Live audio from a sound-card input: three buffers queued at the device, handed
// out block by block as doubles on the 16-bit scale and given back to the device
// as soon as they are read. A reader that falls three buffers behind gets 112, a
// device that delivers nothing for the read time-out (2 s) gives 113; either closes
// the capture.
//
// The reader calls every operation; the audio layer's thread only completes
// buffers (OnBufferFilled).
class CSoundCapture {
public:
    static constexpr int kBufferCount = 3;
    static constexpr std::chrono::milliseconds kReadTimeout{2000};

    enum Error {
        kOutOfMemory = kWaveOutOfMemory,
        kNotOpen = 111,
        kOverflow = 112,
        kTimedOut = 113,
        // the output side's codes, which the error table words but no input gives
        kWriteNotOpen = 114,
        kOutputUnderflow = 115,
        kOutputTimedOut = 116,
    };

    explicit CSoundCapture(std::unique_ptr<AudioInput> input, std::chrono::milliseconds readTimeout = kReadTimeout);
    virtual ~CSoundCapture();
    CSoundCapture(const CSoundCapture&) = delete;
    CSoundCapture& operator=(const CSoundCapture&) = delete;

    // framesPerBuffer 0 only probes the device; frameLimit 0 means no limit; device
    // -1 is the default input. Returns 0 or the failure's code.
    int OpenCapture(const WaveFormat& format, int framesPerBuffer, int frameLimit, int device);
    // Returns frames, 0 once the frame limit is reached (the capture is then
    // closed), or -1 with LastError().
    int ReadCapture(double* samples, int frames);
    void CloseCapture();
    int LastError() const { return error_; }
    // The device's own format (see AudioInput::DefaultFormat).
    int DeviceDefaultFormat(int device, WaveFormat* format) { return input_->DefaultFormat(device, format); }

private:
    void OnBufferFilled();
    int WaitForFilledBuffer();
    void HandBackBuffer();
    int FailOpen(int code);

    std::unique_ptr<AudioInput> input_;
    const std::chrono::milliseconds readTimeout_;
    bool open_ = false;
    bool deviceOpen_ = false;

    // Shared with the audio layer's thread.
    std::mutex lock_;
    std::condition_variable bufferEvent_;
    bool eventSignalled_ = false; // an auto-reset event: set only for a waiting reader
    bool waiting_ = false;
    bool overflow_ = false;
    int deviceIndex_ = 0; // the buffer the device completes next
    int readIndex_ = 0;   // the buffer the reader takes next; changed by the reader only

    // The reader's alone.
    int readPosition_ = 0; // bytes already converted in the buffer at readIndex_
    int frameBytes_ = 0;
    int bufferBytes_ = 0;
    int frameLimit_ = 0;
    int64_t framesDelivered_ = 0;
    WaveFormat format_;
    std::array<AudioBuffer, kBufferCount> buffers_{};
    std::array<std::vector<uint8_t>, kBufferCount> bufferData_;
    int error_ = 0;
};
