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
}

int CDualFrameSynchronizer::Step(int firstBit, int secondBit)
{
    completed_[0] = completed_[1] = kNone;
    const int state = std::max(paths_[0].Step(firstBit), paths_[1].Step(secondBit));
    if (completed_[0] != kNone || completed_[1] != kNone) Announce();
    return state;
}

void CDualFrameSynchronizer::Announce()
{
    int path = completed_[0] != kNone ? 0 : 1;
    if (completed_[path] != kGood && completed_[1 - path] == kGood) path = 1 - path;
    const bool good = completed_[path] == kGood;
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
