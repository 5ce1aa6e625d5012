#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A stop request that wakes whoever pauses on it: the worker's pauses end at once
// when the host asks it to stop.
class CStopSignal {
public:
    void Request()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        woken_.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requested_ = false;
    }
    bool Requested() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requested_;
    }
    // Pauses for `pause`, or less when a stop is requested; true when it was.
    bool PauseFor(std::chrono::milliseconds pause)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (pause.count() > 0) woken_.wait_for(lock, pause, [this] { return requested_; });
        return requested_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool requested_ = false;
};
