// The spectrum as the host sees it: fnSetFFTParams and fnGetFFTData over a receive
// controller whose worker plays wave files.
#include "Demodulator.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "TwoPi.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <memory>

#include <thread>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

constexpr int kBlock = 2048;
constexpr int kToneBin = 192; // 1500 Hz
constexpr int kSentinel = 777;

// Blocks of a 1500 Hz sine of amplitude 10000, with one sample replaced by spike.
std::string WriteToneWithSpike(const TempDir& dir, const std::string& name, int blocks, int spikeIndex, int16_t spike)
{
    std::vector<int16_t> samples(static_cast<size_t>(blocks) * kBlock);
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<int16_t>(std::lround(10000.0 * std::sin(kTwoPi * 1500.0 * n / 8000.0)));
    }
    samples[spikeIndex] = spike;
    WaveContent content;
    content.data = Pcm16(samples);
    const std::string path = dir.File(name);
    WriteFileBytes(path, MakeWaveBytes(content));
    return path;
}

// An engine of the test's own behind the exports, so that its worker's pace can be set.
class SpectrumExports : public ::testing::Test {
protected:
    void SetUp() override { UseFilePace(100ms); }
    void UseFilePace(std::chrono::milliseconds pace)
    {
        EngineParts parts;
        parts.timing.filePace = pace;
        library.reset();
        library = std::make_unique<LibraryEngine>(parts);
    }
    double FrequencyError() { return library->Get().Receiver().FrequencyError(); }

    TempDir dir;
    MessageQueueWindow host; // outlives the library, which may still be posting its last word
    std::unique_ptr<LibraryEngine> library;
};

} // namespace

TEST_F(SpectrumExports, EachUpdateIsHandedOutOnceWithTheOverloadOfTheBlocksSecondHalf)
{
    struct Case {
        int spikeIndex;
        int overload;
    } cases[] = {{1500, 1}, {500, 0}};
    // The pause comes after each block is read, so the first tick is followed by
    // a long quiet spell before the next update.
    UseFilePace(1500ms);
    fnSetFFTParams(5, 255.0, 20);
    for (const Case& c : cases) {
        host.Clear();
        const std::string path = WriteToneWithSpike(dir, "tone.wav", 2, c.spikeIndex, 29492);
        ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
        ASSERT_TRUE(host.WaitFor(HasTick, 10s));
        // The demodulator runs right after the tick; let it finish the block so the
        // frequency error stands still while it is compared.
        std::this_thread::sleep_for(300ms);

        std::vector<int> values(1100, kSentinel);
        double error = 99.0;
        EXPECT_EQ(fnGetFFTData(values.data(), -5, 2000, &error), c.overload) << "spike at " << c.spikeIndex;
        EXPECT_EQ(error, FrequencyError());
        // 10000 reads 6.97 Bels above the reference; 36 % of it after the first block's two updates
        EXPECT_GT(values[kToneBin], 50);
        EXPECT_LT(values[kToneBin], 120);
        EXPECT_EQ(values[0], 0);
        EXPECT_EQ(values[700], 0);
        EXPECT_EQ(values[1023], 0) << "bins 0 to 1023 are written";
        EXPECT_EQ(values[1024], kSentinel) << "and nothing beyond";

        std::vector<int> again(474, kSentinel);
        EXPECT_EQ(fnGetFFTData(again.data(), 12, 473, &error), 0) << "a second call before the next update";
        EXPECT_EQ(again[11], kSentinel);
        for (int k = 12; k <= 473; ++k) ASSERT_EQ(again[k], 0) << "bin " << k;
        fnStopReceive();
    }
}

TEST_F(SpectrumExports, BinLimitsAreClampedBeforeAnythingIsWritten)
{
    struct Case {
        int first;
        int last;
        int writtenFrom;
        int writtenTo; // nothing when below writtenFrom
    } cases[] = {
        {-5, 2000, 0, 1023}, {1500, 1023, 1022, 1023}, {5, 1024, 5, 1023}, {0, 0, 0, 1},
        {3, -7, 3, 1},       {12, 473, 12, 473},
    };
    for (const Case& c : cases) {
        std::vector<int> values(1100, kSentinel);
        double error = 99.0;
        EXPECT_EQ(fnGetFFTData(values.data(), c.first, c.last, &error), 0);
        for (int k = 0; k < static_cast<int>(values.size()); ++k) {
            const bool written = k >= c.writtenFrom && k <= c.writtenTo;
            ASSERT_EQ(values[k], written ? 0 : kSentinel) << "asked " << c.first << " to " << c.last << ", bin " << k;
        }
        EXPECT_EQ(error, FrequencyError());
    }
}

TEST_F(SpectrumExports, TheHostMayChangeAndReadTheSpectrumWhileTheWorkerUpdatesIt)
{
    // Run under ThreadSanitizer this shows that every touch of the average is locked.
    UseFilePace(0ms);
    const std::string path = WriteToneWithSpike(dir, "long.wav", 30, 0, 0);
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 1, 0), 0);
    std::vector<int> values(1024);
    double error = 0.0;
    int round = 0;
    while (!Stopped(host.Messages())) {
        fnSetFFTParams(round % 3, 255.0, round % 2 ? 20 : 0);
        fnGetFFTData(values.data(), 0, 1023, &error);
        ++round;
    }
    const int ticks = static_cast<int>(host.OfType(MV_MSG_DISPLAY_TICK).size());
    EXPECT_EQ(ticks, 30);
}
