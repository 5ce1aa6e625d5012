// A recording with one telemetry block, received through the library's exports
// the way the program does it: the block is fetched when block-ready arrives.
#include "LibraryEngine.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

// The signal as a 16-bit mono wave file.
void WriteSignal(const std::string& path, const TestSignalSettings& settings, const TelemetryBlock& block)
{
    std::vector<int16_t> pcm;
    // Each rendered sample is rounded to the nearest integer before it is narrowed to 16 bits.
    for (double x : CTestSignal(settings, {block}).RenderAll()) pcm.push_back(static_cast<int16_t>(std::lround(x)));
    WaveContent content;
    content.data = Pcm16(pcm);
    WriteFileBytes(path, MakeWaveBytes(content));
}

// verdict starts at -1, so a block-ready with no fetch stands out. vectors holds eight x, y pairs.
struct Fetched {
    int verdict = -1;
    TelemetryBlock block{};
    int frequencyHz = 0;
    double driftHzPerS = 0;
    int vectors[16] = {};
};

} // namespace

TEST(BlockReceive, ATone10HzOffTheOscillatorGivesOneGoodBlockThroughTheExports)
{
    TempDir dir;
    TestSignalSettings s;
    s.toneHz = 1610;
    s.amplitude = 8000;
    s.leadInS = 0.375; // 300 chips
    s.gapS = 0.5;
    CSampleBlockMaker maker(5, CSampleBlockMaker::DefaultStartUtc());
    // The block's time stamp is the lead-in, the second at which the block starts in the
    // recording.
    const TelemetryBlock sent = maker.Make('A', s.leadInS);
    const std::string path = dir.File("one.wav");
    WriteSignal(path, s, sent);

    MessageQueueWindow host;
    std::vector<Fetched> fetched;
    // The fetch happens inside the block-ready handler, as the program does it. The block,
    // frequency, drift and vectors are all read at that moment.
    host.onPost = [&fetched](const Message& m) {
        if (m.message != MV_MSG_BLOCK_READY) return;
        Fetched f;
        f.verdict = fnGetDataBlock(f.block.data());
        fnGetRXFrequency(&f.frequencyHz, &f.driftHzPerS);
        fnGetVectorData(f.vectors);
        fetched.push_back(f);
    };
    // The oscillator sits at 1600 Hz, 10 Hz below the 1610 Hz tone, so the frequency read back
    // shows the detector pulled itself onto the tone.
    fnSetRXFrequency(1600);
    // Without AFC: the result must not depend on the spectrum's signal search.
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 0, 0), 0);
    ASSERT_TRUE(host.WaitFor(Stopped, 60s));
    fnStopReceive();

    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].verdict, 1);
    EXPECT_EQ(fetched[0].block, sent);
    EXPECT_NEAR(fetched[0].frequencyHz, 1610, 4);
    EXPECT_LT(std::fabs(fetched[0].driftHzPerS), 5.0);
    // Each of the eight pairs must have a magnitude of 1000 within 2.
    for (int i = 0; i < 16; i += 2) EXPECT_NEAR(std::hypot(fetched[0].vectors[i], fetched[0].vectors[i + 1]), 1000, 2);

    // The states climb 0, 1, 2; the block comes before the cycle's state falls back to 1.
    std::vector<intptr_t> states;
    int blockReadyAt = -1;
    const auto ms = host.Messages();
    // blockReadyAt counts the state messages seen before block-ready. A value of 3 places the
    // block after 0, 1, 2 and before the state returns to 1.
    for (size_t i = 0; i < ms.size(); ++i) {
        if (ms[i].message == MV_MSG_BLOCK_READY) {
            EXPECT_EQ(ms[i].wParam, 1);
            blockReadyAt = static_cast<int>(states.size());
        }
        if (ms[i].message == MV_MSG_RECEIVE_STATE) states.push_back(ms[i].wParam);
    }
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ((std::vector<intptr_t>(states.begin(), states.begin() + 4)), (std::vector<intptr_t>{0, 1, 2, 1}));
    EXPECT_EQ(blockReadyAt, 3);

    TelemetryBlock again{};
    // The fetch comes after fnStopReceive, so the last block outlives the receive.
    EXPECT_EQ(fnGetDataBlock(again.data()), 1) << "the block stays until the next one";
    EXPECT_EQ(again, sent);
}

