// A recording of any content through the any-format reader, as the receiver takes one.
// The probe refuses it with one of the sources' codes or measures it, and opening
// agrees; a channel the recording lacks is refused; the blocks that come are on the
// 16-bit scale and no more than the measured length needs (fewer when the file ends
// before the length its header claims: it plays what it holds); a start offset beyond
// the end reads from the beginning.
#include "AudioFileSource.h"
#include "FuzzSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using fuzzsupport::ScratchPath;

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
constexpr int kFramesPerBlock = 2048;
// Full scale, with room for the resampler's ringing on a full-scale signal.
constexpr double kMaxSample = 2 * 32768.0;
// What the resampler may hold back or add around the measured length.
constexpr long long kLengthSlack = 64;

void CheckBlocks(CAudioFileSource& source)
{
    std::vector<double> block(kFramesPerBlock);
    long long frames = 0;
    for (;;) {
        const int n = source.ReadBlock(block.data());
        if (n == 0) break;
        if (n < 0) {
            FUZZ_CHECK(n == -1 && source.LastError() == kSourceReadError, "ReadBlock gave %d, error %d", n,
                       source.LastError());
            return;
        }
        FUZZ_CHECK(n == kFramesPerBlock, "a block of %d frames", n);
        for (const double v : block) FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= kMaxSample, "sample %g", v);
        frames += n;
    }
    // A recording cut short (a FLAC whose header counts frames it no longer holds) ends
    // early; none gives more than its length.
    const long long length = source.LengthFrames();
    FUZZ_CHECK(frames - kFramesPerBlock < length + kLengthSlack, "%lld frames in blocks for a length of %lld", frames,
               length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    const std::string path = ScratchPath("recording");
    fuzzsupport::WriteFile(path, data, size);

    for (const int channel : {0, 1}) {
        AudioFileInfo info;
        std::string reason;
        const int probe = ProbeAudioFile(path, channel, &info, &reason);
        FUZZ_CHECK(probe == 0 || (probe >= kSourceCannotRead && probe <= kSourceOutOfMemory), "probe gave %d", probe);
        if (probe == kSourceCannotRead || probe == kSourceRateOutOfRange) {
            FUZZ_CHECK(!reason.empty(), "code %d without a reason", probe);
        } else if (channel >= info.channels) {
            FUZZ_CHECK(probe == kSourceNoSuchChannel, "channel %d of %d gave %d", channel, info.channels, probe);
        }
        if (probe == 0) {
            FUZZ_CHECK(info.frames > 0 && info.sampleRate >= kMinSourceRate && info.sampleRate <= kMaxSourceRate,
                       "accepted: %lld frames at %d samples/s", static_cast<long long>(info.frames), info.sampleRate);
        }

        CAudioFileSource source(path, channel, 0);
        const int open = source.Open(kFramesPerBlock);
        FUZZ_CHECK(open == probe, "the probe gave %d, opening %d", probe, open);
        if (open != 0) continue;
        const long long length = source.LengthFrames();
        CheckBlocks(source);

        // a start offset beyond the end, by the length the header claims, reads from the
        // beginning (an offset inside a claimed length the file lacks may fail to seek)
        const long long beyondS = length / CReceiverBlocks::kOutputRate + 1;
        if (beyondS > std::numeric_limits<int>::max()) continue;
        CAudioFileSource beyond(path, channel, static_cast<int>(beyondS));
        FUZZ_CHECK(beyond.Open(kFramesPerBlock) == 0 && beyond.LengthFrames() == length,
                   "from beyond the end: %lld frames, from the start %lld", beyond.LengthFrames(), length);
    }
    return 0;
}
