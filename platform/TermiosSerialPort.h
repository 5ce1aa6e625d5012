#pragma once

#include "SerialPort.h"

#include <string>

struct termios;

// A serial port through a POSIX terminal device: termios for the line settings,
// the modem-control ioctls for RTS and DTR.
class TermiosSerialPort : public SerialPort {
public:
    // Null when the path cannot be opened for reading and writing, is no
    // terminal, or another program holds the device.
    static std::unique_ptr<TermiosSerialPort> Open(const std::string& devicePath);
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    bool Configure(const SerialLineSettings& settings) override;
    bool SetRts(bool on) override;
    bool SetDtr(bool on) override;
    int Write(const uint8_t* bytes, int count) override;

    // The flag changes Configure makes to a port's terminal settings (speed apart).
    static void ApplyLineSettings(termios& t, const SerialLineSettings& settings);

private:
    explicit TermiosSerialPort(int fd) : fd_(fd) {}
    bool ChangeModemLine(int line, bool on);

    int fd_;
};
