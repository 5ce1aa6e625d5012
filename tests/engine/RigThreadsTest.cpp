// Rig control through the library's exports, with the host, the worker and the
// rig thread all at work on one controller.
#include "FakeSerialPort.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace testsupport;
using Kind = FakeSerialPorts::Kind;

namespace {

constexpr int kPort = 3;

// The library's engine for one test, with the test's serial ports and pace.
EngineParts PartsWith(FakeSerialPorts& ports, std::chrono::milliseconds filePace = 100ms)
{
    EngineParts parts;
    parts.serialPorts = ports.Opener();
    parts.timing.filePace = filePace;
    return parts;
}

} // namespace

TEST(RigExports, PortZeroEndsRigControlWithinTheBoundLinesDownPortClosed)
{
    FakeSerialPorts ports;
    LibraryEngine library(PartsWith(ports));

    EXPECT_EQ(fnSetRigCtrlOptions(kPort, 0x80, 1600, 0, 0x30001, 10), 0);
    EXPECT_EQ(fnSetManualRate(-250), -200);
    EXPECT_EQ(fnGetDopCorrectionRate(), -200);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Pulses().size() >= 3; }, 3s));

    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100); // wakes the rig thread out of its wait and ends it
    EXPECT_FALSE(library.Get().Rig().HasThread());
    EXPECT_FALSE(ports.Rts());
    EXPECT_FALSE(ports.Dtr());
    EXPECT_EQ(ports.OpenNow(), 0);
    EXPECT_EQ(fnGetDopCorrectionRate(), 0);

    EXPECT_EQ(fnSetCmdStrings("[65]B", "[]"), 0);
    EXPECT_EQ(fnCheckComPort(kPort), 1);
    // the parsed command reaches the radio
    EXPECT_EQ(fnSetRigCtrlOptions(kPort, 0x80, 1600, 0, 0x01030001, 10), 0);
    EXPECT_EQ(fnSetManualRate(200), 200);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return !f.Writes().empty(); }, 3s));
    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100);
    EXPECT_EQ(ports.Writes().front(), (std::vector<uint8_t>{65, 'B'}));
}

TEST(RigThreads, HostWorkerAndRigThreadShareTheController)
{
    FakeSerialPorts ports;
    TempDir dir;
    MessageQueueWindow host;
    LibraryEngine library(PartsWith(ports, 5ms));

    WaveContent silence;
    silence.data.assign(400 * 2048 * 2, 0);
    const std::string path = dir.File("long.wav");
    WriteFileBytes(path, MakeWaveBytes(silence));

    fnSetRigCtrlOptions(kPort, 0x81, 1600, 0, 0x30001, 10);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);

    // a second host caller, as the rig dialog would be while the worker runs
    std::atomic<bool> done{false};
    std::thread dialog([&] {
        int i = 0;
        while (!done) {
            fnSetCmdStrings("[1]U", "[2]D");
            fnGetDopCorrectionRate();
            fnCheckComPort(kPort);
            fnSetRigCtrlOptions(kPort, 0x81, 1600, i & 1, (i & 2) ? 0x01030001 : 0x30001, (i & 4) ? 50 : 10);
            fnSetRXFrequency(1500 + (i & 7)); // resets the rig's correction while no signal is held
            ++i;
        }
    });
    // and the rig thread busy with rate steps set the manual way
    for (int i = 0; i < 50; ++i) {
        fnSetRigCtrlOptions(kPort, 0x80, 1600, 0, 0x30001, 10);
        fnSetManualRate(i % 2 ? 200 : -200);
        std::this_thread::sleep_for(5ms);
    }

    fnStopReceive(); // the worker stops the rig thread while the dialog restarts it
    done = true;
    dialog.join();
    ASSERT_TRUE(host.WaitForState(-1, 5s));
    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100);
    EXPECT_FALSE(library.Get().Rig().HasThread());
    EXPECT_EQ(ports.OpenNow(), 0);
    EXPECT_FALSE(ports.Rts());
    EXPECT_FALSE(ports.Dtr());
}
