// The frame step fed with bit decisions directly: preamble, sync word, block
// assembly, the two interleaved channels and the CRC verdict.
#include "FrameSynchronizer.h"
#include "SampleBlocks.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace testsupport;

namespace {

using Bits = std::vector<int>;

// Most significant bit first, as the synchroniser reads bytes.
void AppendByte(Bits& bits, uint8_t byte)
{
    for (int i = 7; i >= 0; --i) bits.push_back((byte >> i) & 1);
}

void AppendBytes(Bits& bits, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) AppendByte(bits, bytes[i]);
}

// count whole bytes of zero bits, 8 per byte.
void AppendZeroBytes(Bits& bits, int count) { bits.insert(bits.end(), static_cast<size_t>(count) * 8, 0); }

// Eight 0x50 preamble bytes then the four sync-word bytes: 96 bits in all, which is why block bits
// are found at offset 96 below.
void AppendPreambleAndSync(Bits& bits)
{
    for (int i = 0; i < 8; ++i) AppendByte(bits, 0x50);
    const uint8_t sync[] = {0x39, 0x15, 0xED, 0x30};
    AppendBytes(bits, sync, 4);
}

TelemetryBlock RandomBlock(unsigned seed)
{
    std::mt19937 random(seed);
    uint8_t data[512];
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return CompleteBlock(data);
}

// Preamble, sync word and the block, as one channel sends it.
Bits Frame(const TelemetryBlock& block)
{
    Bits bits;
    AppendPreambleAndSync(bits);
    AppendBytes(bits, block.data(), block.size());
    return bits;
}

// Two channels' streams as alternating decisions, channel 0 first.
Bits Interleave(const Bits& channel0, const Bits& channel1)
{
    // The shorter channel is padded with zeros, so the result is twice the longer channel's
    // length.
    Bits out;
    for (size_t i = 0; i < std::max(channel0.size(), channel1.size()); ++i) {
        out.push_back(i < channel0.size() ? channel0[i] : 0);
        out.push_back(i < channel1.size() ? channel1[i] : 0);
    }
    return out;
}

class FrameStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Announcements arrive at host as messages, read back with OfType(MV_MSG_BLOCK_READY).
        sync.SetBlockListener(BlockReadyPoster(host));
        sync.Start();
    }

    // Returns the block state after the last bit.
    int Feed(const Bits& bits)
    {
        int state = 0;
        // One decision per Step; channels alternate, so each channel bit costs two steps.
        for (int b : bits) state = sync.Step(b);
        return state;
    }
    // Bits for channel 0 only; channel 1 hears zeros.
    int FeedAligned(const Bits& bits) { return Feed(Interleave(bits, Bits(bits.size(), 0))); }

    MessageQueueWindow host;
    CFrameSynchronizer sync;
};

} // namespace

TEST(BlockCrc, IsCcittFalseAndEndsAtZeroOverACompleteBlock)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x29B1 is the usual CRC-16/CCITT-FALSE check value over the nine ASCII digits.
    EXPECT_EQ(mvBlockCrc(check, sizeof check), 0x29B1);
    const TelemetryBlock block = RandomBlock(3);
    // A complete block carries its own CRC, so the CRC over all its bytes comes to zero.
    EXPECT_EQ(mvBlockCrc(block.data(), block.size()), 0);
}

TEST_F(FrameStep, ABlockIsAnnouncedOneByteAfterItsLastBitWithItsVerdict)
{
    struct Case {
        int flippedBit; // -1: none
        int verdict;
    } cases[] = {{-1, 1}, {100, 0}, {514 * 8 - 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flippedBit);
        // SetUp runs once per test, so each case clears the messages and restarts the synchroniser
        // itself.
        host.Clear();
        sync.Start();
        const TelemetryBlock sent = RandomBlock(7);
        TelemetryBlock expected = sent;
        Bits bits = Frame(sent);
        if (c.flippedBit >= 0) {
            bits[96 + c.flippedBit] ^= 1; // after the 12 bytes of preamble and sync
            // Worked: bit 100 is byte 12, mask 0x80 >> 4 = 0x08; bit 4111 is byte 513, mask 0x01,
            // the block's very last bit.
            expected[c.flippedBit / 8] ^= static_cast<uint8_t>(0x80 >> (c.flippedBit % 8));
        }
        // State 2 after the last block bit: the block is still being read.
        EXPECT_EQ(FeedAligned(bits), 2);
        // Seven more bits stop short of the next byte boundary, so nothing is announced yet; the
        // eighth bit completes it.
        FeedAligned(Bits(7, 0));
        EXPECT_TRUE(host.OfType(MV_MSG_BLOCK_READY).empty()) << "not before the byte boundary after the block";
        EXPECT_EQ(FeedAligned(Bits(1, 0)), 1) << "the channel waits for the next sync word";

        const auto ready = host.OfType(MV_MSG_BLOCK_READY);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].wParam, c.verdict);
        EXPECT_EQ(ready[0].lParam, 0);
        TelemetryBlock got{};
        // The bytes are copied even for a bad block, flipped bit included, which is why got must
        // equal expected.
        EXPECT_EQ(sync.GetDataBlock(got.data()), c.verdict);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(sync.HasBadBlock(), c.verdict == 0);
        EXPECT_EQ(sync.LastBlockChannel(), 0);
    }
}

