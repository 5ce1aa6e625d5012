#pragma once

#include "moravel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Finds the block preamble and sync word in the stream of bit decisions and
// assembles 514-byte telemetry blocks. A bit is decided at every chip, so only
// every second decision lines up with the Manchester bits: decisions alternate
// between two channels and the channel that meets the sync word is the aligned one.
//
// Step runs on the worker thread. ResetChannelStates may come from the host's
// thread; GetDataBlock from any thread.
class CFrameSynchronizer {
public:
    static constexpr int kBlockBytes = MV_BLOCK_BYTES;
    static constexpr uint32_t kPreamble = 0x50505050;
    static constexpr uint32_t kSyncWord = 0x3915ED30;
    // Byte boundaries a channel waits for the sync word after the last preamble.
    static constexpr int kSyncTimeoutBytes = 400;

    enum ChannelState { kHunting = 0, kPreambleSeen = 1, kReadingBlock = 2 };

    CFrameSynchronizer();
    virtual ~CFrameSynchronizer();
    CFrameSynchronizer(const CFrameSynchronizer&) = delete;
    CFrameSynchronizer& operator=(const CFrameSynchronizer&) = delete;

    // Told of each block as it is announced, on the thread that runs Step, with its
    // CRC verdict; GetDataBlock already hands it out then. Empty: nobody is told.
    using BlockListener = std::function<void(bool crcGood)>;
    void SetBlockListener(BlockListener listener) { listener_ = std::move(listener); }

    // Readies a new receive: clears the channels as Reset does, searching begins
    // again, no bad block is pending and the handed-out block loses its verdict.
    void Start();
    // Clears shift registers, counters and channel states.
    void Reset();

    // Takes one bit decision; returns the block state, the larger channel state.
    int Step(int bit);

    // Both channels hunt for the preamble again (weak signal, retune).
    void ResetChannelStates();

    // The last block announced, with its own verdict: 1 when its CRC was good.
    int GetDataBlock(uint8_t* block) const;

    bool IsSearching() const { return searching_.load(std::memory_order_relaxed); }
    bool HasBadBlock() const { return badBlock_.load(std::memory_order_relaxed); }
    void ClearBadBlock() { badBlock_.store(false, std::memory_order_relaxed); }
    int LastBlockChannel() const { return lastBlockChannel_; }
    // The channel the next Step decides for.
    int NextChannel() const { return currentChannel_; }
    int ChannelStateOf(int channel) const { return channels_[channel].state.load(std::memory_order_relaxed); }

private:
    struct Channel {
        uint32_t shiftRegister = 0;
        int bitCounter = 0;
        int byteCounter = 0;
        std::atomic<int> state{kHunting};
        uint8_t block[kBlockBytes] = {};
    };

    void StepHunting(Channel& ch, const Channel& other);
    void StepPreambleSeen(Channel& ch);
    void StepReadingBlock(int a, Channel& ch, Channel& other);
    void Announce(int channel, bool crcGood);

    BlockListener listener_;
    Channel channels_[2];
    int currentChannel_ = 0;
    int lastBlockChannel_ = 0;
    std::atomic<bool> searching_{true};
    std::atomic<bool> badBlock_{false};

    // What GetDataBlock hands out: a copy made when the block is announced, so the
    // host never sees a block half overwritten or paired with a later verdict.
    mutable std::mutex announcedMutex_;
    uint8_t announced_[kBlockBytes] = {};
    bool announcedGood_ = false;
};
