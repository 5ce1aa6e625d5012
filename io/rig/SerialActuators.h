#pragma once

#include "RigActuator.h"
#include "SerialLink.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Steps by 25 ms pulses on the serial port's control lines: RTS up, DTR down.
class CPulseActuator final : public RigActuator {
public:
    CPulseActuator(CSerialLink& port, RigWaits& waits) : port_(port), waits_(waits) {}

    bool QueuedStep(bool up) override;
    void RateStep(const CRateControl::RateStep& step, bool up, int steps) override { Pulse(up); }
    void Idle() override;

private:
    bool Pulse(bool up);

    CSerialLink& port_;
    RigWaits& waits_;
};

// Steps by writing the user's up and down command strings to the serial port.
class CCommandActuator final : public RigActuator {
public:
    static constexpr int kCommandCapacity = 50;

    explicit CCommandActuator(CSerialLink& port) : port_(port) {}

    // Any thread: the strings as typed ("[n]" byte codes; see ParseRigCommandString).
    void SetCommandStrings(const char* up, const char* down);
    std::vector<uint8_t> UpCommand() const;
    std::vector<uint8_t> DownCommand() const;

    bool QueuedStep(bool up) override { return Write(up); }
    void RateStep(const CRateControl::RateStep& step, bool up, int steps) override;
    void Idle() override { port_.Close(); }
    void End() override { port_.Close(); }

private:
    bool Write(bool up);

    CSerialLink& port_;
    mutable std::mutex lock_;
    int upLength_ = 1;   // under lock_
    int downLength_ = 1; // under lock_
    uint8_t upCommand_[kCommandCapacity] = {'U'};
    uint8_t downCommand_[kCommandCapacity] = {'D'};
};
