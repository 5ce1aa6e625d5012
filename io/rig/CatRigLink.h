#pragma once

#include "CatRig.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The rig thread's link to a CAT radio. On connecting it reads the radio's
// frequency; each step then sets that frequency plus the steps made since, so a
// read that goes wrong can never make the radio wander. A failed exchange closes
// the link, and the next Connect reads the frequency afresh. Any thread may ask
// how the link stands.
class CCatRigLink {
public:
    enum State { kOff = 0, kConnecting = 1, kConnected = 2, kRetrying = 3 };
    struct Status {
        State state = kOff;
        int64_t radioHz = 0; // last read or set; 0 before the first read
        int64_t movedHz = 0; // the steps the radio confirmed since control began
        std::string text;    // the state as a sentence for the user; empty when off
    };

    // retrySeconds: how often the rig thread tries again, for the user's message.
    explicit CCatRigLink(int retrySeconds);

    // Before the rig thread runs; the default opens through Hamlib.
    void SetOpener(CatRigOpener opener) { open_ = std::move(opener); }
    // Taken by the next Connect.
    void Configure(const CatRigSettings& settings);
    CatRigSettings Settings() const;
    Status GetStatus() const;

    // The rig thread's operations.
    // Control begins: nothing moved yet.
    void Begin();
    bool Connected() const { return rig_ != nullptr; }
    // Opens the radio and reads its frequency; false when that failed.
    bool Connect();
    // Moves the radio by hz from where the steps so far have put it; false when
    // the radio did not confirm it (the link is then closed) or there is no link.
    bool Step(int hz);
    // Control ends: the link is closed, the figures kept.
    void End();

private:
    void Report(State state, const std::string& text);
    // "Rig control: what (reason); receiving goes on, retrying every 3 s"
    void ReportRetrying(const std::string& what, const std::string& reason);

    CatRigOpener open_;
    const int retrySeconds_;
    std::unique_ptr<CatRig> rig_; // rig thread only
    int64_t baseHz_ = 0;          // rig thread only: the frequency read on connecting
    int64_t stepsHz_ = 0;         // rig thread only: the steps made since
    mutable std::mutex mutex_;
    CatRigSettings settings_; // under mutex_
    Status status_;           // under mutex_
};
