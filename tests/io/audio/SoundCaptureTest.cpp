// The sound capture against a fake device that completes buffers on its own thread.
#include "SoundCapture.h"
#include "FakeAudioInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Frames in each buffer the capture is opened with and in most reads; the fixture's block holds
// one element more, as a guard past the frames asked for.
constexpr int kFrames = 2048;
// shorter than the 2 s the library keeps, so the time-out tests wait less
constexpr std::chrono::milliseconds kReadTimeout{500};

// The fake's default fill makes every 16-bit sample of buffer n equal to n * 257.
int SerialOf(const std::vector<double>& block) { return static_cast<int>(block[0]) / 257; }

// Under the default fill, all of a read's first count samples equal block[0] only if every one of
// them came from a single buffer.
bool AllEqual(const std::vector<double>& block, int count)
{
    for (int i = 1; i < count; ++i) {
        if (block[i] != block[0]) return false;
    }
    return true;
}

// Builds a format for a rate of 8000 frames a second, for example 2 channels of 16 bits gives
// blockAlign 4 and 32000 bytes a second; the fields not set keep WaveFormat's defaults.
WaveFormat Format(int channels, int bits)
{
    WaveFormat f;
    f.channels = static_cast<uint16_t>(channels);
    f.bitsPerSample = static_cast<uint16_t>(bits);
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.averageBytesPerSecond = 8000u * f.blockAlign;
    return f;
}

class SoundCaptureTest : public ::testing::Test {
protected:
    FakeAudioDevice device;
    // The device is declared first, so it is constructed before the capture that takes its input
    // and destroyed after it.
    CSoundCapture capture{device.NewInput(), kReadTimeout};
    // Every element starts at -7.0, so a write past the frames asked for, or any write at all by a
    // failed read, shows up.
    std::vector<double> block = std::vector<double>(kFrames + 1, -7.0);
};

} // namespace

TEST_F(SoundCaptureTest, APromptReaderGetsEveryBufferInOrderAndNeverOverflows)
{
    // The device fills a buffer only once the reader has taken the one before it: a
    // reader that is always in time, however busy the machine.
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    // The device number given to OpenCapture reaches the device as it is.
    EXPECT_EQ(device.LastDevice(), -1);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(device.CompleteBuffers(1), 1);
        ASSERT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames)
            << "block " << i << " error " << capture.LastError();
        EXPECT_EQ(SerialOf(block), i);
        EXPECT_TRUE(AllEqual(block, kFrames));
        EXPECT_EQ(block[kFrames], -7.0) << "nothing written past the frames asked for";
        // The capture never has more than three buffers at the device at once.
        EXPECT_LE(device.QueuedBuffers(), 3);
    }
    capture.CloseCapture();
    EXPECT_EQ(device.QueuedBuffers(), 0) << "every buffer came back";
    EXPECT_EQ(device.Closes(), 1);
    capture.CloseCapture();
    EXPECT_EQ(device.Closes(), 1) << "a second close is harmless";
}

TEST_F(SoundCaptureTest, AReaderThatStaysAwayForThreeBuffersOverflowsAlthoughAudioIsBuffered)
{
    // Buffers now complete on their own every 60 ms, so the 400 ms sleep lets about six finish,
    // well over three.
    device.SetPeriod(60ms);
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    ASSERT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    // With a reader away for more than three buffers, the read reports 112 even though completed
    // audio is waiting.
    EXPECT_EQ(capture.LastError(), 112);
    EXPECT_EQ(device.Closes(), 1) << "the overflow closes the capture";
    EXPECT_EQ(device.QueuedBuffers(), 0);
}

