// Receiving from the sound card through the library's exports: the worker against
// a fake device that completes buffers on its own thread, and the real sound layer
// as far as it runs on a machine without a sound card.
#include "DiskSpace.h"
#include "FakeAudioInput.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

constexpr int kBlock = 2048;

bool IsState(const Message& m, int state) { return m.message == MV_MSG_RECEIVE_STATE && m.wParam == state; }

// The serial number of each recorded block, as sox reads the file back (the fake
// device fills buffer n with samples n * 257).
std::vector<int> RecordedSerials(const TempDir& dir, const std::string& wave)
{
    const std::string raw = dir.File("back.raw");
    std::string out;
    EXPECT_EQ(RunCommand("sox '" + wave + "' -t s16 '" + raw + "'", &out), 0) << out;
    const auto bytes = ReadFileBytes(raw);
    EXPECT_EQ(bytes.size() % (2 * kBlock), 0u);
    std::vector<int> serials;
    for (size_t at = 0; at + 2 * kBlock <= bytes.size(); at += 2 * kBlock) {
        const int16_t first = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
        for (size_t i = at; i < at + 2 * kBlock; i += 2) {
            EXPECT_EQ(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)), first) << "a block is one buffer";
        }
        serials.push_back(first / 257);
    }
    return serials;
}

std::string Soxi(const std::string& option, const std::string& wave)
{
    std::string out;
    EXPECT_EQ(RunCommand("soxi " + option + " '" + wave + "'", &out), 0) << out;
    return out;
}

// shorter than the library's 2 s, so that the time-out costs the test less
constexpr std::chrono::milliseconds kCaptureTimeout{1000};

class SoundReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A real device's pace while the worker opens and takes its half-second
        // pause; the tests speed it up once blocks flow.
        device.SetPeriod(256ms);
        EngineParts parts;
        parts.audioInput = [this] { return device.NewInput(); };
        parts.timing.captureTimeout = kCaptureTimeout;
        library = std::make_unique<LibraryEngine>(parts);
    }
    void TearDown() override
    {
        fnStopReceive();
        fnPauseOutWave(0);
        library.reset();
        SetFreeDiskBytesForTesting(-1);
    }

    bool WaitForTicks(size_t n, std::chrono::milliseconds timeout = 10s)
    {
        return host.WaitFor([n](const auto& ms) { return OfType(ms, MV_MSG_DISPLAY_TICK).size() >= n; }, timeout);
    }

    // The host's window blocks the worker once, on the given display tick, for
    // longer than three buffers take: the capture overflows.
    void StallWorkerOnTick(int tick, std::chrono::milliseconds stall)
    {
        host.onPost = [this, tick, stall](const Message& m) {
            if (m.message == MV_MSG_DISPLAY_TICK && ++ticksSeen_ == tick) std::this_thread::sleep_for(stall);
        };
    }

    FakeAudioDevice device;
    std::unique_ptr<LibraryEngine> library;
    TempDir dir;
    MessageQueueWindow host;

private:
    std::atomic<int> ticksSeen_{0};
};

} // namespace