namespace {

// Receives the wave file through the exports without AFC, with the block fetched at
// block-ready; the good blocks, and the detector the receive ran. ebN0Db: the
// detector's estimate of each good block, when asked for.
std::vector<TelemetryBlock> ReceiveGoodBlocks(const std::string& path, int* detectorInUse,
                                              std::vector<double>* ebN0Db = nullptr)
{
    MessageQueueWindow host;
    std::vector<TelemetryBlock> good;
    host.onPost = [&good, ebN0Db](const Message& m) {
        TelemetryBlock block{};
        // Only blocks the library grades 1 are kept. The estimate starts at -1000 so that a call
        // which fails to write it cannot pass for a real figure.
        if (m.message != MV_MSG_BLOCK_READY || fnGetDataBlock(block.data()) != 1) return;
        good.push_back(block);
        double estimate = -1000.0;
        EXPECT_EQ(fnGetBlockEbN0(&estimate), 1);
        if (ebN0Db) ebN0Db->push_back(estimate);
    };
    fnSetRXFrequency(1600);
    EXPECT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 0, 0), 0);
    *detectorInUse = TheEngine()->Receiver().DetectorInUse();
    EXPECT_TRUE(host.WaitFor(Stopped, 60s));
    fnStopReceive();
    return good;
}

} // namespace

TEST(BlockReceive, AWeakBlockComesThroughOnlyWhenTheCoherentDetectorIsChosen)
{
    TempDir dir;
    TestSignalSettings s;
    s.amplitude = 4000;
    s.noise = true;
    s.ebN0Db = 9.5;
    s.seed = 6;
    s.leadInS = 0.375;
    s.gapS = 0.5;
    CSampleBlockMaker maker(5, CSampleBlockMaker::DefaultStartUtc());
    const TelemetryBlock sent = maker.Make('A', s.leadInS);
    const std::string path = dir.File("weak.wav");
    WriteSignal(path, s, sent);
    // The engine is built with a file pace of 0 ms and lives until the end of the test, across
    // both receives.
    EngineParts parts;
    parts.timing.filePace = 0ms;
    LibraryEngine unpaced(parts);

    int detector = -1;
    std::vector<double> ebN0Db;
    ASSERT_EQ(fnSetDetector(MV_DETECTOR_COHERENT), 1);
    EXPECT_EQ(ReceiveGoodBlocks(path, &detector, &ebN0Db), std::vector<TelemetryBlock>{sent});
    EXPECT_EQ(detector, MV_DETECTOR_COHERENT);
    // the block's own measure goes out with it
    ASSERT_EQ(ebN0Db.size(), 1u);
    // The detector's own Eb/N0 for the block must fall within 1 dB of the 9.5 dB the signal was
    // rendered at.
    EXPECT_NEAR(ebN0Db[0], s.ebN0Db, 1.0);

    ASSERT_EQ(fnSetDetector(MV_DETECTOR_STANDARD), 1);
    // The same recording through the standard detector yields no good block.
    EXPECT_TRUE(ReceiveGoodBlocks(path, &detector).empty());
    EXPECT_EQ(detector, MV_DETECTOR_STANDARD);
}

TEST(BlockReceive, TheChoiceOfDetectorWaitsForTheNextReceiveWhichStartsOnTheSameFrequency)
{
    TempDir dir;
    WaveContent silence;
    silence.data.assign(40 * 2048 * 2, 0);
    const std::string path = dir.File("silence.wav");
    WriteFileBytes(path, MakeWaveBytes(silence));

    // Only the two detector constants are accepted; 2 and -1 are refused with 0.
    EXPECT_EQ(fnSetDetector(2), 0);
    EXPECT_EQ(fnSetDetector(-1), 0);
    ASSERT_EQ(fnSetDetector(MV_DETECTOR_STANDARD), 1);
    MessageQueueWindow host;
    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 0, 0), 0);
    // Tuned while the standard detector runs; the coherent one must start the next receive on this
    // frequency.
    fnSetRXFrequency(1650);
    ASSERT_EQ(fnSetDetector(MV_DETECTOR_COHERENT), 1);
    EXPECT_EQ(TheEngine()->Receiver().DetectorInUse(), MV_DETECTOR_STANDARD) << "a running receive keeps its detector";
    fnStopReceive();

    ASSERT_EQ(fnStartWaveReceive(host.Window(), path.c_str(), 0, 0), 0);
    EXPECT_EQ(TheEngine()->Receiver().DetectorInUse(), MV_DETECTOR_COHERENT);
    int hz = 0;
    // Drift starts at 1.0, so reading 0.0 proves the call wrote it.
    double drift = 1.0;
    fnGetRXFrequency(&hz, &drift);
    EXPECT_EQ(hz, 1650) << "taken over from the standard detector";
    EXPECT_EQ(drift, 0.0);
    fnStopReceive();
    // The standard detector is selected again, as it was before this test's first receive.
    ASSERT_EQ(fnSetDetector(MV_DETECTOR_STANDARD), 1);
}
