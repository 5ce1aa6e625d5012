#include "ManualRigClock.h"

#include <algorithm>

RigClock::TimePoint ManualRigClock::Now() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

void ManualRigClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint until,
                               const std::function<bool()>& wake)
{
    while (!wake()) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (free_) now_ = std::max(now_, until);
            if (now_ >= until) return;
            parked_ = true;
            ++parkNumber_;
            parkedUntil_ = until;
            waiterMutex_ = lock.mutex();
            waiterCv_ = &cv;
            waiterWake_ = &wake;
        }
        waiting_.notify_all();
        cv.wait(lock); // the caller's lock is held from the parking to here, so no move is missed
        std::lock_guard<std::mutex> guard(mutex_);
        parked_ = false;
    }
}

bool ManualRigClock::AdvanceToNextWait(std::chrono::milliseconds realTimeout)
{
    const auto giveUp = std::chrono::steady_clock::now() + realTimeout;
    unsigned skipped = 0; // a wait that ends by itself (a stop, a new rate) is not moved
    bool skipping = false;
    for (;;) {
        std::mutex* waiterMutex;
        unsigned number;
        {
            std::unique_lock<std::mutex> guard(mutex_);
            if (!waiting_.wait_until(guard, giveUp, [&] { return parked_ && !(skipping && parkNumber_ == skipped); })) {
                return false;
            }
            waiterMutex = waiterMutex_;
            number = parkNumber_;
        }
        // With the waiter's lock held it stays inside its wait, so its wake
        // condition can be read and the time moved without a race.
        std::lock_guard<std::mutex> waiterLock(*waiterMutex);
        std::condition_variable* waiterCv;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!parked_ || parkNumber_ != number) continue;
            if ((*waiterWake_)()) {
                skipping = true;
                skipped = number;
                continue;
            }
            now_ = std::max(now_, parkedUntil_);
            parked_ = false; // this wait is used up; the next move waits for the next one
            waiterCv = waiterCv_;
        }
        waiterCv->notify_all();
        return true;
    }
}

bool ManualRigClock::WaitForTheThreadToWait(std::chrono::milliseconds realTimeout)
{
    std::unique_lock<std::mutex> guard(mutex_);
    return waiting_.wait_for(guard, realTimeout, [this] { return parked_; });
}

void ManualRigClock::Advance(std::chrono::microseconds d)
{
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += d;
}

void ManualRigClock::RunFreely()
{
    std::mutex* waiterMutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        free_ = true;
        if (!parked_) return;
        waiterMutex = waiterMutex_;
    }
    std::lock_guard<std::mutex> waiterLock(*waiterMutex);
    std::lock_guard<std::mutex> guard(mutex_);
    if (parked_) waiterCv_->notify_all();
}
