#pragma once

#include "SerialPort.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Serial ports that record what is done to them, with the time of each call, for
// tests of the rig controller. Thread-safe: the rig thread records, the test reads.
class FakeSerialPorts {
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind { Open, Configure, Rts, Dtr, Write, Close };
    struct Event {
        Kind kind;
        int port;
        bool on;                     // Rts, Dtr
        std::vector<uint8_t> bytes;  // Write
        SerialLineSettings settings; // Configure
        Clock::time_point at;
    };

    // One line held up from rise to fall.
    struct Pulse {
        Kind line; // Rts or Dtr
        Clock::time_point rise;
        Clock::time_point fall;
    };

    // What the rig controller calls to open port n.
    std::function<std::unique_ptr<SerialPort>(int)> Opener();
    // Where the time of each call comes from: the steady clock, or a test's rig clock.
    void SetClock(std::function<Clock::time_point()> now);

    void SetOpenFails(bool fails);
    void SetConfigureFails(bool fails);
    void SetLinesFail(bool fail);
    void SetWriteLimit(int bytes); // -1: no limit; else a write stops after that many bytes
    void ClearEvents();

    std::vector<Event> Events() const;
    std::vector<Pulse> Pulses() const;
    std::vector<std::vector<uint8_t>> Writes() const;
    int Count(Kind kind) const;
    int OpenNow() const;
    // Line levels as last set (false when never set).
    bool Rts() const;
    bool Dtr() const;
    bool WaitFor(const std::function<bool(const FakeSerialPorts&)>& done, std::chrono::milliseconds timeout) const;

private:
    friend class FakeSerialPort;
    void Record(Event event);

    Clock::time_point Now() const;

    mutable std::mutex mutex_;
    std::function<Clock::time_point()> now_; // under mutex_
    std::vector<Event> events_;
    int openNow_ = 0;
    bool openFails_ = false;
    bool configureFails_ = false;
    bool linesFail_ = false;
    int writeLimit_ = -1;
};
