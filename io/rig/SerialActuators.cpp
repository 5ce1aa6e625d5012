/*
 * Moves a serial radio by pulses on the port's control lines or by typed command strings. A pulse
 * holds its lines for one full pulse length before restoring them. Command strings are parsed once
 * into byte buffers under a lock, then copied out whole on each step, so the rig thread reads them
 * while the host replaces them.
 */
#include "SerialActuators.h"

#include "RigCommandString.h"

#include <cstring>

namespace {

constexpr int kCloseBetweenCommandsAboveMs = 250;

} // namespace

bool CPulseActuator::QueuedStep(bool up)
{
    // The result tells only whether the step's lines were set; the two restoring settings that
    // follow do not change it.
    const bool sent = Pulse(up);
    port_.SetLines(CSerialLink::kAfterUp);
    port_.SetLines(CSerialLink::kAfterDown);
    return sent;
}

void CPulseActuator::Idle()
{
    port_.SetLines(CSerialLink::kAfterUp);
    port_.SetLines(CSerialLink::kAfterDown);
}

bool CPulseActuator::Pulse(bool up)
{
    // A pulse always lasts its full length: a shortened one may or may not move
    // the radio.
    const bool sent = port_.SetLines(up ? CSerialLink::kStepUp : CSerialLink::kStepDown);
    waits_.PauseFully(std::chrono::milliseconds(CRateControl::kPulseMs));
    port_.SetLines(up ? CSerialLink::kAfterUp : CSerialLink::kAfterDown);
    return sent;
}

void CCommandActuator::SetCommandStrings(const char* up, const char* down)
{
    // Both strings are parsed into locals before locking, so a reader sees either the old pair or
    // the new one, and the lock is held only for the copies.
    uint8_t upBytes[kCommandCapacity];
    uint8_t downBytes[kCommandCapacity];
    const int upLength = ParseRigCommandString(up, upBytes, kCommandCapacity);
    const int downLength = ParseRigCommandString(down, downBytes, kCommandCapacity);
    std::lock_guard<std::mutex> lock(lock_);
    std::memcpy(upCommand_, upBytes, static_cast<size_t>(upLength));
    std::memcpy(downCommand_, downBytes, static_cast<size_t>(downLength));
    upLength_ = upLength;
    downLength_ = downLength;
}

std::vector<uint8_t> CCommandActuator::UpCommand() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::vector<uint8_t>(upCommand_, upCommand_ + upLength_);
}

std::vector<uint8_t> CCommandActuator::DownCommand() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::vector<uint8_t>(downCommand_, downCommand_ + downLength_);
}

void CCommandActuator::RateStep(const CRateControl::RateStep& step, bool up, int steps)
{
    Write(up);
    // slow steps leave the port free for other programs in between
    if (step.stepIntervalMs > kCloseBetweenCommandsAboveMs) port_.Close();
}

bool CCommandActuator::Write(bool up)
{
    uint8_t bytes[kCommandCapacity];
    int length;
    {
        // Copied under the lock and written outside it, so a slow port write never holds up
        // SetCommandStrings.
        std::lock_guard<std::mutex> lock(lock_);
        length = up ? upLength_ : downLength_;
        std::memcpy(bytes, up ? upCommand_ : downCommand_, static_cast<size_t>(length));
    }
    return port_.Write(bytes, length);
}
