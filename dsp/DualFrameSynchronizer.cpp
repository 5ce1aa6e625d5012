/*
 * Merges the block announcements of two frame synchronisers stepped in lock step. Each path's
 * listener only records its verdict for the current step. Step announces a good completion at
 * once. It holds a bad one up to kSameBlockSteps steps in case the other path brings a good copy.
 * It ignores completions within that many steps of the last announcement.
 */
#include "DualFrameSynchronizer.h"

#include <algorithm>

CDualFrameSynchronizer::CDualFrameSynchronizer()
{
    for (int path = 0; path < 2; ++path) {
        paths_[path].SetBlockListener([this, path](bool crcGood) { completed_[path] = crcGood ? kGood : kBad; });
    }
}

void CDualFrameSynchronizer::Start()
{
    for (CFrameSynchronizer& p : paths_) p.Start();
    announcedPath_.store(0, std::memory_order_relaxed);
    badBlock_.store(false, std::memory_order_relaxed);
    // Puts the last announcement far enough back that the first completion after Start is not
    // taken for a copy.
    announcedAtStep_ = step_ - kSameBlockSteps - 1;
    badPending_ = false;
}

int CDualFrameSynchronizer::Step(int firstBit, int secondBit)
{
    ++step_;
    completed_[0] = completed_[1] = kNone;
    const int state = std::max(paths_[0].Step(firstBit), paths_[1].Step(secondBit));

    for (int path = 0; path < 2; ++path) {
        if (completed_[path] == kNone || step_ - announcedAtStep_ <= kSameBlockSteps) continue;
        if (completed_[path] == kGood) {
            Announce(path, true);
        } else if (!badPending_) {
            badPending_ = true;
            badPath_ = path;
            badAtStep_ = step_;
        }
    }
    // Example: a bad block completed at step 10 is announced at step 12, unless a good copy
    // arrived by then.
    if (badPending_ && step_ - badAtStep_ >= kSameBlockSteps) Announce(badPath_, false);
    return state;
}

void CDualFrameSynchronizer::Announce(int path, bool good)
{
    badPending_ = false;
    announcedAtStep_ = step_;
    announcedPath_.store(path, std::memory_order_relaxed);
    if (!good) badBlock_.store(true, std::memory_order_relaxed);
    if (listener_) listener_(good);
}

void CDualFrameSynchronizer::ResetChannelStates()
{
    for (CFrameSynchronizer& p : paths_) p.ResetChannelStates();
}

void CDualFrameSynchronizer::ClearBadBlock()
{
    for (CFrameSynchronizer& p : paths_) p.ClearBadBlock();
    badBlock_.store(false, std::memory_order_relaxed);
}

int CDualFrameSynchronizer::GetDataBlock(uint8_t* block) const
{
    return paths_[announcedPath_.load(std::memory_order_relaxed)].GetDataBlock(block);
}
