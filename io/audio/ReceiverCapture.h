#pragma once

#include "ReceiverBlocks.h"
#include "SoundCapture.h"

#include <memory>
#include <vector>

// The sound card at the receiver's format. Opened as asked (8000 samples/s mono), or,
// when the device refuses that format as many hw: devices do, at the device's own
// rate and channel count, with its first channel resampled to 8000 samples/s. The
// capture's buffers, overflow and time-out are the sound capture's either way.
class CReceiverCapture {
public:
    explicit CReceiverCapture(std::unique_ptr<AudioInput> input,
                              std::chrono::milliseconds readTimeout = CSoundCapture::kReadTimeout);

    // As CSoundCapture::OpenCapture.
    int OpenCapture(const WaveFormat& format, int framesPerBuffer, int frameLimit, int device);
    // As CSoundCapture::ReadCapture; while converting, frames is always the frames
    // per buffer given at open.
    int ReadCapture(double* samples, int frames);
    void CloseCapture();
    int LastError() const { return error_ != 0 ? error_ : capture_.LastError(); }

    // Whether the device runs at its own format, and which.
    bool Converting() const { return converting_; }
    const WaveFormat& DeviceFormat() const { return deviceFormat_; }

private:
    int OpenAtDeviceFormat(int framesPerBuffer, int device);

    CSoundCapture capture_;
    bool converting_ = false;
    WaveFormat deviceFormat_;
    int framesPerBuffer_ = 0;
    int frameLimit_ = 0;
    int64_t framesDelivered_ = 0;
    int chunkFrames_ = 0;
    CReceiverBlocks blocks_;
    std::vector<double> frames_; // one chunk of the device's frames
    int error_ = 0;
};
