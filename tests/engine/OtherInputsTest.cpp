// Receiving from the inputs beyond the sound card and the 8000 Hz wave file: a
// synthesized pass arrives as UDP datagrams, through a pipe or as a recording in
// another format, and the worker finds the same blocks as in the 8000 Hz original.
#include "Engine.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

struct Received {
    bool good = false;
    TelemetryBlock bytes{};
    long long frame = 0; // the receiver's samples when it was complete
    bool operator==(const Received& o) const { return good == o.good && bytes == o.bytes && frame == o.frame; }
};

class OtherInputs : public ::testing::Test {
protected:
    // Unpaced files; a shorter wait for no audio than the 2 s the library keeps, so
    // that a slow machine still sees a pause of the sender.
    static EngineParts Parts()
    {
        EngineParts parts;
        parts.timing.filePace = 0ms;
        parts.timing.noAudio = 1000ms;
        return parts;
    }

    void SetUp() override
    {
        TestSignalSettings s;
        s.leadInS = 0.5;
        s.gapS = 0.3;
        s.noise = true;
        s.ebN0Db = 25;
        CSampleBlockMaker maker(7, CSampleBlockMaker::DefaultStartUtc());
        std::vector<int16_t> pcm;
        const std::vector<TelemetryBlock> blocks{maker.Make('A', 0.5), maker.Make('E', 11.5), maker.Make('K', 22.5)};
        for (double x : CTestSignal(s, blocks).RenderAll()) pcm.push_back(static_cast<int16_t>(std::lround(x)));
        WaveContent content;
        content.data = Pcm16(pcm);
        original = dir.File("pass.wav");
        WriteFileBytes(original, MakeWaveBytes(content));

        host.onPost = [this](const Message& m) {
            if (m.message != MV_MSG_BLOCK_READY) return;
            Received r;
            r.good = engine.Receiver().CopyBlock(r.bytes.data()) == 1;
            r.frame = engine.Receiver().ReceivedFrames();
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(r);
        };
    }
    void TearDown() override { engine.Stop(); }

    // The pass as sox writes it: "-t raw -e signed -b 16" and the given options, and
    // then the given seconds of silence, as a live stream goes on after the pass.
    std::vector<uint8_t> Raw(const std::string& soxOptions, const char* silenceS = "0")
    {
        const std::string raw = dir.File("pass.raw");
        std::string out;
        EXPECT_EQ(RunCommand("sox '" + original + "' -t raw -e signed -b 16 " + soxOptions + " '" + raw + "' pad 0 " +
                                 silenceS,
                             &out),
                  0)
            << out;
        return ReadFileBytes(raw);
    }

    // The blocks the worker finds in a recording.
    std::vector<Received> ReceiveFile(const std::string& path)
    {
        ClearReceived();
        host.Clear();
        EXPECT_EQ(engine.StartAudioFile(host.Window(), path, 0, 0, true), 0);
        EXPECT_TRUE(host.WaitFor(Stopped, 60s));
        engine.Stop();
        return Blocks();
    }

    // Waits until the worker has found `count` blocks, as long as a busy machine needs.
    bool WaitForBlocks(size_t count)
    {
        return Eventually([&] { return Blocks().size() >= count; }, 120s);
    }

    std::vector<Received> Blocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    void ClearReceived()
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }

    // Sends the datagrams no faster than the receiver takes them in: a few in flight
    // and at most a second of audio waiting, so that none is lost however busy the
    // machine.
    bool SendPaced(const std::vector<uint8_t>& audio, int rate, size_t fromByte = 0, size_t toByte = SIZE_MAX)
    {
        const std::vector<uint8_t> part(audio.begin() + static_cast<std::ptrdiff_t>(fromByte),
                                        audio.begin() + static_cast<std::ptrdiff_t>(std::min(toByte, audio.size())));
        long long sent = engine.NetworkStatus().datagrams;
        return SendInDatagrams(engine.NetworkStatus().port, part, 1472, [this, rate, &sent] {
            const CEngine::NetworkAudioStatus status = engine.NetworkStatus();
            if (sent - status.datagrams >= 16 || status.waitingFrames >= rate) return false;
            ++sent;
            return true;
        });
    }

    TempDir dir;
    std::string original;
    CEngine engine{Parts()};
    MessageQueueWindow host;
    std::mutex mutex;
    std::vector<Received> received;
};

