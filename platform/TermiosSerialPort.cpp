#include "TermiosSerialPort.h"

#include "SerialCustomBaud.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Long enough for 50 bytes at 1200 baud; a stuck device must not hold the rig
// thread past its stop bound.
constexpr int kWriteTimeoutMs = 1000;

bool StandardSpeed(int baudRate, speed_t* speed)
{
    switch (baudRate) {
    case 1200:
        *speed = B1200;
        return true;
    case 2400:
        *speed = B2400;
        return true;
    case 4800:
        *speed = B4800;
        return true;
    case 9600:
        *speed = B9600;
        return true;
    case 19200:
        *speed = B19200;
        return true;
    case 38400:
        *speed = B38400;
        return true;
    case 57600:
        *speed = B57600;
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<TermiosSerialPort> TermiosSerialPort::Open(const std::string& devicePath)
{
    if (devicePath.empty()) return nullptr;
    // Non-blocking: opening must not wait for a carrier, and writes are bounded.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL); // keeps other programs out while the rig controller holds it
    return std::unique_ptr<TermiosSerialPort>(new TermiosSerialPort(fd));
}

TermiosSerialPort::~TermiosSerialPort()
{
    ioctl(fd_, TIOCNXCL); // the device may stay open elsewhere; leave it openable
    ::close(fd_);
}

void TermiosSerialPort::ApplyLineSettings(termios& t, const SerialLineSettings& settings)
{
    // Raw: no echo of what the radio sends back, no newline translation of
    // command bytes.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
    if (settings.parity == SerialParity::Even) t.c_cflag |= PARENB;
    if (settings.parity == SerialParity::Odd) t.c_cflag |= PARENB | PARODD;
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
}

bool TermiosSerialPort::Configure(const SerialLineSettings& settings)
{
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    ApplyLineSettings(t, settings);
    speed_t speed = B9600;
    const bool standard = StandardSpeed(settings.baudRate, &speed);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    if (!standard && !SetCustomBaudRate(fd_, settings.baudRate)) return false;

    // Opening raised both lines; with no flow control they stay down. A device
    // without modem lines refuses this, which is no reason to refuse the port.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ioctl(fd_, TIOCMBIC, &lines);
    return true;
}

bool TermiosSerialPort::ChangeModemLine(int line, bool on)
{
    int bits = line;
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TermiosSerialPort::SetRts(bool on) { return ChangeModemLine(TIOCM_RTS, on); }

bool TermiosSerialPort::SetDtr(bool on) { return ChangeModemLine(TIOCM_DTR, on); }

int TermiosSerialPort::Write(const uint8_t* bytes, int count)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    int written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, bytes + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return -1;
    }
    return written;
}
