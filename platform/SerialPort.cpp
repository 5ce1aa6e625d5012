#include "SerialPort.h"

#include "TermiosSerialPort.h"

std::string SerialPortPath(int portNumber)
{
    // Fixed, so that a stored number keeps meaning the same device: the two
    // classic ports first, then USB serial adapters (FTDI, CP210x, ... and CDC-ACM).
    static const char* const kPaths[] = {
        "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
        "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2",
    };
    if (portNumber < kFirstSerialPortNumber || portNumber > kLastSerialPortNumber) return std::string();
    return kPaths[portNumber - kFirstSerialPortNumber];
}

std::unique_ptr<SerialPort> OpenSerialPort(int portNumber)
{
    const std::string path = SerialPortPath(portNumber);
    if (path.empty()) return nullptr;
    return TermiosSerialPort::Open(path);
}
