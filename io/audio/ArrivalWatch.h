#pragma once

#include <atomic>
#include <chrono>
#include <functional>

// When a live source last had audio, so that the user can be told when none is
// arriving. Arrived is called by the thread that takes the audio in, Silent by any.
class CArrivalWatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kSilentAfter{2000};

    explicit CArrivalWatch(Clock clock) : clock_(std::move(clock)) {}

    void Arrived() { last_ = clock_().time_since_epoch().count(); }
    // Nothing has come for the silent time since the last Arrived.
    bool Silent() const
    {
        const std::chrono::steady_clock::time_point last{std::chrono::steady_clock::duration(last_.load())};
        return clock_() - last >= silentAfter_.load();
    }
    void SetSilentAfter(std::chrono::milliseconds time) { silentAfter_ = time; }

private:
    const Clock clock_;
    std::atomic<std::chrono::steady_clock::rep> last_{0};
    std::atomic<std::chrono::milliseconds> silentAfter_{kSilentAfter};
};
