// The receive life cycle through the library's exports, with a host window that
// queues the notifications.
#include "DiskSpace.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

std::string WriteSilence(const TempDir& dir, const std::string& name, int frames)
{
    WaveContent content;
    // Two bytes per frame, each a zero 16-bit sample, so 3 * 2048 frames give 12288 bytes of data.
    content.data.assign(static_cast<size_t>(frames) * 2, 0);
    const std::string path = dir.File(name);
    WriteFileBytes(path, MakeWaveBytes(content));
    return path;
}

class ReceiveLifeCycle : public ::testing::Test {
protected:
    // Stops any receive still running, so that a failing test leaves no worker posting to a window
    // that is about to be destroyed.
    void TearDown() override { fnStopReceive(); }
    TempDir dir;
    MessageQueueWindow host;
};

} // namespace

TEST_F(ReceiveLifeCycle, AWaveFileStreamsThroughTheWorkerWithItsNotificationsInOrder)
{
    const std::string path = WriteSilence(dir, "three.wav", 3 * 2048);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    ASSERT_TRUE(host.WaitFor(Stopped, 10s));

    const auto ms = host.Messages();
    // Exactly five messages: the state 0 at the start, one display tick for each of the three
    // blocks, and the state -1 at the end.
    ASSERT_EQ(ms.size(), 5u);
    EXPECT_EQ(ms[0].message, unsigned(MV_MSG_RECEIVE_STATE));
    EXPECT_EQ(ms[0].wParam, 0);
    // 6144 frames count as 8192, so the three blocks give 26, 51 and 76 percent
    const intptr_t progress[] = {26, 51, 76};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ms[1 + i].message, unsigned(MV_MSG_DISPLAY_TICK));
        EXPECT_EQ(ms[1 + i].wParam, progress[i]);
        EXPECT_EQ(ms[1 + i].lParam, 0);
    }
    EXPECT_GE(ms[1].at - ms[0].at, 500ms) << "no display tick before the half-second pause";
    EXPECT_EQ(ms[4].message, unsigned(MV_MSG_RECEIVE_STATE));
    // The -1 state is the stop. It comes after the last tick with no further tick, because the
    // file's end ends the receive.
    EXPECT_EQ(ms[4].wParam, -1);
    EXPECT_EQ(LibraryErrorText(), "") << "the end of a file is no error";
}

TEST_F(ReceiveLifeCycle, AStartWhileRunningStartsNoSecondWorker)
{
    const std::string path = WriteSilence(dir, "long.wav", 40 * 2048);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    MessageQueueWindow second;
    // The second start returns 0 without starting anything. It only points the running worker's
    // notifications at the new window.
    EXPECT_EQ(fnStartWaveReceive(second.Window(), path.c_str(), 1, 0), 0) << "the running worker's state";
    ASSERT_TRUE(second.WaitFor(HasTick, 5s)) << "the stored window is replaced";
    fnStopReceive();

    auto all = host.Messages();
    const auto more = second.Messages();
    all.insert(all.end(), more.begin(), more.end());
    const auto states = OfType(all, MV_MSG_RECEIVE_STATE);
    // Only one worker ran, so only one 0 and one -1 appear across both windows' messages together.
    ASSERT_EQ(states.size(), 2u) << "one worker: one 0 and one -1";
    EXPECT_EQ(states.front().wParam, 0);
    EXPECT_EQ(states.back().wParam, -1);
}

TEST_F(ReceiveLifeCycle, StopEndsAfterTheCurrentBlockAndKeepsTheProgress)
{
    const std::string path = WriteSilence(dir, "long.wav", 40 * 2048);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    ASSERT_TRUE(host.WaitFor([](const auto& ms) { return OfType(ms, MV_MSG_DISPLAY_TICK).size() >= 2; }, 5s));
    fnStopReceive();
    const auto ms = host.Messages();
    ASSERT_TRUE(Stopped(ms));
    const auto ticks = OfType(ms, MV_MSG_DISPLAY_TICK);
    EXPECT_LT(ticks.size(), 40u);
    // The final stop message carries in lParam the progress of the last tick that was sent, so the
    // host keeps where the receive stopped.
    EXPECT_EQ(ms.back().lParam, ticks.back().wParam);
    EXPECT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0) << "and a new receive can begin";
}