TEST_F(SoundCaptureTest, TwoBuffersBehindIsFineThreeIsAnOverflowAndTheCaptureReopens)
{
    struct Case {
        int completedWhileAway;
        bool overflows;
    } cases[] = {{2, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completedWhileAway);
        ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
        ASSERT_EQ(device.CompleteBuffers(c.completedWhileAway), c.completedWhileAway);
        if (c.overflows) {
            EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
            EXPECT_EQ(capture.LastError(), 112);
            // The overflow has closed the capture, so a second read fails as a read on a closed
            // capture does.
            EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
            EXPECT_EQ(capture.LastError(), 111) << "closed by the overflow";
        } else {
            for (int i = 0; i < c.completedWhileAway; ++i) {
                EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
            }
        }
        // Closes after the overflow case as well, which is harmless because a second close does
        // nothing.
        capture.CloseCapture();
    }

    // as the worker does after an overflow
    device.SetPeriod(60ms);
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    // The block still holds what an earlier iteration read, so a larger serial shows that the
    // reopened capture hands out newer buffers.
    const int before = SerialOf(block);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
    EXPECT_GT(SerialOf(block), before) << "fresh audio after the reopen";
}

TEST_F(SoundCaptureTest, ABufferHandedBackWhileTheDeviceCompletesAnotherIsNoOverflow)
{
    // Buffers 0 and 1 are full, 2 is at the device; each buffer given back is
    // completed at once, so the device finishes 2 while the reader returns 0.
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    ASSERT_EQ(device.CompleteBuffers(2), 2);
    // From here the fake completes each buffer as soon as the capture gives it back, racing the
    // reader's return of the one before.
    device.SetCompleteOnQueue(true);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames)
            << "read " << i << " error " << capture.LastError();
        // Serials 0 to 5 in order: no buffer is lost, repeated or mistaken for an overflow in that
        // race.
        EXPECT_EQ(SerialOf(block), i);
    }
}

TEST_F(SoundCaptureTest, AWaitingReaderIsWokenByTheNextBufferAndGivesUpAfterTheTimeOut)
{
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    // Completes one buffer after 300 ms, inside the 500 ms time-out, so the read below waits and
    // then succeeds.
    std::thread late([this] {
        std::this_thread::sleep_for(300ms);
        device.CompleteBuffers(1);
    });
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
    late.join();

    const auto before = std::chrono::steady_clock::now();
    // No further buffer comes, so this read waits out the whole time-out and fails with 113.
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(capture.LastError(), 113);
    // Allows 10 ms of slack for the clocks' resolution.
    EXPECT_GE(waited, kReadTimeout - 10ms);
    // The time-out closes the capture, as an overflow does.
    EXPECT_EQ(device.Closes(), 1);
}

TEST_F(SoundCaptureTest, AReadBeforeOpenFailsWithNothingElseHappening)
{
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    EXPECT_EQ(capture.LastError(), 111);
    EXPECT_EQ(block[0], -7.0);
    EXPECT_EQ(device.Opens(), 0);
    EXPECT_EQ(device.Closes(), 0);
}

TEST_F(SoundCaptureTest, OpenPassesTheDevicesRefusalOnAndAProbeLeavesItClosed)
{
    // The fake refuses its next open with 4, and that refused open is not counted in Opens.
    device.FailOpens({4});
    EXPECT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, 3), 4) << "passed on unchanged";
    EXPECT_EQ(device.LastDevice(), 3);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    EXPECT_EQ(capture.LastError(), 111);

    // A 24-bit format is refused with 32 before the device is asked, so Opens stays at 0.
    EXPECT_EQ(capture.OpenCapture(Format(1, 24), kFrames, 0, -1), 32) << "a format it cannot convert";
    EXPECT_EQ(device.Opens(), 0);

    // Zero frames makes a probe: the device is opened and closed again at once, leaving the
    // capture closed with no buffer queued.
    EXPECT_EQ(capture.OpenCapture(WaveFormat::Receiver(), 0, 0, -1), 0) << "a probe";
    EXPECT_EQ(device.Opens(), 1);
    EXPECT_EQ(device.Closes(), 1);
    EXPECT_EQ(device.QueuedBuffers(), 0);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    EXPECT_EQ(capture.LastError(), 111);
}

