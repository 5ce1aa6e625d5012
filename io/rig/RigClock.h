#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The rig thread's time: when a pulse ends and the next step is due. The steady
// clock in use; tests put in a clock they move by hand, so that pulse lengths and
// step periods can be checked exactly on a busy machine.
class RigClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~RigClock() = default;
    virtual TimePoint Now() const = 0;
    // With lock held on entry and on return: waits on cv until `until` has come or
    // wake() (checked under lock) is true.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint until,
                           const std::function<bool()>& wake) = 0;
};

// The steady clock.
class SteadyRigClock final : public RigClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint until,
                   const std::function<bool()>& wake) override
    {
        cv.wait_until(lock, until, wake);
    }
};
