#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class SerialParity { None, Even, Odd };

struct SerialLineSettings {
    int baudRate = 9600;
    SerialParity parity = SerialParity::None;
    int dataBits = 8; // 7 or 8
    int stopBits = 2; // 1 or 2
};

// An open serial port, closed when the object goes. The rig controller pulses its
// control lines or writes command bytes to it.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Line settings, no flow control of any kind, bytes sent exactly as given;
    // false when the port refused them.
    virtual bool Configure(const SerialLineSettings& settings) = 0;
    virtual bool SetRts(bool on) = 0;
    virtual bool SetDtr(bool on) = 0;
    // Returns the number of bytes written (fewer on a timeout), or -1 on an error.
    virtual int Write(const uint8_t* bytes, int count) = 0;
};

// Rig ports are numbered 1 to 8; each number stands for one fixed device path
// (see the README). Other numbers have no device: the path is empty.
constexpr int kFirstSerialPortNumber = 1;
constexpr int kLastSerialPortNumber = 8;
std::string SerialPortPath(int portNumber);

// Opens the device of a port number exclusively, without changing its settings;
// null when it does not exist, is no terminal, or is in use.
std::unique_ptr<SerialPort> OpenSerialPort(int portNumber);
