#pragma once

#include "RigClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// A rig clock that stands still until the test moves it, so that pulse lengths and
// step periods come out exact however busy the machine is. Each move takes the time
// to the end of the wait the rig thread is in.
class ManualRigClock final : public RigClock {
public:
    TimePoint Now() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint until,
                   const std::function<bool()>& wake) override;

    // Waits (in real time) until the rig thread waits on this clock, then moves the
    // time to the end of that wait and wakes the thread. False when the thread did
    // not come to wait within the real timeout (it is stuck, or has ended).
    bool AdvanceToNextWait(std::chrono::milliseconds realTimeout = std::chrono::seconds(30));
    // Waits (in real time) until the rig thread waits on this clock again, having
    // done all it does at the present time. False as above.
    bool WaitForTheThreadToWait(std::chrono::milliseconds realTimeout = std::chrono::seconds(30));
    // Moves the time on by d without waking anyone: for the rig thread's own
    // work that takes time, such as a radio slow to answer.
    void Advance(std::chrono::microseconds d);
    // From now on every wait ends at once, the time jumping to its end: for letting
    // the thread run out when a test is done with its timing.
    void RunFreely();

private:
    mutable std::mutex mutex_;
    std::condition_variable waiting_;
    TimePoint now_ = TimePoint() + std::chrono::hours(1);
    bool free_ = false;
    // the rig thread's present wait; each wait has a number of its own
    bool parked_ = false;
    unsigned parkNumber_ = 0;
    TimePoint parkedUntil_;
    std::mutex* waiterMutex_ = nullptr;
    std::condition_variable* waiterCv_ = nullptr;
    const std::function<bool()>* waiterWake_ = nullptr;
};