TEST_F(SoundCaptureTest, SamplesArriveOnTheSixteenBitScaleWhateverTheDepth)
{
    struct Case {
        const char* name;
        int channels;
        int bits;
        std::vector<uint8_t> pattern; // one whole number of frames, repeated by the device
        std::vector<double> expected;
    } cases[] = {
        {"8-bit mono", 1, 8, {0, 128, 255, 1}, {-32768, 0, 32512, -32512}},
        {"16-bit mono", 1, 16, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00}, {-32768, -1, 32767, 1}},
        {"16-bit stereo", 2, 16, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00}, {-32768, -1, 32767, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pattern = c.pattern;
        // The lambda holds its own copy of the pattern and repeats it over each buffer, so every
        // frame of the fill is a whole frame of the pattern.
        device.SetFill([pattern](uint8_t* data, int bytes, int) {
            for (int i = 0; i < bytes; ++i) data[i] = pattern[i % pattern.size()];
        });
        device.SetPeriod(60ms);
        const int frames = 8;
        ASSERT_EQ(capture.OpenCapture(Format(c.channels, c.bits), frames, 0, -1), 0);
        // The device is opened at the requested depth, so the conversion to the 16-bit scale is
        // the capture's own.
        EXPECT_EQ(device.LastFormat().bitsPerSample, c.bits);
        // Reads count frames but write interleaved samples, frames * channels of them, plus one
        // guard element.
        std::vector<double> out(frames * c.channels + 1, -7.0);
        ASSERT_EQ(capture.ReadCapture(out.data(), frames), frames);
        for (int i = 0; i < frames * c.channels; ++i) {
            EXPECT_EQ(out[i], c.expected[i % c.expected.size()]) << "sample " << i;
        }
        EXPECT_EQ(out[frames * c.channels], -7.0);
        capture.CloseCapture();
    }
}

TEST_F(SoundCaptureTest, ReadsThatDoNotMatchTheBufferRunOnAcrossBuffers)
{
    // sample k of buffer n carries n * 2048 + k
    device.SetFill([](uint8_t* data, int bytes, int serial) {
        for (int k = 0; k < bytes / 2; ++k) {
            // The largest value these five reads reach is 7499, below 0x7FFF, so the mask never
            // wraps and each sample equals its running index.
            const uint16_t v = static_cast<uint16_t>((serial * kFrames + k) & 0x7FFF);
            data[2 * k] = static_cast<uint8_t>(v);
            data[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    });
    device.SetPeriod(60ms);
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 0, -1), 0);
    std::vector<double> out(1501, -7.0);
    int expected = 0;
    for (int read = 0; read < 5; ++read) {
        ASSERT_EQ(capture.ReadCapture(out.data(), 1500), 1500);
        // The expected value runs on across reads, so a gap or a repeat at a buffer boundary
        // fails: read 1, for example, takes 548 samples from the end of buffer 0 and 952 from
        // buffer 1.
        for (int i = 0; i < 1500; ++i, ++expected) ASSERT_EQ(out[i], expected) << "read " << read << " sample " << i;
        EXPECT_EQ(out[1500], -7.0);
    }
}

TEST_F(SoundCaptureTest, TheFrameLimitEndsTheCapture)
{
    device.SetPeriod(60ms);
    ASSERT_EQ(capture.OpenCapture(WaveFormat::Receiver(), kFrames, 3 * kFrames, -1), 0);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), kFrames);
    // The read that reaches the limit of 3 * 2048 frames returns 0, yet it still writes buffer 2's
    // frames, and it closes the capture.
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), 0);
    EXPECT_EQ(SerialOf(block), 2) << "the last frames are still handed out";
    EXPECT_EQ(device.Closes(), 1);
    // After the limit the capture is closed like any other.
    EXPECT_EQ(capture.ReadCapture(block.data(), kFrames), -1);
    EXPECT_EQ(capture.LastError(), 111);
}
