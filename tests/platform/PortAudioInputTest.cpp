// The PortAudio layer as far as it runs on a machine without a sound card.
#include "AudioInput.h"
#include "PortAudioErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs body with fd 2 sent to a file; returns what was written there.
template <typename Body>
std::string StderrOf(const TempDir& dir, Body body)
{
    // body runs while fd 2 points at this file. A crash inside body leaves stderr redirected.
    const std::string path = dir.File("stderr.txt");
    // Flushes first, so text already buffered in stderr is not written into the file.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // From here on, writes to fd 2 from any thread in the process go to the file.
    dup2(file, STDERR_FILENO);
    // fd 2 now holds the file open, so this descriptor is no longer needed.
    close(file);
    body();
    std::fflush(stderr);
    // Flushes before restoring, so buffered output from body ends up in the file and not on the
    // real stderr.
    dup2(saved, STDERR_FILENO);
    close(saved);
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// ALSA's file plugin plays a file back as a capture device, so the real sound
// layer can run where there is no sound card. The device exists while this lives.
class ReplayDevice {
public:
    static constexpr const char* kAlsaConfig = "/usr/share/alsa/alsa.conf";
    static constexpr const char* kName = "telvar_replay";

    // Writes the audio as a raw file and an ALSA config entry that reads it as capture input. The
    // output side goes to a null device and /dev/null.
    ReplayDevice(const TempDir& dir, const std::vector<uint8_t>& audio)
    {
        const std::string audioPath = dir.File("replay.raw");
        WriteFileBytes(audioPath, audio);
        const std::string config = std::string("pcm.") + kName + " {\n type file\n slave { pcm { type null } }\n" +
                                   " file \"/dev/null\"\n infile \"" + audioPath + "\"\n format \"raw\"\n}\n";
        const std::string configPath = dir.File("replay.conf");
        WriteFileBytes(configPath, std::vector<uint8_t>(config.begin(), config.end()));
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) saved_ = old;
        hadSaved_ = std::getenv("ALSA_CONFIG_PATH") != nullptr;
        // Lists the system configuration before the extra file, so the usual devices stay defined
        // alongside the replay device.
        setenv("ALSA_CONFIG_PATH", (std::string(kAlsaConfig) + ":" + configPath).c_str(), 1);
    }
    // Restores or removes ALSA_CONFIG_PATH, so later tests see the environment they started with.
    ~ReplayDevice()
    {
        if (hadSaved_) {
            setenv("ALSA_CONFIG_PATH", saved_.c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
    }

    // Its number in the device list, or -1.
    static int Number()
    {
        // Looks the device up by name, so the number depends on the current device list.
        const auto names = AudioInputDeviceNames();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == kName) return static_cast<int>(i);
        }
        return -1;
    }

private:
    std::string saved_;
    bool hadSaved_ = false;
};

} // namespace

TEST(PortAudioErrors, FailuresBecomeTheAudioLayerCodesTheUserIsShown)
{
    struct Case {
        int paError;
        int code;
    } cases[] = {
        {paNoError, 0},
        {paInvalidDevice, 2},      // "Bad Device ID\nIs Soundcard Present?"
        {paDeviceUnavailable, 4},  // "Device already allocated"
        {paHostApiNotFound, 6},    // "No device driver present"
        {paInsufficientMemory, 7}, // "Memory Allocation error"
        {paBufferTooBig, 11},      // "Invalid parameter passed"
        {paInvalidSampleRate, 32}, // the device cannot take 8000 samples/s mono
        {paInvalidChannelCount, 32},
        {paSampleFormatNotSupported, 32},
        {paUnanticipatedHostError, 1}, // "Unknown Error"
        {-12345, 1},
    };
    // Open failures map to the codes in the comments above. A PortAudio error with no code of its
    // own gives 1.
    for (const Case& c : cases) EXPECT_EQ(PlatformCodeForPortAudioError(c.paError), c.code) << c.paError;
    // A start failure has its own mapping: the same paInsufficientMemory still gives 7, and an
    // internal error gives 6.
    EXPECT_EQ(PlatformCodeForPortAudioStartFailure(paInternalError), 6);
    EXPECT_EQ(PlatformCodeForPortAudioStartFailure(paInsufficientMemory), 7);
}

TEST(PortAudioInput, DevicesBeyondTheListAreBadAndNothingIsPrintedOnTheWay)
{
    TempDir dir;
    std::vector<std::string> names;
    // -100 is never returned by Open, so a value left unset would be visible.
    int beyondList = -100, negative = -100, badFormat = -100;
    const std::string printed = StderrOf(dir, [&] {
        names = AudioInputDeviceNames();
        auto input = CreatePortAudioInput();
        // The index equal to the list size is one past the last device.
        beyondList = input->Open(static_cast<int>(names.size()), WaveFormat::Receiver(), [] {});
        negative = input->Open(-2, WaveFormat::Receiver(), [] {});
        WaveFormat f24 = WaveFormat::Receiver();
        f24.bitsPerSample = 24;
        // -1 asks for the default device. The 24-bit format is refused with 32 even when no device
        // is present.
        badFormat = input->Open(-1, f24, [] {});
        input->Close();
    });
    EXPECT_EQ(beyondList, 2);
    EXPECT_EQ(negative, 2);
    EXPECT_EQ(badFormat, 32);
    // Compares the whole redirected output, so any message printed while listing or opening
    // devices fails the test.
    EXPECT_EQ(printed, "") << "the sound layer's start-up chatter stays off stderr";
}