TEST_F(ReceiveLifeCycle, FilesTheReceiverCannotUseStartNothing)
{
    std::string out;
    ASSERT_EQ(RunCommand("sox -n -r 8000 -b 16 -c 2 " + dir.File("stereo.wav") + " synth 1 sine 440", &out), 0);
    ASSERT_EQ(RunCommand("sox -n -r 16000 -b 16 -c 1 " + dir.File("16k.wav") + " synth 1 sine 440", &out), 0);
    for (const char* name : {"stereo.wav", "16k.wav"}) {
        // Set to -5 beforehand so that a refused check can be seen to leave the frame count
        // untouched.
        int frames = -5;
        EXPECT_EQ(fnCheckWavePath(dir.File(name).c_str(), &frames), 32) << name;
        EXPECT_EQ(frames, -5);
        // A start refuses the file with the same code 32 that the check gives, before any worker
        // runs.
        EXPECT_EQ(fnStartWaveReceive(host.Window(), dir.File(name).c_str(), 1, 0), 32) << name;
        EXPECT_EQ(LibraryErrorText(), "Wave file is not 8000Hz, Mono format");
    }
    // What the user is told names the file and says what is wrong with it. A FIFO
    // or a device is refused at once rather than waited on.
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int code;
        std::string detail;
    } unusable[] = {
        {"missing.wav", 101, dir.File("missing.wav") + ": cannot open the file: No such file or directory"},
        {"fifo.wav", 101, dir.File("fifo.wav") + ": cannot open the file: not a regular file"},
        {"16k.wav", 32, dir.File("16k.wav") + ": Wave file is not 8000Hz, Mono format"},
    };
    for (const Case& c : unusable) {
        EXPECT_EQ(fnStartWaveReceive(host.Window(), dir.File(c.name).c_str(), 1, 0), c.code) << c.name;
        char detail[300];
        // The return value is the detail's length in characters, and the buffer receives the text
        // naming the file and the reason.
        EXPECT_EQ(fnGetErrorDetail(detail, sizeof detail), static_cast<int>(c.detail.size()));
        EXPECT_EQ(detail, c.detail);
    }
    // A device is refused with 101 instead of being read. A read from /dev/zero would never end.
    EXPECT_EQ(fnCheckWavePath("/dev/zero", nullptr), 101);
    EXPECT_EQ(LibraryErrorText(), "") << "not the text of the failure before";
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(host.Messages().empty()) << "nothing started";

    int frames = 0;
    EXPECT_EQ(fnCheckWavePath(WriteSilence(dir, "ok.wav", 12345).c_str(), &frames), 0);
    EXPECT_EQ(frames, 12345) << "the probe reports frames, not whole blocks";
    // The buffer is prefilled with "x" so that the test shows a success writes an empty string
    // rather than leaving the buffer alone.
    char detail[8] = "x";
    EXPECT_EQ(fnGetErrorDetail(detail, sizeof detail), 0);
    EXPECT_STREQ(detail, "") << "a success leaves no detail";
}

TEST_F(ReceiveLifeCycle, AProbeDuringAReceiveDoesNotDisturbIt)
{
    const std::string path = WriteSilence(dir, "ten.wav", 10 * 2048);
    const std::string other = WriteSilence(dir, "other.wav", 3000);
    std::string out;
    ASSERT_EQ(RunCommand("sox -n -r 16000 -b 16 -c 1 " + dir.File("16k.wav") + " synth 1 sine 440", &out), 0);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    while (!Stopped(host.Messages())) {
        int frames = 0;
        EXPECT_EQ(fnCheckWavePath(other.c_str(), &frames), 0);
        EXPECT_EQ(frames, 3000);
        // a probe's failure is its answer alone, never a state of the receive
        EXPECT_EQ(fnCheckWavePath(dir.File("16k.wav").c_str(), &frames), 32);
        EXPECT_EQ(fnStartWaveReceive(host.Window(), dir.File("missing.wav").c_str(), 1, 0), 101);
        std::this_thread::sleep_for(20ms);
    }
    const auto ticks = host.OfType(MV_MSG_DISPLAY_TICK);
    ASSERT_EQ(ticks.size(), 10u) << "every block of the file was read";
    // Progress counts the file as one block longer than it is: 10 * 2048 * 100 / (11 * 2048) = 90,
    // plus 1 gives 91 for the last tick.
    EXPECT_EQ(ticks.back().wParam, 10 * 2048 * 100 / (11 * 2048) + 1);
    EXPECT_EQ(ReceiveStates(host.Messages()), (std::vector<intptr_t>{0, -1}));
}