TEST_F(SoundReceive, ARecordingSkipsThePauseAndEndsTheReceiveAtItsLimit)
{
    SetFreeDiskBytesForTesting(45512);
    const std::string wave = dir.File("rec.wav");
    ASSERT_EQ(fnSetOutWavePath(wave.c_str(), 0), 10 * 2 * kBlock) << "nine tenths of the free space: ten blocks";

    ASSERT_EQ(fnStartSoundReceive(host.Window(), -1, 1, 1), 0);
    EXPECT_EQ(device.LastDevice(), -1);
    ASSERT_TRUE(WaitForTicks(1));
    device.SetPeriod(100ms);
    ASSERT_TRUE(WaitForTicks(3));
    fnPauseOutWave(1);
    ASSERT_TRUE(WaitForTicks(7));
    fnPauseOutWave(0);
    ASSERT_TRUE(host.WaitFor(Stopped, 10s)) << "a full recording ends the receive";

    const auto ms = host.Messages();
    EXPECT_TRUE(IsState(ms.front(), 0));
    EXPECT_EQ(ReceiveStates(ms), (std::vector<intptr_t>{0, -1})) << "no overflow, and the limit is no error";
    EXPECT_EQ(LibraryErrorText(), "");

    // progress is the share of the limit used; while paused it stands still
    const auto ticks = OfType(ms, MV_MSG_DISPLAY_TICK);
    int pausedCycles = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].wParam % 10, 0);
        if (i > 0 && ticks[i].wParam == ticks[i - 1].wParam) ++pausedCycles;
        if (i > 0) {
            EXPECT_GE(ticks[i].wParam, ticks[i - 1].wParam);
        }
    }
    EXPECT_EQ(ticks.front().wParam, 10);
    EXPECT_EQ(ticks.back().wParam, 90) << "the tenth block closes the recording before its tick";
    EXPECT_GE(pausedCycles, 2);
    EXPECT_EQ(ms.back().lParam, 90);

    EXPECT_EQ(Soxi("-r", wave), "8000\n");
    EXPECT_EQ(Soxi("-c", wave), "1\n");
    EXPECT_EQ(Soxi("-s", wave), "20480\n");
    const std::vector<int> serials = RecordedSerials(dir, wave);
    ASSERT_EQ(serials.size(), 10u);
    int skipped = 0;
    for (size_t i = 1; i < serials.size(); ++i) {
        ASSERT_GT(serials[i], serials[i - 1]) << "in order, none twice";
        skipped += serials[i] - serials[i - 1] - 1;
    }
    EXPECT_EQ(skipped, pausedCycles) << "exactly the blocks of the paused cycles are missing";

    EXPECT_EQ(device.Opens(), 1);
    EXPECT_EQ(device.Closes(), 1);
    EXPECT_EQ(device.QueuedBuffers(), 0) << "every buffer came back";
}

TEST_F(SoundReceive, AnOverflowOrATimeOutShowsCpuTooSlowAndTheReceiveGoesOn)
{
    enum Stimulus { kWorkerStalls, kDeviceFallsSilent };
    struct Case {
        Stimulus stimulus;
        bool record;
    } cases[] = {{kWorkerStalls, false}, {kDeviceFallsSilent, true}};
    SetFreeDiskBytesForTesting(10000000);
    const std::string wave = dir.File("rec.wav");
    ASSERT_GT(fnSetOutWavePath(wave.c_str(), 0), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.stimulus == kWorkerStalls ? "overflow" : "time-out while recording");
        host.Clear();
        const int opensBefore = device.Opens();
        // at the pace of real audio, which leaves the worker room on a busy machine
        device.SetPeriod(256ms);
        if (c.stimulus == kWorkerStalls) StallWorkerOnTick(3, 1000ms);

        ASSERT_EQ(fnStartSoundReceive(host.Window(), 2, c.record ? 1 : 0, 1), 0);
        EXPECT_EQ(device.LastDevice(), 2);
        ASSERT_TRUE(WaitForTicks(1));
        const auto before = std::chrono::steady_clock::now();
        if (c.stimulus == kDeviceFallsSilent) {
            ASSERT_TRUE(WaitForTicks(3));
            device.SetPeriod(0ms);
        }
        ASSERT_TRUE(host.WaitForState(3, 10s));
        if (c.stimulus == kDeviceFallsSilent) {
            EXPECT_GE(std::chrono::steady_clock::now() - before, kCaptureTimeout) << "the time-out without a buffer";
            device.SetPeriod(256ms);
        }
        ASSERT_TRUE(host.WaitFor(
            [](const auto& ms) {
                size_t at = 0;
                while (at < ms.size() && !IsState(ms[at], 3)) ++at;
                return OfType(std::vector<Message>(ms.begin() + at, ms.end()), MV_MSG_DISPLAY_TICK).size() >= 4;
            },
            10s))
            << "blocks flow again";
        fnStopReceive();
        host.onPost = nullptr;

        const auto ms = host.Messages();
        size_t at = 0;
        while (!IsState(ms[at], 3)) ++at;
        ASSERT_LT(at + 2, ms.size());
        ASSERT_GT(at, 0u);
        EXPECT_EQ(ms[at + 1].message, unsigned(MV_MSG_DISPLAY_TICK)) << "the cycle goes on";
        EXPECT_TRUE(IsState(ms[at + 2], 0)) << "and the demodulator's state follows in the same cycle";
        EXPECT_EQ(ReceiveStates(ms), (std::vector<intptr_t>{0, 3, 0, -1}));
        EXPECT_EQ(LibraryErrorText(), "");
        EXPECT_EQ(device.Opens() - opensBefore, 2) << "closed and opened again";
        EXPECT_EQ(device.QueuedBuffers(), 0);

        const auto ticks = OfType(ms, MV_MSG_DISPLAY_TICK);
        if (!c.record) {
            for (const auto& tick : ticks) EXPECT_EQ(tick.wParam, 0) << "no recording: no progress";
            continue;
        }
        EXPECT_EQ(ms[at + 1].wParam, ms[at - 1].wParam) << "the restarted cycle records nothing";
        const std::vector<int> serials = RecordedSerials(dir, wave);
        EXPECT_EQ(serials.size(), ticks.size() - 1) << "every cycle but the restarted one wrote its block";
        for (size_t i = 1; i < serials.size(); ++i) EXPECT_GT(serials[i], serials[i - 1]) << "no block twice";
    }
}

