// Any stream of bit decisions (the input's bits, most significant first) through the
// frame synchroniser, which hands alternate decisions to its two channels. Every block
// it announces carries the verdict of its own CRC, is the 514 bytes its channel took
// in right after a sync word, and the block state is the larger channel state.
#include "Crc16.h"
#include "FrameSynchronizer.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxInputBytes = 4096;
constexpr int kBlockBytes = CFrameSynchronizer::kBlockBytes;

uint32_t WordAt(const std::vector<uint8_t>& bits, size_t at, int count)
{
    uint32_t word = 0;
    for (int i = 0; i < count; ++i) word = (word << 1) | bits[at + static_cast<size_t>(i)];
    return word;
}

// At an announcement the channel's last bits are the sync word, the block and the one
// byte whose boundary completed it.
void CheckAnnouncedBlock(const CFrameSynchronizer& frames, const std::vector<uint8_t> (&channelBits)[2],
                         size_t decision, bool good)
{
    uint8_t block[kBlockBytes];
    FUZZ_CHECK(frames.GetDataBlock(block) == (good ? 1 : 0), "the handed-out verdict differs from the announced one");
    FUZZ_CHECK((Crc16(block, kBlockBytes) == 0) == good, "a block announced %s has a %s CRC", good ? "good" : "bad",
               good ? "bad" : "good");
    FUZZ_CHECK(good || frames.HasBadBlock(), "a bad block without the bad-block flag");

    const int channel = frames.LastBlockChannel();
    FUZZ_CHECK(channel == static_cast<int>(decision % 2), "block of channel %d announced at decision %zu", channel,
               decision);
    const std::vector<uint8_t>& bits = channelBits[channel];
    const size_t needed = 32 + kBlockBytes * 8 + 8;
    FUZZ_CHECK(bits.size() >= needed, "a block after %zu bits of its channel", bits.size());
    size_t at = bits.size() - needed;
    FUZZ_CHECK(WordAt(bits, at, 32) == CFrameSynchronizer::kSyncWord, "no sync word before the block");
    at += 32;
    for (int i = 0; i < kBlockBytes; ++i, at += 8) {
        FUZZ_CHECK(WordAt(bits, at, 8) == block[i], "block byte %d is %02X, the channel took %02X", i, block[i],
                   WordAt(bits, at, 8));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    CFrameSynchronizer frames;
    frames.Start();
    std::vector<uint8_t> channelBits[2];
    size_t decision = 0;
    frames.SetBlockListener([&](bool good) { CheckAnnouncedBlock(frames, channelBits, decision, good); });

    for (size_t i = 0; i < size; ++i) {
        for (int b = 7; b >= 0; --b, ++decision) {
            const int bit = (data[i] >> b) & 1;
            channelBits[decision % 2].push_back(static_cast<uint8_t>(bit));
            const int state = frames.Step(bit);
            FUZZ_CHECK(state == std::max(frames.ChannelStateOf(0), frames.ChannelStateOf(1)) && state >= 0 &&
                           state <= CFrameSynchronizer::kReadingBlock,
                       "block state %d with channel states %d and %d", state, frames.ChannelStateOf(0),
                       frames.ChannelStateOf(1));
        }
    }
    return 0;
}
