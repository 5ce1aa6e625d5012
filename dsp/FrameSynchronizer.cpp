// Frame step: turns bit decisions into telemetry blocks. A channel hunts for four
// bytes 0x50, then waits (re-anchoring its byte boundary on every new preamble) for
// the sync word at a byte boundary, then stores 514 bytes and checks their CRC.
#include "FrameSynchronizer.h"

#include "moravel.h"

#include <algorithm>
#include <cstring>

CFrameSynchronizer::CFrameSynchronizer() = default;
CFrameSynchronizer::~CFrameSynchronizer() = default;

void CFrameSynchronizer::Reset()
{
    for (Channel& ch : channels_) {
        ch.shiftRegister = 0;
        ch.bitCounter = 0;
        ch.byteCounter = 0;
        ch.state.store(kHunting, std::memory_order_relaxed);
    }
    lastBlockChannel_ = 0;
}

void CFrameSynchronizer::Start()
{
    Reset();
    searching_.store(true, std::memory_order_relaxed);
    badBlock_.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(announcedMutex_);
    announcedGood_ = false;
}

void CFrameSynchronizer::ResetChannelStates()
{
    for (Channel& ch : channels_) ch.state.store(kHunting, std::memory_order_relaxed);
}

int CFrameSynchronizer::Step(int bit)
{
    const int a = currentChannel_;
    Channel& ch = channels_[a];
    Channel& other = channels_[1 - a];

    ch.shiftRegister = (ch.shiftRegister << 1) | static_cast<uint32_t>(bit & 1);
    ch.bitCounter = (ch.bitCounter + 1) & 7;

    switch (ch.state.load(std::memory_order_relaxed)) {
    case kHunting:
        StepHunting(ch, other);
        break;
    case kPreambleSeen:
        StepPreambleSeen(ch);
        break;
    case kReadingBlock:
        StepReadingBlock(a, ch, other);
        break;
    }

    currentChannel_ = 1 - a;
    return std::max(channels_[0].state.load(std::memory_order_relaxed),
                    channels_[1].state.load(std::memory_order_relaxed));
}

void CFrameSynchronizer::StepHunting(Channel& ch, const Channel& other)
{
    if (other.state.load(std::memory_order_relaxed) == kHunting) searching_.store(true, std::memory_order_relaxed);
    if (ch.shiftRegister == kPreamble) {
        ch.bitCounter = 0;
        ch.byteCounter = 0;
        ch.state.store(kPreambleSeen, std::memory_order_relaxed);
    }
}

void CFrameSynchronizer::StepPreambleSeen(Channel& ch)
{
    searching_.store(false, std::memory_order_relaxed);
    if (ch.shiftRegister == kPreamble) {
        // every preamble moves the byte boundary to its own
        ch.bitCounter = 0;
        ch.byteCounter = 0;
        return;
    }
    if (ch.bitCounter != 0) return;
    // A counter already past the limit (a channel sent here from reading a block)
    // times out too, instead of waiting for ever.
    if (++ch.byteCounter >= kSyncTimeoutBytes) {
        ch.byteCounter = 0;
        ch.state.store(kHunting, std::memory_order_relaxed);
    }
    if (ch.shiftRegister == kSyncWord) {
        ch.byteCounter = 0;
        ch.state.store(kReadingBlock, std::memory_order_relaxed);
    }
}

void CFrameSynchronizer::StepReadingBlock(int a, Channel& ch, Channel& other)
{
    if (ch.bitCounter != 0) return;
    if (ch.byteCounter < kBlockBytes) {
        ch.block[ch.byteCounter++] = static_cast<uint8_t>(ch.shiftRegister & 0xFF);
        return;
    }

    if (mvBlockCrc(ch.block, kBlockBytes) == 0) {
        lastBlockChannel_ = a;
        // the misaligned stream must not report a bad block of its own
        other.state.store(kPreambleSeen, std::memory_order_relaxed);
        Announce(a, true);
    } else {
        // while the other channel reads, it may be the aligned one: say nothing yet
        if (other.state.load(std::memory_order_relaxed) != kReadingBlock) {
            lastBlockChannel_ = a;
            badBlock_.store(true, std::memory_order_relaxed);
            Announce(a, false);
        }
    }
    ch.state.store(kPreambleSeen, std::memory_order_relaxed);
    ch.byteCounter = 0;
}

void CFrameSynchronizer::Announce(int channel, bool crcGood)
{
    {
        std::lock_guard<std::mutex> lock(announcedMutex_);
        std::memcpy(announced_, channels_[channel].block, kBlockBytes);
        announcedGood_ = crcGood;
    }
    // told outside the lock: the listener may fetch the block at once
    if (listener_) listener_(crcGood);
}

int CFrameSynchronizer::GetDataBlock(uint8_t* block) const
{
    std::lock_guard<std::mutex> lock(announcedMutex_);
    std::memcpy(block, announced_, kBlockBytes);
    return announcedGood_ ? 1 : 0;
}