TEST_F(SoundReceive, AReopenThatFailsEndsTheReceiveAndKeepsTheRecording)
{
    SetFreeDiskBytesForTesting(10000000);
    const std::string wave = dir.File("rec.wav");
    ASSERT_GT(fnSetOutWavePath(wave.c_str(), 0), 0);
    device.FailOpens({0, 4});
    StallWorkerOnTick(3, 500ms);

    ASSERT_EQ(fnStartSoundReceive(host.Window(), -1, 1, 1), 0);
    ASSERT_TRUE(WaitForTicks(1));
    device.SetPeriod(50ms);
    ASSERT_TRUE(host.WaitFor(Stopped, 10s));

    const auto ms = host.Messages();
    EXPECT_EQ(ReceiveStates(ms), (std::vector<intptr_t>{0, 3, 23, -1}));
    EXPECT_EQ(LibraryErrorText(), "Device already allocated");
    EXPECT_EQ(device.Closes(), 1);
    EXPECT_EQ(device.QueuedBuffers(), 0);
    // Three blocks come before the stall; a machine too busy for the device's pace
    // overflows sooner, with fewer. Either way each tick's block is kept.
    const size_t ticks = OfType(ms, MV_MSG_DISPLAY_TICK).size();
    EXPECT_LE(ticks, 3u);
    EXPECT_EQ(RecordedSerials(dir, wave).size(), ticks) << "every block before the failed reopen, in a complete file";
}

TEST_F(SoundReceive, ASourceThatCannotBeOpenedStartsNothing)
{
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int openFailure;
        std::string recordingPath;
        const char* text;
        std::string detail; // fnGetErrorDetail: which file and why
    } cases[] = {
        {"no sound card", 2, "", "Bad Device ID\nIs Soundcard Present?", "Bad Device ID\nIs Soundcard Present?"},
        {"device busy", 4, "", "Device already allocated", "Device already allocated"},
        {"recording folder missing", 0, dir.File("missing/rec.wav"), "Unknown Error",
         dir.File("missing/rec.wav") + ": cannot create or write the recording: No such file or directory"},
        {"recording into a FIFO", 0, dir.File("fifo.wav"), "Unknown Error",
         dir.File("fifo.wav") + ": cannot open the recording to add to it: not a regular file"},
    };
    SetFreeDiskBytesForTesting(10000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Clear();
        device.FailOpens({c.openFailure});
        const int record = c.recordingPath.empty() ? 0 : 1;
        if (record) fnSetOutWavePath(c.recordingPath.c_str(), 1);
        const int result = fnStartSoundReceive(host.Window(), -1, record, 1);
        if (c.openFailure) {
            EXPECT_EQ(result, c.openFailure);
        } else {
            EXPECT_GT(result, 100) << "the wave file object's code";
        }
        EXPECT_EQ(LibraryErrorText(), c.text);
        char detail[300];
        fnGetErrorDetail(detail, sizeof detail);
        EXPECT_EQ(detail, c.detail);
        ASSERT_TRUE(host.WaitFor(Stopped, 2s));
        EXPECT_EQ(ReceiveStates(host.Messages()), (std::vector<intptr_t>{-1})) << "notifications were not yet on";
        EXPECT_EQ(device.Opens(), device.Closes());
        EXPECT_EQ(device.QueuedBuffers(), 0);
    }
}

