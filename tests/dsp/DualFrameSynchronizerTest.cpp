// Two frame synchronisers fed with two decision streams about the same chips: each
// block is announced once, good when either stream carried it intact.
#include "DualFrameSynchronizer.h"
#include "SampleBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bits = std::vector<int>;

// Most significant bit first: 0x50 gives 0,1,0,1,0,0,0,0.
void AppendByte(Bits& bits, uint8_t byte)
{
    for (int i = 7; i >= 0; --i) bits.push_back((byte >> i) & 1);
}

// The same seed always gives the same 512 bytes, so every case and run checks the same block.
TelemetryBlock RandomBlock(unsigned seed)
{
    std::mt19937 random(seed);
    uint8_t data[512];
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return CompleteBlock(data);
}

enum class Stream { kIntact, kOneBitFlipped, kAbsent };

// One channel's bits: preamble, sync word, the block (one bit flipped, or all
// zeros when absent) and a byte after it, when the block is checked.
Bits ChannelBits(const TelemetryBlock& block, Stream stream)
{
    Bits bits;
    for (int i = 0; i < 8; ++i) AppendByte(bits, 0x50);
    for (uint8_t b : {0x39, 0x15, 0xED, 0x30}) AppendByte(bits, b);
    for (uint8_t b : block) AppendByte(bits, b);
    AppendByte(bits, 0);
    // The preamble and sync word take 96 bits, so bit 1000 is bit 904 of the block, in its byte
    // 113, and the flip spoils the block's CRC.
    if (stream == Stream::kOneBitFlipped) bits[1000] ^= 1;
    // An absent stream keeps the full length, so both decision streams stay the same size and line
    // up step for step.
    if (stream == Stream::kAbsent) bits.assign(bits.size(), 0);
    return bits;
}

// The decisions as the synchroniser takes them, one per step: the channel's bits
// at every second step, zeros between; channel 1 runs a step behind channel 0.
Bits Decisions(const Bits& channelBits, int channel)
{
    // Channel bit i lands at step 2i + channel: bit 3 of channel 1 goes to step 7, and every other
    // step stays zero.
    Bits out(2 * channelBits.size() + 2, 0);
    for (size_t i = 0; i < channelBits.size(); ++i) out[2 * i + static_cast<size_t>(channel)] = channelBits[i];
    return out;
}

// Each announcement is recorded with the step being fed when the listener ran.
struct Announcement {
    bool good;
    size_t step;
};

} // namespace

TEST(DualFrameSynchronizer, AnnouncesEachBlockOnceAndGoodWhenEitherStreamCarriedIt)
{
    struct Case {
        const char* name;
        Stream first;
        int firstChannel;
        Stream second;
        int secondChannel;
        bool good;
        int path;
    } cases[] = {
        {"both intact", Stream::kIntact, 0, Stream::kIntact, 0, true, 0},
        {"first spoilt", Stream::kOneBitFlipped, 0, Stream::kIntact, 0, true, 1},
        {"second spoilt", Stream::kIntact, 0, Stream::kOneBitFlipped, 0, true, 0},
        {"both spoilt", Stream::kOneBitFlipped, 0, Stream::kOneBitFlipped, 0, false, 0},
        {"only the second", Stream::kAbsent, 0, Stream::kIntact, 0, true, 1},
        {"only the first", Stream::kIntact, 0, Stream::kAbsent, 0, true, 0},
        {"second a step later", Stream::kIntact, 0, Stream::kIntact, 1, true, 0},
        {"spoilt first, good second a step later", Stream::kOneBitFlipped, 0, Stream::kIntact, 1, true, 1},
        {"spoilt second a step later", Stream::kIntact, 0, Stream::kOneBitFlipped, 1, true, 0},
    };
    const TelemetryBlock block = RandomBlock(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDualFrameSynchronizer sync;
        std::vector<Announcement> announced;
        size_t step = 0;
        // step is captured by reference, so the listener sees the loop's current step; the loop at
        // 506 assigns that same variable.
        sync.SetBlockListener([&](bool good) { announced.push_back({good, step}); });
        sync.Start();

        const Bits first = Decisions(ChannelBits(block, c.first), c.firstChannel);
        const Bits second = Decisions(ChannelBits(block, c.second), c.secondChannel);
        // The largest state across all steps shows that block reading (state 2) was reached at
        // least once.
        int largestState = 0;
        for (step = 0; step < first.size(); ++step) {
            largestState = std::max(largestState, sync.Step(first[step], second[step]));
        }

        // Exactly one announcement even when both streams carry the block, so the two
        // synchronisers' results are merged into one.
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].good, c.good);
        // The second path is reported only where the first stream's block was spoilt or absent and
        // the second intact; otherwise path 0, also when both are spoilt.
        EXPECT_EQ(sync.AnnouncedPath(), c.path);
        EXPECT_EQ(sync.HasBadBlock(), !c.good);
        EXPECT_EQ(largestState, 2);
        TelemetryBlock copy{};
        // A good block is returned as 1 with its bytes copied; a bad one as 0, and its bytes are
        // not compared.
        EXPECT_EQ(sync.GetDataBlock(copy.data()), c.good ? 1 : 0);
        if (c.good) {
            EXPECT_EQ(copy, block);
        }
    }
}

TEST(DualFrameSynchronizer, SearchesUntilEitherStreamSeesThePreambleAndHuntsAgainOnReset)
{
    CDualFrameSynchronizer sync;
    sync.Start();
    EXPECT_TRUE(sync.IsSearching());
    // Five 0x50 preamble bytes, placed on channel 0 and fed only to the second stream.
    const Bits preamble = Decisions(Bits{0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
                                         0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
                                    0);
    int state = 0;
    // The first stream gets only zeros, so only the second can leave hunting.
    for (int bit : preamble) state = sync.Step(0, bit);
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(sync.IsSearching());
    // The whole synchroniser stops searching as soon as either path does, while the first path
    // itself is still searching.
    EXPECT_TRUE(sync.Path(0).IsSearching()) << "the first stream saw nothing";

    // Returns every channel to hunting, so the next step of zeros reports state 0.
    sync.ResetChannelStates();
    EXPECT_EQ(sync.Path(1).ChannelStateOf(0) + sync.Path(1).ChannelStateOf(1), 0);
    EXPECT_EQ(sync.Step(0, 0), 0);
}
