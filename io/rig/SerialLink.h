#pragma once

#include "SerialPort.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The serial port the rig's pulses and command strings go through, opened when it
// is first needed and closed after every failure, so that an adapter unplugged and
// plugged in again is opened afresh. The rig thread alone uses the open port; the
// host changes the port number and checks other ports.
class CSerialLink {
public:
    using Opener = std::function<std::unique_ptr<SerialPort>(int portNumber)>;

    // The lines' states, as the rig thread sets them.
    enum LineState { kLinesClosed = 0, kStepUp = 1, kAfterUp = 2, kStepDown = 3, kAfterDown = 4, kNoLineState = 255 };

    CSerialLink();

    void SetOpener(Opener opener);
    // 0: no port (every operation then does nothing).
    void SetPort(int port) { port_ = port; }
    int Port() const { return port_; }
    void SetLineSettings(const SerialLineSettings& settings);
    SerialLineSettings LineSettings();
    // Whether another port can be opened now (closed again at once).
    bool CanOpen(int port);

    // The rig thread's operations.
    void ForgetLineState() { lastLineState_ = kNoLineState; }
    // False when the port could not be opened or refused; the port is then closed.
    bool SetLines(LineState state);
    // Writes a command with the line settings; false when it did not all go out.
    bool Write(const uint8_t* bytes, int count);
    void Close() { handle_.reset(); }

private:
    bool OpenForLines();
    bool OpenForCommands();

    std::atomic<int> port_{0};
    Opener open_;
    std::mutex lock_; // an opening, and the settings
    SerialLineSettings lineSettings_;
    std::unique_ptr<SerialPort> handle_; // the rig thread's (and the destructor's after it)
    int lastLineState_ = kNoLineState;
};
