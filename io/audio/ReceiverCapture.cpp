/*
 * Opens the sound card at the receiver's format. When the device refuses that format, it reopens
 * at the device's own format, reads chunks of device frames, keeps their first channel and
 * resamples it through CReceiverBlocks into blocks of the asked size. error_ holds this wrapper's
 * own failure; otherwise LastError falls through to the capture's. While converting, the frame
 * limit is counted here, since the second open passes none.
 */
#include "ReceiverCapture.h"

#include "BlockSource.h"
#include "PortAudioErrors.h"

#include <algorithm>
#include <new>

namespace {

} // namespace

CReceiverCapture::CReceiverCapture(std::unique_ptr<AudioInput> input, std::chrono::milliseconds readTimeout)
    : capture_(std::move(input), readTimeout)
{
}

int CReceiverCapture::OpenCapture(const WaveFormat& format, int framesPerBuffer, int frameLimit, int device)
{
    CloseCapture();
    error_ = 0;
    deviceFormat_ = format;
    const int code = capture_.OpenCapture(format, framesPerBuffer, frameLimit, device);
    // Only a format refusal, for a real buffer size at the receiver's own rate, leads to the
    // fallback; any other result, success included, is returned unchanged.
    if (code != kAudioBadFormat || framesPerBuffer <= 0 || !format.IsReceiverRate()) return code;

    frameLimit_ = frameLimit;
    framesDelivered_ = 0;
    const int fallback = OpenAtDeviceFormat(framesPerBuffer, device);
    // A device without a format of its own keeps the refusal it gave.
    error_ = fallback < 0 ? code : fallback;
    return error_;
}

// 0 when converting, a code of the second open, or -1 when the device names no
// format of its own that could be converted.
int CReceiverCapture::OpenAtDeviceFormat(int framesPerBuffer, int device)
{
    WaveFormat own;
    if (capture_.DeviceDefaultFormat(device, &own) != 0 || own.channels == 0 ||
        own.samplesPerSecond < static_cast<uint32_t>(kMinSourceRate) ||
        own.samplesPerSecond > static_cast<uint32_t>(kMaxSourceRate) || own.IsReceiverRate()) {
        return -1;
    }
    // buffers of the same time as the receiver's
    const int64_t deviceFrames =
        (static_cast<int64_t>(framesPerBuffer) * own.samplesPerSecond + CReceiverBlocks::kOutputRate - 1) /
        CReceiverBlocks::kOutputRate;
    // The chunk is capped at kInputChunk so that one chunk always fits the input space that
    // NextBlock leaves empty after it returns false.
    chunkFrames_ = static_cast<int>(std::min<int64_t>(deviceFrames, CReceiverBlocks::kInputChunk));
    try {
        frames_.assign(static_cast<size_t>(chunkFrames_) * own.channels, 0.0);
    } catch (const std::bad_alloc&) {
        return CSoundCapture::kOutOfMemory;
    }
    if (!blocks_.Open(own.samplesPerSecond, framesPerBuffer)) return -1;
    const int code = capture_.OpenCapture(own, static_cast<int>(deviceFrames), 0, device);
    if (code != 0) {
        // CloseCapture also closes blocks_ and frees frames_, so a failed second open leaves
        // nothing converting.
        CloseCapture();
        return code;
    }
    deviceFormat_ = own;
    framesPerBuffer_ = framesPerBuffer;
    converting_ = true;
    return 0;
}

int CReceiverCapture::ReadCapture(double* samples, int frames)
{
    if (!converting_) return capture_.ReadCapture(samples, frames);
    if (frames != framesPerBuffer_) {
        error_ = kAudioInvalidParameter;
        return -1;
    }
    error_ = 0;
    const int channels = deviceFormat_.channels;
    // Each device chunk adds input until a whole block comes out; a false NextBlock has taken all
    // the input, so the room is whole again.
    while (!blocks_.NextBlock(samples)) {
        const int got = capture_.ReadCapture(frames_.data(), chunkFrames_);
        // The second open has no frame limit, so a short count is the capture's -1; its code shows
        // through LastError because error_ was cleared.
        if (got != chunkFrames_) {
            CloseCapture();
            return got;
        }
        double* in = blocks_.InputSpace();
        // frames_ is interleaved, so the first channel sits at every channels-th sample.
        for (int i = 0; i < got; ++i) in[i] = frames_[static_cast<size_t>(i) * channels];
        blocks_.Added(static_cast<size_t>(got));
    }
    framesDelivered_ += frames;
    if (frameLimit_ > 0 && framesDelivered_ >= frameLimit_) {
        CloseCapture();
        return 0;
    }
    return frames;
}

void CReceiverCapture::CloseCapture()
{
    capture_.CloseCapture();
    blocks_.Close();
    std::vector<double>().swap(frames_);
    converting_ = false;
}