TEST(PortAudioInput, WhatOtherThreadsWriteToStderrMeanwhileArrivesWhole)
{
    // The sound layer's chatter is silenced at its source, never by pointing the
    // process's stderr elsewhere for a while.
    TempDir dir;
    // Written only by the writer thread. It is read here only after join.
    int lines = 0;
    const std::string printed = StderrOf(dir, [&] {
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // Writes at least 100 lines, and keeps writing until the sound layer has been opened
            // and closed five times.
            while (!done || lines < 100) {
                const std::string line = "line " + std::to_string(lines++) + "\n";
                ASSERT_EQ(write(STDERR_FILENO, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            }
        });
        for (int i = 0; i < 5; ++i) {
            AudioInputDeviceNames();
            auto input = CreatePortAudioInput();
            input->Open(-1, WaveFormat::Receiver(), [] {});
            input->Close();
        }
        done = true;
        writer.join();
    });
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += "line " + std::to_string(i) + "\n";
    // Every line must be present, in order and complete. A line written while the sound layer held
    // fd 2 elsewhere would be missing here.
    EXPECT_EQ(printed, expected);
}

TEST(PortAudioInput, WithoutAnInputDeviceTheDefaultIsABadDevice)
{
    // Runs only where no input device is listed.
    if (!AudioInputDeviceNames().empty()) GTEST_SKIP() << "this machine has an input device";
    auto input = CreatePortAudioInput();
    EXPECT_EQ(input->Open(-1, WaveFormat::Receiver(), [] {}), 2);
    // Start after a failed Open gives 5.
    EXPECT_EQ(input->Start(), 5) << "nothing was opened";
}

TEST(PortAudioInput, FillsTheQueuedBuffersInOrderAndIsQuietAfterReset)
{
    if (access(ReplayDevice::kAlsaConfig, R_OK) != 0) GTEST_SKIP() << "no ALSA configuration here";
    constexpr int kBytes = 4096;
    // 4 * 4096 bytes of 16-bit samples is four buffers' worth of audio. Only three buffers are
    // queued.
    std::vector<int16_t> samples(4 * kBytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 60000 - 30000);
    const std::vector<uint8_t> audio = Pcm16(samples);
    TempDir dir;
    ReplayDevice replay(dir, audio);
    const int number = ReplayDevice::Number();
    ASSERT_GE(number, 0) << "the replay device is listed";

    std::mutex mutex;
    std::condition_variable changed;
    int completions = 0;
    auto input = CreatePortAudioInput();
    ASSERT_EQ(input->Open(number, WaveFormat::Receiver(),
                          [&] {
                              std::lock_guard<std::mutex> lock(mutex);
                              ++completions;
                              changed.notify_all();
                          }),
              0);
    // Buffers start as 0xAA, so a byte the device did not write would show in the final
    // comparison.
    std::vector<std::vector<uint8_t>> data(3, std::vector<uint8_t>(kBytes, 0xAA));
    AudioBuffer buffers[3];
    for (int i = 0; i < 3; ++i) {
        buffers[i].data = data[i].data();
        buffers[i].lengthBytes = kBytes;
        ASSERT_EQ(input->Queue(&buffers[i]), 0);
    }
    ASSERT_EQ(input->Start(), 0);
    const auto listedWhileCapturing = AudioInputDeviceNames();
    ASSERT_GT(listedWhileCapturing.size(), static_cast<size_t>(number));
    EXPECT_EQ(listedWhileCapturing[number], ReplayDevice::kName) << "the list stays the same while capturing";
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits up to 5 s for all three completions. The callback runs on another thread and
        // signals through the mutex and condition variable.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return completions == 3; }));
        // With nothing queued after the three buffers, no further completion may arrive within 100
        // ms.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return completions > 3; }))
            << "with nothing queued nothing completes";
    }
    // The completion count is read only after Reset, so the check covers what happens while
    // resetting too.
    input->Reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(completions, 3);
    }
    input->Close();
    for (int i = 0; i < 3; ++i) {
        // Buffer i must hold the i-th 4096-byte slice of the replayed audio, so the buffers were
        // filled in the order they were queued.
        EXPECT_TRUE(std::equal(data[i].begin(), data[i].end(), audio.begin() + i * kBytes)) << "buffer " << i;
    }
}
