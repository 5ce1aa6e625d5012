#pragma once

#include "FrameSynchronizer.h"

#include <atomic>
#include <cstdint>

// Two frame synchronisers side by side, each fed by its own stream of bit
// decisions about the same chips. A block that either completes is announced
// once: good when either delivered it with a good CRC. Each path may hold the
// block in a different one of its two interleaved channels, so the two copies of
// one block complete up to a chip apart: a bad one waits that long for a good
// one, and a second copy after an announcement is not announced. The coherent detector
// feeds its coherent decisions to one and chip-to-chip decisions to the other, so
// that a sudden step of the carrier, which a phase loop cannot follow at once,
// loses no block that comparing chips would have kept.
//
// Step runs on the worker thread; ResetChannelStates may come from the host's
// thread, GetDataBlock from any thread.
class CDualFrameSynchronizer {
public:
    CDualFrameSynchronizer();
    CDualFrameSynchronizer(const CDualFrameSynchronizer&) = delete;
    CDualFrameSynchronizer& operator=(const CDualFrameSynchronizer&) = delete;

    void SetBlockListener(CFrameSynchronizer::BlockListener listener) { listener_ = std::move(listener); }
    void Start();
    // One decision of each stream; returns the block state, the larger of the two.
    int Step(int firstBit, int secondBit);
    void ResetChannelStates();
    void ClearBadBlock();

    int GetDataBlock(uint8_t* block) const;
    bool IsSearching() const { return paths_[0].IsSearching() && paths_[1].IsSearching(); }
    bool HasBadBlock() const { return badBlock_.load(std::memory_order_relaxed); }
    const CFrameSynchronizer& Path(int path) const { return paths_[path]; }
    int AnnouncedPath() const { return announcedPath_.load(std::memory_order_relaxed); }
    // The channel the next Step decides for; both paths step together.
    int NextChannel() const { return paths_[0].NextChannel(); }

private:
    enum Verdict { kNone, kBad, kGood };
    // Completions this many steps apart or less are copies of one block.
    static constexpr int64_t kSameBlockSteps = 2;

    void Announce(int path, bool good);

    CFrameSynchronizer paths_[2];
    Verdict completed_[2] = {kNone, kNone}; // what each path completed at this step
    int64_t step_ = 0;
    int64_t announcedAtStep_ = -kSameBlockSteps - 1;
    bool badPending_ = false;
    int badPath_ = 0;
    int64_t badAtStep_ = 0;
    CFrameSynchronizer::BlockListener listener_;
    std::atomic<int> announcedPath_{0}; // whose block GetDataBlock hands out
    std::atomic<bool> badBlock_{false};
};