TEST_F(ReceiveLifeCycle, AStartOffsetAtOrBeyondTheEndPlaysTheWholeFile)
{
    const std::string path = WriteSilence(dir, "three.wav", 3 * 2048);
    // 300000 s is past what 32-bit frame arithmetic holds
    for (int offset : {1, 300000, 2147483647}) {
        SCOPED_TRACE(offset);
        host.Clear();
        ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, offset), 0);
        ASSERT_TRUE(host.WaitFor(Stopped, 10s));
        EXPECT_EQ(host.OfType(MV_MSG_DISPLAY_TICK).size(), 3u);
    }
}

TEST_F(ReceiveLifeCycle, AWorkerThatOutlivesStopsWaitIsNeverHeardAgainAndIsFinishedOffBeforeTheNextStart)
{
    // A host whose window blocks (which it must not) holds the worker in a display
    // tick until the test lets it go: Stop must return after its own wait all the
    // same, and the host must hear nothing more of that receive.
    EngineParts parts;
    // A stop wait of 50 ms lets Stop give up on the held worker quickly.
    parts.timing.stopWait = 50ms;
    LibraryEngine library(parts);
    std::mutex gate;
    std::condition_variable released;
    bool letGo = false;
    std::atomic<bool> held{false};
    host.onPost = [&](const Message& m) {
        // With 40 blocks, tick k is k * 100 / 41 + 1, so the fourth tick (400 / 41 + 1 = 10) is
        // the first one held. Earlier ticks and all other messages pass through.
        if (m.message != MV_MSG_DISPLAY_TICK || m.wParam < 10) return;
        held = true;
        std::unique_lock<std::mutex> lock(gate);
        released.wait(lock, [&] { return letGo; });
    };
    const std::string path = WriteSilence(dir, "long.wav", 40 * 2048);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    // Waits until the worker is really blocked inside the window's post before stopping.
    ASSERT_TRUE(host.WaitFor([&](const auto&) { return held.load(); }, 10s));
    fnStopReceive(); // returns although the worker is held
    // The count is taken while the worker is still held. Anything the host hears later beyond the
    // held tick would be the late worker speaking after the stop.
    const size_t heardBeforeRelease = host.Messages().size();
    {
        std::lock_guard<std::mutex> lock(gate);
        letGo = true;
    }
    released.notify_all();

    MessageQueueWindow next;
    // The start must first wait for the released worker to finish, then run its own receive on the
    // new window.
    EXPECT_EQ(fnStartWaveReceive(next.Window(), path.c_str(), 1, 0), 0) << "joins the late worker first";
    EXPECT_TRUE(next.WaitFor(HasTick, 5s));
    fnStopReceive();
    EXPECT_TRUE(Stopped(next.Messages()));

    // The held tick is recorded once it is let go; nothing came after it.
    const auto heard = host.Messages();
    ASSERT_EQ(heard.size(), heardBeforeRelease + 1);
    EXPECT_EQ(heard.back().message, unsigned(MV_MSG_DISPLAY_TICK));
}

TEST(ReceiveSettings, RecordingLimitFollowsTheFreeSpace)
{
    struct Case {
        int64_t freeBytes;
        // Cases pair the free bytes that are set with the recording limit expected back.
        int limit;
    } cases[] = {
        {10000000, 9000000}, {64000000, 57600000}, {100000000, 57600000}, {10000000000LL, 57600000}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SetFreeDiskBytesForTesting(c.freeBytes);
        EXPECT_EQ(fnSetOutWavePath("/tmp/rec.wav", 0), c.limit) << c.freeBytes << " bytes free";
    }
    SetFreeDiskBytesForTesting(-1);
}