NetworkAudioSettings OnAnyPort(int rate, int channels)
{
    NetworkAudioSettings settings;
    settings.port = 0;
    settings.format.sampleRate = rate;
    settings.format.channels = channels;
    return settings;
}

} // namespace

// Stereo at 48000 samples/s as an SDR program sends it, recorded as it comes: the
// same blocks at the same audio times, and a recording at 8000 samples/s mono that
// gives them again.
TEST_F(OtherInputs, UdpAudioGivesTheOriginalsBlocksAndIsRecordedAt8000HzMono)
{
    const std::vector<Received> expected = ReceiveFile(original);
    ASSERT_EQ(expected.size(), 3u);
    for (const Received& r : expected) EXPECT_TRUE(r.good);
    const std::vector<uint8_t> audio = Raw("-r 48000 -c 2", "1");

    ClearReceived();
    const std::string recording = dir.File("recording.wav");
    ASSERT_GT(engine.Recording().SetPath(recording, false), 0);
    ASSERT_EQ(engine.StartNetworkAudio(host.Window(), OnAnyPort(48000, 2), 1, 1), 0);
    ASSERT_TRUE(SendPaced(audio, 48000));
    ASSERT_TRUE(WaitForBlocks(3));
    engine.Stop();
    EXPECT_EQ(Blocks(), expected);
    const CEngine::NetworkAudioStatus status = engine.NetworkStatus();
    EXPECT_EQ(status.datagrams, static_cast<long long>((audio.size() + 1471) / 1472));
    EXPECT_EQ(status.droppedFrames, 0);

    for (const auto& [option, value] : {std::pair{"-r", "8000\n"}, {"-c", "1\n"}, {"-b", "16\n"}}) {
        std::string out;
        ASSERT_EQ(RunCommand(std::string("soxi ") + option + " '" + recording + "'", &out), 0) << out;
        EXPECT_EQ(out, value) << option;
    }
    EXPECT_EQ(ReceiveFile(recording), expected) << "the recording holds what was received";
}

// The sender stops for three seconds between two blocks' worth of datagrams: the
// host is told that no audio is arriving, and receiving goes on when it does.
TEST_F(OtherInputs, APauseInTheUdpAudioShowsNoAudioAndReceivingGoesOn)
{
    const std::vector<Received> expected = ReceiveFile(original);
    const std::vector<uint8_t> audio = Raw("-r 48000 -c 1", "1");
    host.Clear();
    ClearReceived();
    // a shorter wait than the 2 s the source keeps by default (tested with a clock of
    // its own), so that a slow machine still sees the pause
    ASSERT_EQ(engine.StartNetworkAudio(host.Window(), OnAnyPort(48000, 1), 0, 1), 0);
    const size_t middle = audio.size() / 2 & ~size_t(1);
    ASSERT_TRUE(SendPaced(audio, 48000, 0, middle));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(SendPaced(audio, 48000, middle));
    ASSERT_TRUE(WaitForBlocks(3));
    engine.Stop();

    EXPECT_EQ(Blocks(), expected);
    const std::vector<intptr_t> states = ReceiveStates(host.Messages());
    const auto noAudio = std::find(states.begin(), states.end(), MV_STATE_NO_AUDIO);
    ASSERT_NE(noAudio, states.end());
    EXPECT_EQ(std::count(states.begin(), states.end(), MV_STATE_NO_AUDIO), 1) << "once for the one pause";
    ASSERT_GE(states.end() - noAudio, 2);
    EXPECT_GE(noAudio[1], MV_STATE_LOOKING_FOR_SIGNAL) << "the demodulator's state follows";
    EXPECT_LE(noAudio[1], MV_STATE_READING_BLOCK);
    EXPECT_EQ(states.back(), MV_STATE_STOPPED);
}

