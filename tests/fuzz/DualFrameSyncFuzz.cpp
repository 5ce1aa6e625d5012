// Two streams of bit decisions about the same chips through the coherent detector's
// pair of frame synchronisers: each input byte is four steps, two bits a step (most
// significant first), the first for the first path. Every block announced carries the
// verdict of its own CRC and is the 514 bytes its path's channel took in after a sync
// word; copies of a block from both paths are announced once; the block state is the
// larger path state.
#include "DualFrameSynchronizer.h"
#include "FrameSyncChecks.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>

using fuzzsupport::ChannelBits;

namespace {

constexpr size_t kMaxInputBytes = 4096;
// The steps within which both paths' copies of one block complete.
constexpr long kSameBlockSteps = 2;

struct Run {
    CDualFrameSynchronizer frames;
    ChannelBits bits[2]; // per path
    long step = 0;
    long lastAnnouncement = -1000;
};

void CheckAnnouncedBlock(Run& run, bool good)
{
    uint8_t block[CFrameSynchronizer::kBlockBytes];
    fuzzsupport::CheckVerdict(block, run.frames.GetDataBlock(block), good);
    FUZZ_CHECK(good || run.frames.HasBadBlock(), "a bad block without the bad-block flag");
    FUZZ_CHECK(run.step - run.lastAnnouncement > kSameBlockSteps, "announcements at steps %ld and %ld",
               run.lastAnnouncement, run.step);
    run.lastAnnouncement = run.step;

    const int path = run.frames.AnnouncedPath();
    const int channel = run.frames.Path(path).LastBlockChannel();
    // A bad block waits for a good copy from the other path: its channel has taken
    // one more decision since it completed.
    fuzzsupport::CheckBlockAfterSyncWord(run.bits[path].Of(channel), block, good ? 8 : 9);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    Run run;
    run.frames.Start();
    run.frames.SetBlockListener([&run](bool good) { CheckAnnouncedBlock(run, good); });

    for (size_t i = 0; i < size; ++i) {
        for (int b = 6; b >= 0; b -= 2) {
            const int first = (data[i] >> (b + 1)) & 1;
            const int second = (data[i] >> b) & 1;
            run.bits[0].Add(first);
            run.bits[1].Add(second);
            ++run.step;
            const int state = run.frames.Step(first, second);
            int largest = 0;
            for (int path = 0; path < 2; ++path) {
                for (int channel = 0; channel < 2; ++channel) {
                    largest = std::max(largest, run.frames.Path(path).ChannelStateOf(channel));
                }
            }
            FUZZ_CHECK(state == largest, "block state %d, the paths' largest channel state %d", state, largest);
        }
    }
    return 0;
}
