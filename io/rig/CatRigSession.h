#pragma once

#include "CatRig.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One connection to a CAT radio, whose exchanges (opening it with the first
// reading, each setting, closing it) run on a thread of the session's own. The
// caller waits for each with an overall deadline and can be told to stop waiting,
// so a radio that answers slowly, or never, holds up nobody: Hamlib's time-out is
// for each read, and a radio that sends a byte now and then never trips it.
//
// A session given up on (by its deadline, a stop or its end) leaves its thread to
// finish the exchange under way, cut short where the port allows, to close the
// radio and to end by itself; nobody waits for it. One caller at a time; Stop from
// any thread.
class CCatRigSession {
public:
    enum Outcome {
        kDone,
        kFailed,    // ended without success; a setting may have reached the radio all the same
        kAbandoned, // given up under way, by the deadline or a stop; likewise
        kStopped,   // not begun: the session was stopped
    };
    // An exchange under way when Stop is called may take this long to end by
    // itself before it is given up, so that what the radio did is known.
    static constexpr std::chrono::milliseconds kStopGrace{250};

    struct Reading {
        bool opened = false; // false: the radio could not be opened; else it was, and the frequency not read
        int64_t hz = 0;
        std::vector<CatFrequencyRange> ranges; // the radio's own; empty when it gives none
    };

    CCatRigSession(const CatRigOpener& opener, const CatRigSettings& settings);
    // Gives the session up; never waits.
    ~CCatRigSession();
    CCatRigSession(const CCatRigSession&) = delete;
    CCatRigSession& operator=(const CCatRigSession&) = delete;

    // Opens the radio and reads its frequency.
    Outcome Open(std::chrono::milliseconds deadline, Reading* reading, std::string* reason);
    // Sets the radio's frequency; kDone once the radio confirmed it.
    Outcome SetFrequency(int64_t hz, std::chrono::milliseconds deadline, std::string* reason);
    // Reads the radio's frequency, to see that it still answers.
    Outcome ReadFrequency(std::chrono::milliseconds deadline, int64_t* hz, std::string* reason);
    // Closes the radio, so that its port is free for others on return (kDone);
    // once stopped, within kStopGrace.
    Outcome Close(std::chrono::milliseconds deadline);
    // Any thread: the exchange waited for ends within kStopGrace (kAbandoned
    // unless it ended by itself), and every later one with kStopped.
    void Stop();

private:
    struct Shared;
    static void Serve(std::shared_ptr<Shared> shared);
    Outcome Run(int job, int64_t hz, std::chrono::milliseconds deadline, std::string* reason);
    void GiveUp();

    std::shared_ptr<Shared> shared_;
};
