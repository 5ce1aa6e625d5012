// Any stream of bit decisions (the input's bits, most significant first) through the
// frame synchroniser, which hands alternate decisions to its two channels. Every block
// it announces carries the verdict of its own CRC, is the 514 bytes its channel took
// in right after a sync word, and the block state is the larger channel state.
#include "FrameSyncChecks.h"
#include "FrameSynchronizer.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>

using fuzzsupport::ChannelBits;

namespace {

constexpr size_t kMaxInputBytes = 4096;

void CheckAnnouncedBlock(const CFrameSynchronizer& frames, const ChannelBits& bits, bool good)
{
    uint8_t block[CFrameSynchronizer::kBlockBytes];
    fuzzsupport::CheckVerdict(block, frames.GetDataBlock(block), good);
    FUZZ_CHECK(good || frames.HasBadBlock(), "a bad block without the bad-block flag");
    const int channel = frames.LastBlockChannel();
    FUZZ_CHECK(channel == bits.LastChannel(), "a block of channel %d announced at a decision of channel %d", channel,
               bits.LastChannel());
    fuzzsupport::CheckBlockAfterSyncWord(bits.Of(channel), block, 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    CFrameSynchronizer frames;
    frames.Start();
    ChannelBits bits;
    frames.SetBlockListener([&](bool good) { CheckAnnouncedBlock(frames, bits, good); });

    for (size_t i = 0; i < size; ++i) {
        for (int b = 7; b >= 0; --b) {
            const int bit = (data[i] >> b) & 1;
            bits.Add(bit);
            const int state = frames.Step(bit);
            FUZZ_CHECK(state == std::max(frames.ChannelStateOf(0), frames.ChannelStateOf(1)) && state >= 0 &&
                           state <= CFrameSynchronizer::kReadingBlock,
                       "block state %d with channel states %d and %d", state, frames.ChannelStateOf(0),
                       frames.ChannelStateOf(1));
        }
    }
    return 0;
}
