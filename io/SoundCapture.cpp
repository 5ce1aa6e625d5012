#include "SoundCapture.h"

// Placeholder until the sound-card capture lands: there is no device.
CSoundCapture::CSoundCapture(std::unique_ptr<AudioInput> input) : input_(std::move(input)) {}
CSoundCapture::~CSoundCapture() { CloseCapture(); }
int CSoundCapture::OpenCapture(const WaveFormat&, int, int, int)
{
    error_ = 2;
    return error_;
}
int CSoundCapture::ReadCapture(double*, int)
{
    error_ = 111;
    return -1;
}
void CSoundCapture::CloseCapture() {}
