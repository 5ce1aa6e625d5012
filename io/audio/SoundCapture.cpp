#include "SoundCapture.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace {

constexpr int kInvalidParameter = 11; // the audio layer's code for a bad argument
constexpr int kBadFormat = 32;

} // namespace

CSoundCapture::CSoundCapture(std::unique_ptr<AudioInput> input, std::chrono::milliseconds readTimeout)
    : input_(std::move(input)),
      readTimeout_(readTimeout)
{
}

CSoundCapture::~CSoundCapture() { CloseCapture(); }

int CSoundCapture::OpenCapture(const WaveFormat& format, int framesPerBuffer, int frameLimit, int device)
{
    CloseCapture();
    {
        std::lock_guard<std::mutex> lock(lock_);
        waiting_ = false;
        overflow_ = false;
        eventSignalled_ = false;
        deviceIndex_ = 0;
        readIndex_ = 0;
    }
    framesDelivered_ = 0;
    readPosition_ = 0;
    format_ = format;
    frameBytes_ = format.FrameBytes();
    frameLimit_ = frameLimit;
    error_ = 0;

    if (framesPerBuffer < 0 || frameLimit < 0) return FailOpen(kInvalidParameter);
    // Only what the conversion understands may reach the device.
    if (!format.IsPcm8Or16() || format.channels == 0) return FailOpen(kBadFormat);
    bufferBytes_ = frameBytes_ * framesPerBuffer;

    int code = input_->Open(device, format, [this] { OnBufferFilled(); });
    if (code != 0) return FailOpen(code);
    deviceOpen_ = true;
    if (framesPerBuffer == 0) {
        CloseCapture();
        return 0;
    }

    for (int i = 0; i < kBufferCount; ++i) {
        try {
            bufferData_[i].assign(static_cast<size_t>(bufferBytes_), 0);
        } catch (const std::bad_alloc&) {
            return FailOpen(kOutOfMemory);
        }
        buffers_[i].data = bufferData_[i].data();
        buffers_[i].lengthBytes = bufferBytes_;
        code = input_->Queue(&buffers_[i]);
        if (code != 0) return FailOpen(code);
    }
    code = input_->Start();
    if (code != 0) return FailOpen(code);
    open_ = true;
    return 0;
}

int CSoundCapture::FailOpen(int code)
{
    CloseCapture();
    error_ = code;
    return code;
}

void CSoundCapture::OnBufferFilled()
{
    std::lock_guard<std::mutex> lock(lock_);
    deviceIndex_ = (deviceIndex_ + 1) % kBufferCount;
    // All three buffers are full and unread and the device has none left.
    if (deviceIndex_ == readIndex_) overflow_ = true;
    if (waiting_) {
        waiting_ = false;
        eventSignalled_ = true;
        bufferEvent_.notify_one();
    }
}

int CSoundCapture::ReadCapture(double* samples, int frames)
{
    if (!open_) {
        error_ = kNotOpen;
        return -1;
    }
    if (frames <= 0 || !samples) {
        error_ = kInvalidParameter;
        return -1;
    }

    // A request may end inside a buffer; the next one goes on from there, into the
    // following buffer if need be.
    int64_t bytesLeft = static_cast<int64_t>(frames) * frameBytes_;
    double* out = samples;
    while (bytesLeft > 0) {
        const int code = WaitForFilledBuffer();
        if (code != 0) {
            CloseCapture();
            error_ = code;
            return -1;
        }
        const int take = static_cast<int>(std::min<int64_t>(bytesLeft, bufferBytes_ - readPosition_));
        const int converted = take / (format_.bitsPerSample / 8);
        PcmToDoubles(bufferData_[readIndex_].data() + readPosition_, format_.bitsPerSample, converted, out);
        out += converted;
        readPosition_ += take;
        bytesLeft -= take;
        if (readPosition_ == bufferBytes_) HandBackBuffer();
    }

    framesDelivered_ += frames;
    if (frameLimit_ > 0 && framesDelivered_ >= frameLimit_) {
        CloseCapture();
        return 0;
    }
    return frames;
}

int CSoundCapture::WaitForFilledBuffer()
{
    std::unique_lock<std::mutex> lock(lock_);
    if (overflow_) return kOverflow;
    if (readIndex_ != deviceIndex_) return 0;
    waiting_ = true;
    const bool signalled = bufferEvent_.wait_for(lock, readTimeout_, [this] { return eventSignalled_; });
    eventSignalled_ = false;
    waiting_ = false;
    return signalled ? 0 : kTimedOut;
}

void CSoundCapture::HandBackBuffer()
{
    readPosition_ = 0;
    AudioBuffer* done = &buffers_[readIndex_];
    // The read index moves on before the buffer goes back: a completion in between
    // would otherwise find the indices equal and report an overflow that is none.
    {
        std::lock_guard<std::mutex> lock(lock_);
        readIndex_ = (readIndex_ + 1) % kBufferCount;
    }
    // A buffer the device refuses shows up later as an overflow or a time-out.
    input_->Queue(done);
}

void CSoundCapture::CloseCapture()
{
    open_ = false;
    if (deviceOpen_) {
        // Reset brings every buffer back and ends the completions, so the buffers
        // can go at once.
        input_->Reset();
        input_->Close();
        deviceOpen_ = false;
    }
    for (int i = 0; i < kBufferCount; ++i) {
        std::vector<uint8_t>().swap(bufferData_[i]);
        buffers_[i] = AudioBuffer{};
    }
    std::lock_guard<std::mutex> lock(lock_);
    waiting_ = false;
    eventSignalled_ = false;
}
