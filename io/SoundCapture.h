#pragma once

#include "AudioInput.h"
#include "WaveFormat.h"

#include <memory>

// Live audio from a sound-card input: three buffers queued at the device, handed
// out block by block as doubles on the 16-bit scale.
class CSoundCapture {
public:
    explicit CSoundCapture(std::unique_ptr<AudioInput> input);
    virtual ~CSoundCapture();
    CSoundCapture(const CSoundCapture&) = delete;
    CSoundCapture& operator=(const CSoundCapture&) = delete;

    int OpenCapture(const WaveFormat& format, int framesPerBuffer, int frameLimit, int device);
    int ReadCapture(double* samples, int frames);
    void CloseCapture();
    int LastError() const { return error_; }

private:
    std::unique_ptr<AudioInput> input_;
    int error_ = 0;
};
