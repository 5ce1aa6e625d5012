// Rig control through Hamlib by way of the library's exports, while receiving:
// Hamlib's dummy radio follows a synthesized drifting pass, and a rigctld that
// cannot be reached is reported while the blocks keep coming.
#include "LibraryEngine.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kAutomatic = 0x81;
constexpr auto kPatience = 60s; // only guards against a hang

// The signal as a 16-bit mono wave file.
std::string WriteSignal(const TempDir& dir, const TestSignalSettings& settings, int blocks)
{
    CSampleBlockMaker maker(7, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> sent;
    for (int i = 0; i < blocks; ++i) sent.push_back(maker.Make('A', settings.leadInS + 11.0 * i));
    std::vector<int16_t> pcm;
    for (double x : CTestSignal(settings, sent).RenderAll()) pcm.push_back(static_cast<int16_t>(std::lround(x)));
    WaveContent content;
    content.data = Pcm16(pcm);
    const std::string path = dir.File("pass.wav");
    WriteFileBytes(path, MakeWaveBytes(content));
    return path;
}

// A port of 127.0.0.1 where nothing listens.
std::string ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

struct RigStatus {
    int state = -1;
    long long radioHz = 0;
    long long movedHz = 0;
    std::string text;
};

RigStatus ReadRigStatus()
{
    RigStatus s;
    char text[300] = {};
    s.state = fnGetRigStatus(&s.radioHz, &s.movedHz, text, sizeof text);
    s.text = text;
    return s;
}

// The library's engine, a file paced faster than real time, for one test.
class PacedLibrary {
public:
    explicit PacedLibrary(std::chrono::milliseconds filePace) : library_(Parts(filePace)) {}
    ~PacedLibrary() { fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100); }

private:
    static EngineParts Parts(std::chrono::milliseconds filePace)
    {
        EngineParts parts;
        parts.timing.filePace = filePace;
        return parts;
    }
    LibraryEngine library_;
};

} // namespace

TEST(HamlibRigExports, ArgumentsTheLibraryCannotUseAreRefused)
{
    PacedLibrary library(0ms);
    const std::string longPort(CatRigSettings::kMaxPortLength + 1, 'x');
    struct Case {
        int model;
        const char* port;
        int serialSpeed, stepHz;
        int result;
    };
    const Case cases[] = {
        {0, "", 0, 10, -1},
        {2, longPort.c_str(), 0, 10, -1},
        {1, "", -9600, 10, -1},
        {1, "", 0, 0, -1},
        {1, nullptr, 0, 1, 0}, // 1 Hz steps are allowed
        {2, "127.0.0.1:1", 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.serialSpeed) + " " + std::to_string(c.stepHz));
        EXPECT_EQ(fnSetHamlibRig(c.model, c.port, c.serialSpeed, kAutomatic, 1600, 1, c.stepHz), c.result);
        const bool radioRefused = c.result == -1 && c.stepHz >= 1; // a test reading takes no step
        EXPECT_EQ(fnStartRigTest(c.model, c.port, c.serialSpeed) == -1, radioRefused);
        fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100);
        if (c.result == -1) {
            EXPECT_EQ(ReadRigStatus().state, MV_RIG_OFF);
        }
    }

    // the model list, copied into the caller's buffers
    const int count = fnGetRigModelCount();
    ASSERT_GT(count, 100);
    EXPECT_EQ(fnGetRigModel(-1, nullptr, nullptr, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(fnGetRigModel(count, nullptr, nullptr, nullptr, 0, nullptr, 0), -1);
    bool foundRigctld = false;
    for (int i = 0; i < count && !foundRigctld; ++i) {
        int model = 0, portKind = -1;
        char maker[4], name[64];
        ASSERT_EQ(fnGetRigModel(i, &model, &portKind, maker, sizeof maker, name, sizeof name), 0);
        if (model != 2) continue;
        foundRigctld = true;
        EXPECT_STREQ(maker, "Ham"); // cut to the buffer
        EXPECT_STREQ(name, "NET rigctl");
        EXPECT_EQ(portKind, MV_RIG_PORT_NETWORK);
    }
    EXPECT_TRUE(foundRigctld);
}

TEST(HamlibRigReceive, AnUnreachableRigctldIsReportedAndTheBlocksStillCome)
{
    TempDir dir;
    TestSignalSettings s;
    s.toneHz = 1610;
    s.leadInS = 0.375;
    const std::string path = WriteSignal(dir, s, 1);
    MessageQueueWindow host; // outlives the library, which may still be posting its last word
    PacedLibrary library(0ms);

    const std::string port = ClosedPort();
    ASSERT_EQ(fnSetHamlibRig(2, port.c_str(), 0, kAutomatic, 1600, 1, 10), 0);
    ASSERT_TRUE(Eventually([] { return ReadRigStatus().state == MV_RIG_RETRYING; }));
    EXPECT_EQ(ReadRigStatus().text,
              "Rig control: no answer from " + port + " (Connection refused); receiving goes on, retrying every 3 s");

    fnSetRXFrequency(1600);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    ASSERT_TRUE(host.WaitFor(Stopped, kPatience));
    const auto blocks = OfType(host.Messages(), MV_MSG_BLOCK_READY);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].wParam, 1);
    EXPECT_EQ(ReadRigStatus().state, MV_RIG_RETRYING);

    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 100);
    EXPECT_EQ(ReadRigStatus().state, MV_RIG_OFF);
    EXPECT_EQ(ReadRigStatus().text, "");
}

// The radio moves so that the tone comes back: in lower sideband the tone follows
// the dial, so the radio goes against the tone's drift; in upper sideband the tone
// moves against the dial, so the radio goes with it.
TEST(HamlibRigReceive, AutomaticTrackingMovesTheDummyRadioSoTheDriftingToneComesBack)
{
    struct Case {
        double driftHzPerS;
        int upperSideband;
        int movedSign;
    };
    const Case cases[] = {{+8.0, 0, -1}, {-8.0, 0, +1}, {+8.0, 1, +1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.driftHzPerS) + " Hz/s, USB " + std::to_string(c.upperSideband));
        TempDir dir;
        TestSignalSettings s;
        s.toneHz = 1600;
        s.driftHzPerS = c.driftHzPerS;
        s.leadInS = 1.0;
        s.gapS = 3.0;
        const std::string path = WriteSignal(dir, s, 2);
        MessageQueueWindow host;
        PacedLibrary library(20ms); // the rig thread steps in real time meanwhile

        ASSERT_EQ(fnSetHamlibRig(1, "", 0, kAutomatic, 1600, c.upperSideband, 10), 0);
        ASSERT_TRUE(Eventually([] { return ReadRigStatus().state == MV_RIG_CONNECTED; }));
        const long long startHz = ReadRigStatus().radioHz;
        fnSetRXFrequency(1600);
        ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
        ASSERT_TRUE(host.WaitFor(Stopped, kPatience));
        EXPECT_EQ(OfType(host.Messages(), MV_MSG_BLOCK_READY).size(), 2u) << "the pass was followed";

        // the last correction stays in force after the file's end
        ASSERT_TRUE(Eventually([] { return std::llabs(ReadRigStatus().movedHz) >= 50; })) << ReadRigStatus().movedHz;
        const RigStatus status = ReadRigStatus();
        EXPECT_EQ(status.movedHz > 0 ? 1 : -1, c.movedSign) << status.movedHz;
        EXPECT_EQ(status.movedHz % 10, 0) << "whole steps";
        EXPECT_EQ(status.radioHz - startHz, status.movedHz);
    }
}
