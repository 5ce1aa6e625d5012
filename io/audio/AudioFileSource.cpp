/*
 * Reads one channel of a recording through CSoundFile and feeds it, scaled to the 16-bit range,
 * into CResampledSource's blocks. Open runs the same CheckFigures as ProbeAudioFile, seeks to the
 * start offset, works out the length at the output rate and sizes a chunk buffer. TakeInput then
 * pulls one chunk per call until the file ends. Open calls Close first, so a source can be
 * reopened.
 */
#include "AudioFileSource.h"

#include <algorithm>
#include <new>

namespace {

constexpr double kFullScale = 32768.0; // libsndfile's -1 to 1 on the 16-bit scale

// The checks run in the order rate, channel, frames, and the first failure wins. Only the first
// two write a reason; for example, channel 2 of a stereo file gives "it has 2 channels".
int CheckFigures(const AudioFileInfo& info, int channel, std::string* reason)
{
    if (info.sampleRate < kMinSourceRate || info.sampleRate > kMaxSourceRate) {
        *reason = std::to_string(info.sampleRate) + " samples/s";
        return kSourceRateOutOfRange;
    }
    if (channel < 0 || channel >= info.channels) {
        *reason = "it has " + std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels");
        return kSourceNoSuchChannel;
    }
    if (info.frames <= 0) return kSourceEmpty;
    return 0;
}

} // namespace

int ProbeAudioFile(const std::string& path, int channel, AudioFileInfo* info, std::string* reason)
{
    reason->clear();
    CSoundFile file;
    if (!file.Open(path)) {
        *reason = file.Reason();
        return kSourceCannotRead;
    }
    *info = file.Info();
    return CheckFigures(*info, channel, reason);
}

CAudioFileSource::CAudioFileSource(std::string path, int channel, int startOffsetS)
    : path_(std::move(path)),
      channel_(channel),
      startOffsetS_(startOffsetS)
{
}

int CAudioFileSource::Open(int framesPerBlock)
{
    Close();
    ClearFailure();
    if (!file_.Open(path_)) return Fail(kSourceCannotRead, file_.Reason());
    const AudioFileInfo& info = file_.Info();
    std::string reason;
    if (const int code = CheckFigures(info, channel_, &reason)) {
        Close();
        return Fail(code, reason);
    }

    // A negative offset counts as 0. For example, 10 s at 44100 samples/s starts at frame 441000.
    int64_t start = static_cast<int64_t>(std::max(startOffsetS_, 0)) * info.sampleRate;
    if (start >= info.frames) start = 0;
    if (start > 0 && !file_.Seek(start)) {
        const std::string why = file_.Reason();
        Close();
        return Fail(kSourceReadError, why);
    }
    const int64_t frames = info.frames - start;
    // in whole seconds first: a header may claim nearly 2^63 frames
    const int64_t seconds = frames / info.sampleRate;
    const int64_t rest = frames % info.sampleRate;
    // Rounds up to whole output frames. For example, 100000 frames at 44100 gives 2 s and a rest
    // of 11800, so 16000 + ceil(11800 × 8000 / 44100) = 16000 + 2141 = 18141.
    lengthFrames_ = seconds * CReceiverBlocks::kOutputRate +
                    (rest * CReceiverBlocks::kOutputRate + info.sampleRate - 1) / info.sampleRate;

    try {
        frames_.assign(CReceiverBlocks::kInputChunk * static_cast<size_t>(info.channels), 0.0);
    } catch (const std::bad_alloc&) {
        Close();
        return Fail(kSourceOutOfMemory, std::string());
    }
    const int code = OpenBlocks(info.sampleRate, framesPerBlock);
    if (code != 0) Close();
    return code;
}

CResampledSource::Input CAudioFileSource::TakeInput()
{
    const int channels = file_.Info().channels;
    // Reads no more than the blocks can take or one chunk, so frames_, sized for one chunk, always
    // has room.
    const int64_t room = static_cast<int64_t>(std::min(blocks_.InputRoom(), CReceiverBlocks::kInputChunk));
    const int64_t got = file_.Read(frames_.data(), room);
    if (got < 0) {
        Fail(kSourceReadError, file_.Reason());
        return Input::kFailed;
    }
    if (got == 0) return Input::kEnd;
    double* in = blocks_.InputSpace();
    // Starts at the wanted channel and steps by the channel count. For stereo channel 1, the
    // indices are 1, 3, 5, and so on.
    const double* frame = frames_.data() + channel_;
    for (int64_t i = 0; i < got; ++i, frame += channels) in[i] = *frame * kFullScale;
    blocks_.Added(static_cast<size_t>(got));
    return Input::kTaken;
}

void CAudioFileSource::Close()
{
    file_.Close();
    CloseBlocks();
    // Swapping with an empty vector frees the memory, where clear would keep it.
    std::vector<double>().swap(frames_);
}
