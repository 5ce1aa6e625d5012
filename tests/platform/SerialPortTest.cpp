// The termios serial port on pseudo-terminals, and the numbering of rig ports.
#include "SerialPort.h"
#include "PseudoTerminal.h"
#include "SerialCustomBaud.h"
#include "TermiosSerialPort.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Each number from kFirstSerialPortNumber to kLastSerialPortNumber must give a /dev/tty path. The
// eight paths must all differ and must include the first USB and ACM adapters.
TEST(SerialPortNumbers, EightFixedDevicesIncludingUsbAdapters)
{
    std::set<std::string> paths;
    for (int n = kFirstSerialPortNumber; n <= kLastSerialPortNumber; ++n) {
        // rfind with a start position of 0 can only match at the beginning, so this checks that
        // the path starts with "/dev/tty".
        EXPECT_EQ(SerialPortPath(n).rfind("/dev/tty", 0), 0u) << n;
        paths.insert(SerialPortPath(n));
    }
    EXPECT_EQ(paths.size(), 8u);
    EXPECT_EQ(paths.count("/dev/ttyUSB0"), 1u);
    EXPECT_EQ(paths.count("/dev/ttyACM0"), 1u);
    // These numbers are outside the valid range, so each must give an empty path and
    // OpenSerialPort must refuse it with nullptr.
    for (int n : {0, 9, 10, -1}) {
        EXPECT_EQ(SerialPortPath(n), "") << n;
        EXPECT_EQ(OpenSerialPort(n), nullptr) << n;
    }
}

TEST(TermiosSerialPort, OpensOnlyFreeTerminals)
{
    testsupport::TempDir dir;
    const std::string plain = dir.File("not-a-port");
    testsupport::WriteFileBytes(plain, {1, 2, 3});
    // Open must refuse a plain file, a missing path and an empty path, returning nullptr rather
    // than a port.
    EXPECT_EQ(TermiosSerialPort::Open(plain), nullptr);
    EXPECT_EQ(TermiosSerialPort::Open(dir.File("missing")), nullptr);
    EXPECT_EQ(TermiosSerialPort::Open(""), nullptr);

    PseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    auto first = TermiosSerialPort::Open(pty.Path());
    ASSERT_NE(first, nullptr);
    // While the first port is alive, a second Open of the same terminal fails, so the port is held
    // exclusively.
    EXPECT_EQ(TermiosSerialPort::Open(pty.Path()), nullptr) << "held by another user of the port";
    // Destroying the first port releases the terminal, and the next Open succeeds.
    first.reset();
    EXPECT_NE(TermiosSerialPort::Open(pty.Path()), nullptr);
}

TEST(TermiosSerialPort, ConfiguresSpeedStopBitsAndNoFlowControl)
{
    struct Case {
        int baud;
        speed_t speed; // 0: no constant, the kernel's own figure is read back
    };
    // The 14400 case has speed 0 because it has no B constant. For it only ReadCustomBaudRate is
    // checked, while the other cases are checked both ways.
    const Case cases[] = {{1200, B1200}, {9600, B9600}, {57600, B57600}, {14400, 0}};
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Near(), &before), 0);
    // A fresh terminal echoes, so the later check that ECHO is clear shows that Configure cleared
    // it.
    ASSERT_TRUE(before.c_lflag & ECHO) << "a fresh terminal echoes; the port must not";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        // Each case opens a new port and destroys it at the end of the iteration, so every
        // Configure starts from what the previous case left.
        auto port = TermiosSerialPort::Open(pty.Path());
        ASSERT_NE(port, nullptr);
        SerialLineSettings settings;
        settings.baudRate = c.baud;
        ASSERT_TRUE(port->Configure(settings));

        termios t{};
        ASSERT_EQ(tcgetattr(pty.Near(), &t), 0);
        if (c.speed != 0) {
            EXPECT_EQ(cfgetospeed(&t), c.speed);
        }
        EXPECT_EQ(ReadCustomBaudRate(pty.Near()), c.baud);
        // Configure must leave two stop bits, CLOCAL set, no RTS/CTS or XON/XOFF flow control, raw
        // non-echoing input and no output processing.
        EXPECT_TRUE(t.c_cflag & CSTOPB);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY));
        EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
        EXPECT_FALSE(t.c_oflag & OPOST);
    }
}

TEST(TermiosSerialPort, ParityAndDataBitsFlags)
{
    // a pseudo-terminal always keeps 8 bits without parity, so the flags are checked as set
    struct Case {
        SerialParity parity;
        int dataBits;
        tcflag_t expected;
    };
    const Case cases[] = {
        {SerialParity::None, 8, CS8},
        {SerialParity::Even, 7, CS7 | PARENB},
        {SerialParity::Odd, 8, CS8 | PARENB | PARODD},
    };
    for (const Case& c : cases) {
        termios t{};
        // The flags start with leftovers that must be cleared. For example, the Even/7 case must
        // lose CS6, PARODD and CRTSCTS and end with exactly CS7 | PARENB.
        t.c_cflag = CS6 | PARODD | CRTSCTS; // leftovers of an earlier program
        SerialLineSettings settings;
        settings.parity = c.parity;
        settings.dataBits = c.dataBits;
        TermiosSerialPort::ApplyLineSettings(t, settings);
        // Only the size, parity and flow-control bits are compared, so other flag bits do not
        // affect the result.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CRTSCTS), c.expected) << c.dataBits;
    }
}

TEST(TermiosSerialPort, WritesBytesUnchangedAndNeverHangs)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    auto port = TermiosSerialPort::Open(pty.Path());
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->Configure(SerialLineSettings{}));

    // The command contains 255, 0, newline and carriage return, which terminal processing could
    // drop or translate. They must arrive byte for byte.
    const Bytes command{255, 0, 43, '\n', '\r', 'U'};
    EXPECT_EQ(port->Write(command.data(), int(command.size())), int(command.size()));
    EXPECT_EQ(pty.Read(command.size(), std::chrono::seconds(2)), command);

    // a terminal without modem lines refuses them; that is reported, not fatal
    EXPECT_FALSE(port->SetRts(true));
    EXPECT_FALSE(port->SetDtr(false));

    // nobody reads the far side: the write gives up instead of blocking the rig thread
    const Bytes flood(1 << 20, 'x');
    // One MiB is written with nobody reading the far side. The write must return a partial count
    // rather than block.
    const int written = port->Write(flood.data(), int(flood.size()));
    EXPECT_GE(written, 0);
    EXPECT_LT(written, int(flood.size()));
}