// Raw audio through a pipe in pieces that cut its frames: the same blocks, and the
// end of the input ends the receive as the end of a file does.
TEST_F(OtherInputs, APipeGivesTheOriginalsBlocksAndItsEndEndsTheReceive)
{
    const std::vector<Received> expected = ReceiveFile(original);
    const std::vector<uint8_t> audio = Raw("-r 44100 -c 2");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (size_t at = 0; at < audio.size(); at += 1001) {
            const size_t n = std::min<size_t>(1001, audio.size() - at);
            if (write(ends[1], audio.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(ends[1]);
    });

    host.Clear();
    ClearReceived();
    ASSERT_EQ(engine.StartStreamAudio(host.Window(), ends[0], "standard input", RawAudioFormat{44100, 2, 1}, 0, 1), 0);
    EXPECT_TRUE(host.WaitFor(Stopped, 120s));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(Blocks(), expected);
    EXPECT_EQ(engine.Errors().LastCode(), 0) << "the end of the input is no error";
}

class OtherInputExports : public ::testing::Test {
protected:
    void TearDown() override { fnStopReceive(); }
    std::string Sox(const std::string& format, const std::string& name, const char* length = "2")
    {
        const std::string path = dir.File(name);
        std::string out;
        EXPECT_EQ(RunCommand("sox -n " + format + " '" + path + "' synth " + length + " sine 1600", &out), 0) << out;
        return path;
    }
    static std::string Detail()
    {
        char text[512] = {};
        fnGetErrorDetail(text, sizeof text);
        return text;
    }
    TempDir dir;
    MessageQueueWindow host;
};

// fnCheckWavePath keeps its answers; the probe measures what it refuses.
TEST_F(OtherInputExports, TheProbeMeasuresAnyRecordingWhileTheWaveCheckStaysAsItWas)
{
    struct Case {
        std::string name, format;
        int waveCheck;
        long long frames;
        int rate, channels;
    } cases[] = {
        {"mono8k.wav", "-r 8000 -c 1 -b 16", 0, 16000, 8000, 1},
        {"stereo8k.wav", "-r 8000 -c 2 -b 16", MV_ERROR_WAVE_FORMAT, 16000, 8000, 2},
        {"mono16k.wav", "-r 16000 -c 1 -b 16", MV_ERROR_WAVE_FORMAT, 32000, 16000, 1},
        {"mono48k.wav", "-r 48000 -c 1 -b 16", 105, 96000, 48000, 1},
        {"float96k.wav", "-r 96000 -c 2 -e floating-point -b 32", 105, 192000, 96000, 2},
        {"pass.flac", "-r 44100 -c 2", 102, 88200, 44100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Sox(c.format, c.name);
        int waveFrames = 0;
        EXPECT_EQ(fnCheckWavePath(path.c_str(), &waveFrames), c.waveCheck);
        long long frames = 0;
        int rate = 0;
        int channels = 0;
        ASSERT_EQ(fnProbeAudioFile(path.c_str(), &frames, &rate, &channels), 0) << Detail();
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(Detail(), "");
    }
}

// Paced as a wave file is, with progress counted in the receiver's samples.
TEST_F(OtherInputExports, ARecordingInAnotherFormatIsReceivedWithTrueProgress)
{
    const std::string path = Sox("-r 48000 -c 2", "two.flac");
    ASSERT_EQ(fnStartFileReceive(host.Window(), path.c_str(), 1, 1, 0), 0);
    ASSERT_TRUE(host.WaitFor(Stopped, 30s));
    std::vector<intptr_t> progress;
    for (const Message& m : host.OfType(MV_MSG_DISPLAY_TICK)) progress.push_back(m.wParam);
    // 16000 samples at 8000 samples/s: eight blocks, the last one padded
    EXPECT_EQ(progress, (std::vector<intptr_t>{13, 26, 39, 52, 65, 77, 90, 103}));
    EXPECT_EQ(ReceiveStates(host.Messages()).back(), MV_STATE_STOPPED);
    EXPECT_EQ(LibraryErrorText(), "") << "the end of the file is no error";
}

TEST_F(OtherInputExports, TheInputLevelIsMeasuredAndATooQuietOneNamed)
{
    double level = 1.0;
    int tooQuiet = 7;
    struct Case {
        const char* volume;
        double wantDbfs; // a sine's RMS is 3 dB below its peak
        int wantTooQuiet;
    } cases[] = {{"0.5", -9.0, 0}, {"0.004", -51.0, 1}}; // whole blocks: none padded with silence
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        const std::string path = dir.File(std::string("level-") + c.volume + ".wav");
        std::string out;
        ASSERT_EQ(RunCommand("sox -n -r 8000 -b 16 '" + path + "' synth 2.048 sine 1600 vol " + c.volume, &out), 0)
            << out;
        ASSERT_EQ(fnStartFileReceive(host.Window(), path.c_str(), 0, 1, 0), 0);
        ASSERT_TRUE(host.WaitFor(Stopped, 30s));
        host.Clear();
        ASSERT_EQ(fnGetInputLevel(&level, &tooQuiet), 1) << "the last receive's level stays";
        EXPECT_NEAR(level, c.wantDbfs, 0.5);
        EXPECT_EQ(tooQuiet, c.wantTooQuiet);
        EXPECT_EQ(fnGetInputLevel(nullptr, nullptr), 1);
    }
}

TEST_F(OtherInputExports, WhatCannotBeReceivedIsRefusedWithTheFileOrPortAndTheReason)
{
    const std::string slow = Sox("-r 4000", "slow.wav");
    const std::string stereo = Sox("-r 48000 -c 2", "stereo.flac");
    const std::string text = dir.File("text.ogg");
    WriteFileBytes(text, std::vector<uint8_t>(200, 'x'));
    const TakenUdpPort taken;
    const std::string port = std::to_string(taken.Port());

    struct Case {
        std::string what;
        std::function<int()> start;
        int code;
        std::string detail;
    } cases[] = {
        {"probe of text", [&] { return fnProbeAudioFile(text.c_str(), nullptr, nullptr, nullptr); }, 120,
         text + ": cannot read the audio: Format not recognised."},
        {"start on text", [&] { return fnStartFileReceive(host.Window(), text.c_str(), 0, 1, 0); }, 120,
         text + ": cannot read the audio: Format not recognised."},
        {"slow file", [&] { return fnStartFileReceive(host.Window(), slow.c_str(), 0, 1, 0); }, 121,
         slow + ": the sample rate is not from 8000 to 192000 samples/s: 4000 samples/s"},
        {"third channel", [&] { return fnStartFileReceive(host.Window(), stereo.c_str(), 2, 1, 0); }, 122,
         stereo + ": no such channel: it has 2 channels"},
        {"port taken", [&] { return fnStartNetworkReceive(host.Window(), "127.0.0.1", taken.Port(), 48000, 1, 0, 1); },
         127, "UDP 127.0.0.1:" + port + ": cannot receive there: Address already in use"},
        {"no address", [&] { return fnStartNetworkReceive(host.Window(), "my-sdr", 7355, 48000, 1, 0, 1); }, 126,
         "UDP my-sdr:7355: not an address to receive on: not a numeric IPv4 or IPv6 address"},
        {"slow stream", [&] { return fnStartNetworkReceive(host.Window(), "127.0.0.1", 0, 4000, 1, 0, 1); }, 121,
         "UDP 127.0.0.1:0: the sample rate is not from 8000 to 192000 samples/s: 4000 samples/s"},
        {"no channels", [&] { return fnStartNetworkReceive(host.Window(), "127.0.0.1", 0, 48000, 0, 0, 1); }, 122,
         "UDP 127.0.0.1:0: no such channel: channel 1 of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Clear();
        EXPECT_EQ(c.start(), c.code);
        EXPECT_EQ(Detail(), c.detail);
        EXPECT_TRUE(host.OfType(MV_MSG_DISPLAY_TICK).empty()) << "nothing started";
    }
}