// Many hw: devices open only at their own rate and channel count: such a device is
// captured at its format and its first channel recorded (and received) at 8000
// samples/s mono; a device whose own format cannot be converted keeps the refusal.
TEST_F(SoundReceive, ADeviceThatRefuses8000HzMonoIsResampledFromItsOwnFormat)
{
    SetFreeDiskBytesForTesting(10000000);
    const std::string wave = dir.File("rec.wav");
    ASSERT_GT(fnSetOutWavePath(wave.c_str(), 0), 0);
    device.AcceptOnly(WaveFormat::Pcm16(48000, 2));
    // the left channel holds 3000 throughout, the right -20000
    device.SetFill([](uint8_t* data, int bytes, int) {
        const std::vector<uint8_t> frame = Pcm16({3000, -20000});
        for (int i = 0; i + 4 <= bytes; i += 4) std::copy(frame.begin(), frame.end(), data + i);
    });

    ASSERT_EQ(fnStartSoundReceive(host.Window(), -1, 1, 1), 0);
    EXPECT_EQ(device.LastFormat().samplesPerSecond, 48000u);
    EXPECT_EQ(device.LastFormat().channels, 2);
    ASSERT_TRUE(WaitForTicks(1));
    device.SetCompleteOnQueue(true); // paced by the worker, however busy the machine
    ASSERT_TRUE(WaitForTicks(4));
    fnStopReceive();
    EXPECT_EQ(ReceiveStates(host.Messages()), (std::vector<intptr_t>{0, -1}));

    EXPECT_EQ(Soxi("-r", wave), "8000\n");
    EXPECT_EQ(Soxi("-c", wave), "1\n");
    const std::string raw = dir.File("back.raw");
    std::string out;
    ASSERT_EQ(RunCommand("sox '" + wave + "' -t s16 '" + raw + "'", &out), 0) << out;
    const std::vector<uint8_t> bytes = ReadFileBytes(raw);
    ASSERT_GE(bytes.size(), 4u * 2 * kBlock);
    for (size_t i = 2 * kBlock; i < bytes.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        ASSERT_NEAR(sample, 3000, 2) << "sample " << i / 2 << ": the first channel, once the filter has settled";
    }

    host.Clear();
    device.AcceptOnly(WaveFormat::Pcm16(4000, 1)); // too slow to convert from
    EXPECT_EQ(fnStartSoundReceive(host.Window(), -1, 0, 1), 32);
    EXPECT_EQ(LibraryErrorText(), "Wave file is not 8000Hz, Mono format");
}

TEST(SoundReceiveOnThisMachine, AMissingSoundCardIsABadDevice)
{
    // The real sound layer: the default device when there is none, and a number
    // past the last input device on any machine.
    const int inputs = static_cast<int>(AudioInputDeviceNames().size());
    for (int device : {-1, inputs}) {
        SCOPED_TRACE(device);
        if (device == -1 && inputs > 0) continue; // this machine has a sound card
        MessageQueueWindow host;
        EXPECT_EQ(fnStartSoundReceive(host.Window(), device, 0, 1), 2);
        EXPECT_EQ(LibraryErrorText(), "Bad Device ID\nIs Soundcard Present?");
        ASSERT_TRUE(host.WaitFor(Stopped, 2s));
        EXPECT_EQ(ReceiveStates(host.Messages()), (std::vector<intptr_t>{-1}));
    }
    if (inputs > 0) GTEST_SKIP() << "the default device was not tried: this machine has an input device";
}
