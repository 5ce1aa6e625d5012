/*
 * Feeds interleaved 16-bit PCM from a descriptor into the resampled source. Open checks the format
 * and sizes a byte buffer for one input chunk of frames. TakeInput waits briefly for data, reads
 * what fits, extracts the chosen channel of each whole frame and keeps a trailing partial frame
 * for the next read. Each arrival is stamped so that NoAudio can report silence.
 */
#include "StreamAudioSource.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace {

// Longest poll wait per TakeInput, so a quiet descriptor yields kWaiting every 100 ms instead of
// blocking.
constexpr int kWaitSliceMs = 100;

} // namespace

CStreamAudioSource::CStreamAudioSource(int fd, std::string name, RawAudioFormat format, Clock clock)
    : fd_(fd),
      name_(std::move(name)),
      format_(format),
      arrivals_(std::move(clock))
{
}

int CStreamAudioSource::Open(int framesPerBlock)
{
    // Closing first drops bytes and blocks left from an earlier run.
    Close();
    ClearFailure();
    std::string reason;
    if (const int code = CheckRawAudioFormat(format_, &reason)) return Fail(code, reason);
    if (fd_ < 0) return Fail(kSourceCannotRead, std::strerror(EBADF));
    try {
        bytes_.assign(CReceiverBlocks::kInputChunk * static_cast<size_t>(format_.FrameBytes()), 0);
    } catch (const std::bad_alloc&) {
        return Fail(kSourceOutOfMemory, std::string());
    }
    if (const int code = OpenBlocks(format_.sampleRate, framesPerBlock)) {
        Close();
        return code;
    }
    pendingBytes_ = 0;
    arrivals_.Arrived(); // the silent time counts from the start
    return 0;
}

CResampledSource::Input CStreamAudioSource::TakeInput()
{
    pollfd wanted{fd_, POLLIN, 0};
    const int ready = poll(&wanted, 1, kWaitSliceMs);
    // A poll timeout or an interrupting signal is not an error; the caller simply asks again.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return Input::kWaiting;
    if (ready < 0) {
        Fail(kSourceReadError, std::strerror(errno));
        return Input::kFailed;
    }
    const size_t frameBytes = static_cast<size_t>(format_.FrameBytes());
    const size_t room = blocks_.InputRoom() * frameBytes;
    // The read is capped at the frames the blocks can still take, less the pending partial frame:
    // room for 100 stereo frames (400 bytes) with 3 bytes pending reads at most 397.
    const ssize_t got = read(fd_, bytes_.data() + pendingBytes_, room - pendingBytes_);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) return Input::kWaiting;
        Fail(kSourceReadError, std::strerror(errno));
        return Input::kFailed;
    }
    if (got == 0) return Input::kEnd; // a cut-off frame at the end is left out
    const size_t bytes = pendingBytes_ + static_cast<size_t>(got);
    const size_t frames = bytes / frameBytes;
    TakeChannelOfPcm16(bytes_.data(), frames, format_.channels, format_.channel, blocks_.InputSpace());
    blocks_.Added(frames);
    pendingBytes_ = bytes - frames * frameBytes;
    // Leftover bytes of a cut frame move to the front: 10 bytes of 4-byte frames give 2 frames and
    // keep 2 bytes.
    std::memmove(bytes_.data(), bytes_.data() + frames * frameBytes, pendingBytes_);
    arrivals_.Arrived();
    return Input::kTaken;
}

void CStreamAudioSource::Close()
{
    CloseBlocks();
    // Swapping with an empty vector releases the memory, not just the contents.
    std::vector<uint8_t>().swap(bytes_);
    pendingBytes_ = 0;
}