TEST_F(FrameStep, ASyncWordOffTheLastPreamblesByteBoundaryIsNotRecognised)
{
    Bits bits;
    for (int i = 0; i < 8; ++i) AppendByte(bits, 0x50);
    // Three zero bits shift the sync word off the byte boundary that follows the preamble.
    bits.insert(bits.end(), {0, 0, 0});
    const uint8_t syncWord[] = {0x39, 0x15, 0xED, 0x30};
    AppendBytes(bits, syncWord, 4);
    const TelemetryBlock block = RandomBlock(1);
    AppendBytes(bits, block.data(), block.size());
    for (int b : Interleave(bits, Bits(bits.size(), 0))) EXPECT_LT(sync.Step(b), 2);
    EXPECT_TRUE(host.OfType(MV_MSG_BLOCK_READY).empty());
}

TEST_F(FrameStep, WithoutASyncWordAChannelHuntsAgainAtThe400thByteBoundary)
{
    // Zeros never look like preamble, so the state stays 0 throughout.
    EXPECT_EQ(FeedAligned(Bits(5000, 0)), 0) << "zeros never leave hunting";
    EXPECT_TRUE(sync.IsSearching());

    Bits bits;
    for (int i = 0; i < 8; ++i) AppendByte(bits, 0x50);
    // The preamble alone takes a channel to state 1, waiting for the sync word.
    EXPECT_EQ(FeedAligned(bits), 1);
    EXPECT_FALSE(sync.IsSearching());
    Bits filler;
    // 399 zero bytes after the preamble keep it waiting; the next byte, its 400th boundary, sends
    // it back to hunting.
    AppendZeroBytes(filler, 399);
    EXPECT_EQ(FeedAligned(filler), 1);
    EXPECT_EQ(FeedAligned(Bits(8, 0)), 0);
}

TEST_F(FrameStep, ASyncWordEndingExactlyAtThe400thBoundaryStillStartsABlock)
{
    struct Case {
        int fillerBytes;
        int state;
    } cases[] = {{396, 2}, {397, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fillerBytes);
        sync.Start();
        Bits bits;
        for (int i = 0; i < 8; ++i) AppendByte(bits, 0x50);
        AppendZeroBytes(bits, c.fillerBytes);
        const uint8_t syncWord[] = {0x39, 0x15, 0xED, 0x30};
        AppendBytes(bits, syncWord, 4);
        EXPECT_EQ(FeedAligned(bits), c.state);
    }
}

TEST_F(FrameStep, PatternsOnEverySecondDecisionAreFoundByOneChannelOnly)
{
    std::mt19937 random(11);
    const TelemetryBlock sent = RandomBlock(5);
    Bits frame = Frame(sent);
    // Eight trailing zeros supply the byte boundary after the block at which it is announced.
    frame.insert(frame.end(), 8, 0);
    Bits noise(frame.size());
    for (int& b : noise) b = static_cast<int>(random() & 1);

    // Noise on channel 0 and the frame on channel 1, so the pattern sits on every second decision.
    Feed(Interleave(noise, frame));

    const auto ready = host.OfType(MV_MSG_BLOCK_READY);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].wParam, 1);
    EXPECT_EQ(sync.LastBlockChannel(), 1);
    TelemetryBlock got{};
    EXPECT_EQ(sync.GetDataBlock(got.data()), 1);
    EXPECT_EQ(got, sent);
}

TEST_F(FrameStep, ABadBlockStaysUnreportedWhileTheOtherChannelReads)
{
    TelemetryBlock bad = RandomBlock(2);
    // One flipped bit spoils channel 0's block CRC.
    bad[40] ^= 0x10;
    const TelemetryBlock good = RandomBlock(4);
    Bits channel0 = Frame(bad);
    Bits channel1;
    // Channel 1's frame starts 64 bytes late, so channel 1 is still reading when channel 0's bad
    // block ends at byte 526.
    AppendZeroBytes(channel1, 64);
    const Bits goodFrame = Frame(good);
    channel1.insert(channel1.end(), goodFrame.begin(), goodFrame.end());
    channel1.insert(channel1.end(), 8, 0);

    Feed(Interleave(channel0, channel1));

    const auto ready = host.OfType(MV_MSG_BLOCK_READY);
    ASSERT_EQ(ready.size(), 1u) << "only the good block is announced";
    EXPECT_EQ(ready[0].wParam, 1);
    EXPECT_FALSE(sync.HasBadBlock());
    TelemetryBlock got{};
    EXPECT_EQ(sync.GetDataBlock(got.data()), 1);
    EXPECT_EQ(got, good);
}

TEST_F(FrameStep, AfterAGoodBlockBothChannelsHuntAgainWithin400Bytes)
{
    // Channel 1 has read more than 400 bytes of a block of its own when channel 0's
    // good block sends it back to waiting for a sync word.
    Bits channel0 = Frame(RandomBlock(8));
    Bits channel1;
    // Channel 1's sync word ends at byte 112, so by channel 0's block end at byte 526 it has read
    // 414 block bytes.
    AppendZeroBytes(channel1, 100);
    const Bits other = Frame(RandomBlock(9));
    channel1.insert(channel1.end(), other.begin(), other.end());
    // Both channels end 8 zero bits after channel 0's block, enough for its announcement at the
    // next byte boundary.
    channel1.resize(channel0.size() + 8, 0);
    channel0.resize(channel0.size() + 8, 0);

    // State 1 after the good block: the channels wait for a sync word again.
    EXPECT_EQ(Feed(Interleave(channel0, channel1)), 1);
    ASSERT_EQ(host.OfType(MV_MSG_BLOCK_READY).size(), 1u);
    Bits zeros;
    // Within these 401 zero bytes both channels fall back to hunting, and no second block is
    // announced.
    AppendZeroBytes(zeros, 401);
    EXPECT_EQ(Feed(Interleave(zeros, zeros)), 0);
    EXPECT_TRUE(sync.IsSearching());
    EXPECT_EQ(host.OfType(MV_MSG_BLOCK_READY).size(), 1u);
}
