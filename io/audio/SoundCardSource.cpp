/*
 * Wraps a receiver capture as a block source: Open stores the block size and opens the capture at
 * the receiver's format on the chosen device, ReadBlock passes whole blocks through, and Restart
 * reopens with the stored size after a short read closed it.
 */
#include "SoundCardSource.h"

#include "WaveFormat.h"

CSoundCardSource::CSoundCardSource(std::unique_ptr<AudioInput> input, int device, std::chrono::milliseconds readTimeout)
    : capture_(std::move(input), readTimeout),
      device_(device)
{
}

CSoundCardSource::~CSoundCardSource() { Close(); }

int CSoundCardSource::Open(int framesPerBlock)
{
    ClearFailure();
    framesPerBlock_ = framesPerBlock;
    const int code = capture_.OpenCapture(WaveFormat::Receiver(), framesPerBlock, 0, device_);
    return code == 0 ? 0 : Fail(code, std::string());
}

int CSoundCardSource::ReadBlock(double* samples)
{
    const int n = capture_.ReadCapture(samples, framesPerBlock_);
    if (n == framesPerBlock_) return n;
    const int error = capture_.LastError();
    capture_.CloseCapture();
    // Any short read closes the capture. Overflow and timeout return kRestart so the caller
    // reopens through Restart; any other error is recorded and gives -1.
    if (error == CSoundCapture::kOverflow || error == CSoundCapture::kTimedOut) return kRestart;
    Fail(error, std::string());
    return -1;
}

int CSoundCardSource::Restart()
{
    const int code = capture_.OpenCapture(WaveFormat::Receiver(), framesPerBlock_, 0, device_);
    if (code == 0) return 0;
    capture_.CloseCapture();
    return Fail(code, std::string());
}

void CSoundCardSource::Close() { capture_.CloseCapture(); }

std::string CSoundCardSource::Name() const
{
    // A negative device means the default input: -1 gives "the default sound card", 2 gives "sound
    // card 2".
    return device_ < 0 ? "the default sound card" : "sound card " + std::to_string(device_);
}
