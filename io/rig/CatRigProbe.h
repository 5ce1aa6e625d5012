#pragma once

#include "CatRig.h"
#include "CatRigSession.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Reads a radio's frequency once, on a thread of its own, for the rig dialog's
// Test button: the caller never waits for the radio, it asks for the result. A
// radio that has given no complete answer within the deadline fails the test.
class CCatRigProbe {
public:
    enum State { kNone = 0, kRunning = 1, kPassed = 2, kFailed = 3 };

    // opening and the first reading, as a multiple of the radio's time-out for one read
    static constexpr int kDeadlineTimeouts = 10;

    CCatRigProbe();
    // Never waits for the radio.
    ~CCatRigProbe();
    CCatRigProbe(const CCatRigProbe&) = delete;
    CCatRigProbe& operator=(const CCatRigProbe&) = delete;

    // Tests hand in their own radios; the default opens them through Hamlib.
    void SetOpener(CatRigOpener opener);
    // Starts a reading; false while one is under way.
    bool Start(const CatRigSettings& settings);
    // kRunning until the reading has ended; then the frequency read, or the reason
    // in *text.
    State Result(int64_t* hz, std::string* text) const;

private:
    void Run(const CatRigSettings& settings);

    mutable std::mutex mutex_;
    CatRigOpener open_;                       // under mutex_
    State state_ = kNone;                     // under mutex_
    int64_t hz_ = 0;                          // under mutex_
    std::string text_;                        // under mutex_
    std::unique_ptr<CCatRigSession> session_; // under mutex_: the reading's while it runs
    bool closing_ = false;                    // under mutex_
    std::thread thread_;
};
