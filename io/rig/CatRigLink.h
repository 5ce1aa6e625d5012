#pragma once

#include "CatRig.h"
#include "CatRigSession.h"
#include "CatTuningRange.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The rig thread's link to a CAT radio. On connecting it reads the radio's
// frequency; each step then sets that frequency plus the steps made since, so a
// read that goes wrong can never make the radio wander. A frequency outside the
// radio's range is neither taken nor sent. The exchanges run on a session's
// thread, each waited for with a deadline: one that overstays, or fails, closes
// the link, and the next Connect reads the frequency afresh. Any thread may ask
// how the link stands, or stop the exchange the rig thread waits for.
class CCatRigLink {
public:
    enum State { kOff = 0, kConnecting = 1, kConnected = 2, kRetrying = 3 };
    struct Status {
        State state = kOff;
        int64_t radioHz = 0;       // last read or confirmed; 0 before the first read
        int64_t movedHz = 0;       // the steps the radio confirmed since control began
        int64_t unconfirmedHz = 0; // a frequency sent to the radio that it never confirmed; 0 when none
        std::string text;          // the state as a sentence for the user; empty when off
    };

    // Deadlines as multiples of the radio's time-out for one read: opening takes
    // a dozen exchanges or so, a setting two or three.
    static constexpr int kOpenTimeouts = 10;
    static constexpr int kSetTimeouts = 5;

    // retrySeconds: how often the rig thread tries again, for the user's message.
    explicit CCatRigLink(int retrySeconds);

    // Before the rig thread runs; the default opens through Hamlib.
    void SetOpener(CatRigOpener opener) { open_ = std::move(opener); }
    // Taken by the next Connect.
    void Configure(const CatRigSettings& settings);
    CatRigSettings Settings() const;
    Status GetStatus() const;
    // Any thread: the exchange the rig thread waits for, and every later one until
    // the next Begin, ends at once as failed; the radio's thread is left to end
    // by itself.
    void Stop();

    // The rig thread's operations.
    // Control begins: nothing moved yet.
    void Begin();
    bool Connected() const { return session_ != nullptr; }
    // Opens the radio and reads its frequency; false when that failed.
    bool Connect();
    // Moves the radio by hz from where the steps so far have put it; false when
    // the radio did not confirm it (the link is then closed), the result would be
    // outside its range (nothing is sent), or there is no link.
    bool Step(int hz);
    // Reads the radio's frequency to see that it still answers; false (the link is
    // then closed, as for a lost radio) when it does not, or there is no link.
    bool Check();
    // Control ends: the link is closed, the figures kept.
    void End();

private:
    // False when stopped meanwhile (the session is then dropped).
    bool Keep(std::unique_ptr<CCatRigSession> session);
    void Drop();
    void Report(State state, const std::string& text);
    // "Rig control: what; receiving goes on, retrying every 3 s"
    void ReportRetrying(const std::string& what);

    CatRigOpener open_;
    const int retrySeconds_;
    std::unique_ptr<CCatRigSession> session_;  // set by the rig thread under sessionMutex_
    std::chrono::milliseconds setDeadline_{0}; // rig thread only
    CCatTuningRange range_;                    // rig thread only: the connected radio's
    int64_t baseHz_ = 0;                       // rig thread only: the frequency read on connecting
    int64_t stepsHz_ = 0;                      // rig thread only: the steps confirmed since
    std::mutex sessionMutex_;
    bool stopped_ = false; // under sessionMutex_
    mutable std::mutex mutex_;
    CatRigSettings settings_; // under mutex_
    Status status_;           // under mutex_
};
