// The PortAudio layer as far as it runs on a machine without a sound card.
#include "AudioInput.h"
#include "PortAudioErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs body with fd 2 sent to a file; returns what was written there.
template <typename Body>
std::string StderrOf(const TempDir& dir, Body body)
{
    const std::string path = dir.File("stderr.txt");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(PortAudioErrors, FailuresBecomeTheAudioLayerCodesTheUserIsShown)
{
    struct Case {
        int paError;
        int code;
    } cases[] = {
        {paNoError, 0},
        {paInvalidDevice, 2},             // "Bad Device ID\nIs Soundcard Present?"
        {paDeviceUnavailable, 4},         // "Device already allocated"
        {paHostApiNotFound, 6},           // "No device driver present"
        {paInsufficientMemory, 7},        // "Memory Allocation error"
        {paBufferTooBig, 11},             // "Invalid parameter passed"
        {paInvalidSampleRate, 32},        // the device cannot take 8000 samples/s mono
        {paInvalidChannelCount, 32},
        {paSampleFormatNotSupported, 32},
        {paUnanticipatedHostError, 1},    // "Unknown Error"
        {-12345, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformCodeForPortAudioError(c.paError), c.code) << c.paError;
    EXPECT_EQ(PlatformCodeForPortAudioStartFailure(paInternalError), 6);
    EXPECT_EQ(PlatformCodeForPortAudioStartFailure(paInsufficientMemory), 7);
}

TEST(PortAudioInput, DevicesBeyondTheListAreBadAndNothingIsPrintedOnTheWay)
{
    TempDir dir;
    std::vector<std::string> names;
    int beyondList = -100, negative = -100, badFormat = -100;
    const std::string printed = StderrOf(dir, [&] {
        names = AudioInputDeviceNames();
        auto input = CreatePortAudioInput();
        beyondList = input->Open(static_cast<int>(names.size()), WaveFormat::Receiver(), [] {});
        negative = input->Open(-2, WaveFormat::Receiver(), [] {});
        WaveFormat f24 = WaveFormat::Receiver();
        f24.bitsPerSample = 24;
        badFormat = input->Open(-1, f24, [] {});
        input->Close();
    });
    EXPECT_EQ(beyondList, 2);
    EXPECT_EQ(negative, 2);
    EXPECT_EQ(badFormat, 32);
    EXPECT_EQ(printed, "") << "the sound layer's start-up chatter stays off stderr";
}

TEST(PortAudioInput, WithoutAnInputDeviceTheDefaultIsABadDevice)
{
    if (!AudioInputDeviceNames().empty()) GTEST_SKIP() << "this machine has an input device";
    auto input = CreatePortAudioInput();
    EXPECT_EQ(input->Open(-1, WaveFormat::Receiver(), [] {}), 2);
    EXPECT_EQ(input->Start(), 5) << "nothing was opened";
}