TEST(ReceiveSettings, FixedAnswersAndFrequencyClamps)
{
    EXPECT_EQ(fnGetDLLVersion(), MORAVEL_VERSION);
    EXPECT_GE(MORAVEL_VERSION, 127) << "the first version with exports after the 22";
    int sync[10] = {};
    // The sync data is fixed: the return value and every one of the ten values are 500.
    EXPECT_EQ(fnGetSyncData(sync), 500);
    for (int v : sync) EXPECT_EQ(v, 500);
    double a = 1, b = 1;
    EXPECT_EQ(fnGetDebugData(&a, &b), 0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);

    struct Case {
        int asked;
        int tuned;
    } cases[] = {{100, 200}, {5000, 3400}, {1600, 1600}, {200, 200}, {3400, 3400}};
    for (const Case& c : cases) {
        fnSetRXFrequency(c.asked);
        int hz = 0;
        double drift = 1;
        fnGetRXFrequency(&hz, &drift);
        EXPECT_EQ(hz, c.tuned) << "asked " << c.asked;
    }
}

TEST(ReceiveSettings, WithoutAControllerEveryExportIsInert)
{
    // Removes the engine so that every export runs with no controller. The engine that was there
    // is kept to be put back at the end.
    CEngine* saved = ReplaceEngineForTesting(nullptr);
    MessageQueueWindow host;
    int frames = -3;
    int values[1024] = {};
    // Sentinel values in the outputs show that the inert exports write nothing: 42, 7, "untouched"
    // for the error string, and -7 for the frequency.
    values[5] = 42;
    unsigned char block[514] = {7};
    char text[80] = "untouched";
    double a = 1, b = 1, error = 9;
    int hz = -7;
    double drift = -7;

    // The starts return 0 even for a file that does not exist, since there is no engine to try
    // them.
    EXPECT_EQ(fnStartSoundReceive(host.Window(), -1, 0, 1), 0);
    EXPECT_EQ(fnStartWaveReceive(host.Window(), "/nonexistent.wav", 1, 0), 0);
    fnStopReceive();
    fnSetRxMode(0);
    EXPECT_EQ(fnCheckWavePath("/nonexistent.wav", &frames), 0);
    EXPECT_EQ(frames, -3);
    EXPECT_EQ(fnSetOutWavePath("/tmp/x.wav", 0), 0);
    EXPECT_EQ(fnSetRigCtrlOptions(1, 1, 1600, 0, 0x30001, 10), 0);
    EXPECT_EQ(fnCheckComPort(1), 0);
    EXPECT_EQ(fnSetManualRate(5), 0);
    fnSetRXFrequency(1000);
    fnGetRXFrequency(&hz, &drift);
    EXPECT_EQ(hz, -7);
    fnSetFFTParams(5, 255.0, 20);
    EXPECT_EQ(fnGetFFTData(values, 0, 10, &error), 0);
    EXPECT_EQ(values[5], 42);
    EXPECT_EQ(error, 9);
    EXPECT_EQ(fnGetDataBlock(block), 0);
    EXPECT_EQ(block[0], 7);
    fnGetErrorString(text);
    // The error string is the one output that is written, as an empty string, rather than left as
    // it was.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(fnGetDebugData(&a, &b), 0);
    EXPECT_EQ(a, 0.0);
    // With no engine even the version reads 0.
    EXPECT_EQ(fnGetDLLVersion(), 0);
    EXPECT_EQ(fnGetSyncData(values), 0);
    fnGetVectorData(values);
    EXPECT_EQ(values[5], 42);
    EXPECT_EQ(fnGetDopCorrectionRate(), 0);
    fnPauseOutWave(1);
    EXPECT_EQ(fnSetCmdStrings("U", "D"), 0);
    // No export posted anything to the host window.
    EXPECT_TRUE(host.Messages().empty());

    // Puts the saved engine back so that later tests in the same process have a working library.
    ReplaceEngineForTesting(saved);
}
