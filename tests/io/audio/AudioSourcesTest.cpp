// The inputs beyond the sound card and the 8000 Hz wave file: the resampler's
// blocks, recordings in any format, UDP datagrams and pipes.
#include "AudioFileSource.h"
#include "NetworkAudioSource.h"
#include "ReceiverBlocks.h"
#include "SampleRing.h"
#include "StreamAudioSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kBlock = 2048;
constexpr double kPi = 3.14159265358979323846;

// Feeds samples to the blocks in chunks of the given sizes, in turn; returns every
// block, the last one after Finish.
std::vector<double> MakeBlocks(double rate, const std::vector<double>& input, const std::vector<size_t>& chunks)
{
    CReceiverBlocks blocks;
    EXPECT_TRUE(blocks.Open(rate, kBlock));
    std::vector<double> out;
    std::vector<double> block(kBlock);
    size_t at = 0;
    for (size_t turn = 0; at < input.size(); ++turn) {
        const size_t n = std::min({chunks[turn % chunks.size()], blocks.InputRoom(), input.size() - at});
        std::copy(input.begin() + at, input.begin() + at + n, blocks.InputSpace());
        blocks.Added(n);
        at += n;
        while (blocks.NextBlock(block.data())) out.insert(out.end(), block.begin(), block.end());
    }
    blocks.Finish();
    while (blocks.NextBlock(block.data())) out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> Frames16(const std::vector<std::vector<int16_t>>& frames)
{
    std::vector<int16_t> samples;
    for (const auto& frame : frames) samples.insert(samples.end(), frame.begin(), frame.end());
    return Pcm16(samples);
}

// Reads the next block of a live source, waiting as long as a busy machine needs.
int ReadLive(CBlockSource& source, double* block)
{
    int n = CBlockSource::kWaiting;
    Eventually([&] { return (n = source.ReadBlock(block)) != CBlockSource::kWaiting; });
    return n;
}

// A clock that stands still until the test moves it.
struct ManualClock {
    std::atomic<std::chrono::steady_clock::rep> now{std::chrono::steady_clock::now().time_since_epoch().count()};
    std::function<std::chrono::steady_clock::time_point()> Function()
    {
        return
            [this] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(now.load())); };
    }
    void Advance(std::chrono::milliseconds by)
    {
        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    }
};

} // namespace

// A second of a 1000 Hz tone at any rate comes out as the same second at 8000
// samples/s: no sample early or late (the filter's delay is not counted as audio),
// the level kept, the rest of the last block silent, whatever the chunks.
TEST(ReceiverBlocks, EveryRateGivesTheToneAtItsTimeAndLevel)
{
    for (const int rate : {8000, 11025, 44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        std::vector<double> tone(static_cast<size_t>(rate));
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 10000 * std::sin(2 * kPi * 1000 * i / rate);

        const std::vector<double> out = MakeBlocks(rate, tone, {4096});
        ASSERT_EQ(out.size(), 4u * kBlock) << "8000 samples in whole blocks";
        double worst = 0;
        for (size_t k = 100; k < 7900; ++k) {
            worst = std::max(worst, std::fabs(out[k] - 10000 * std::sin(2 * kPi * 1000 * k / 8000.0)));
        }
        EXPECT_LT(worst, rate == 8000 ? 1e-9 : 20.0);
        for (size_t k = 8100; k < out.size(); ++k) ASSERT_LT(std::fabs(out[k]), 20.0) << k;

        EXPECT_EQ(MakeBlocks(rate, tone, {1, 7, 300, 4096, 2}), out) << "chunks change nothing";
    }
}

TEST(ReceiverBlocks, NoInputGivesNoBlock) { EXPECT_TRUE(MakeBlocks(48000, {}, {1}).empty()); }

TEST(SampleRing, AFullRingGivesWayOldestFirstAndCountsWhatWentAway)
{
    CSampleRing ring;
    ring.Allocate(5);
    const double first[] = {1, 2, 3};
    const double second[] = {4, 5, 6, 7};
    ring.Push(first, 3);
    ring.Push(second, 4);
    EXPECT_EQ(ring.Size(), 5u);
    EXPECT_EQ(ring.Dropped(), 2u);
    double out[8] = {};
    EXPECT_EQ(ring.Pop(out, 2), 2u);
    EXPECT_EQ(std::vector<double>(out, out + 2), (std::vector<double>{3, 4}));

    const double flood[] = {10, 11, 12, 13, 14, 15, 16, 17};
    ring.Push(flood, 8);
    EXPECT_EQ(ring.Dropped(), 2u + 3u + 3u) << "the three waiting and the flood's first three";
    EXPECT_EQ(ring.Pop(out, 8), 5u);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{13, 14, 15, 16, 17}));
    EXPECT_EQ(ring.Size(), 0u);
}

TEST(AudioFileSource, RefusesWhatItCannotReceiveAndSaysWhy)
{
    TempDir dir;
    std::string out;
    ASSERT_EQ(RunCommand("sox -n -r 4000 '" + dir.File("slow.wav") + "' synth 1 sine 500", &out), 0) << out;
    ASSERT_EQ(RunCommand("sox -n -r 48000 -c 2 '" + dir.File("stereo.flac") + "' synth 1 sine 500", &out), 0) << out;
    WaveContent empty;
    WriteFileBytes(dir.File("empty.wav"), MakeWaveBytes(empty));
    WriteFileBytes(dir.File("text.wav"), std::vector<uint8_t>(300, 'x'));
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
    struct Case {
        std::string name;
        int channel;
        int code;
        const char* reason;
    } cases[] = {
        {"missing.wav", 0, kSourceCannotRead, "No such file or directory"},
        {"fifo.wav", 0, kSourceCannotRead, "not a regular file"},    // and no wait for a writer
        {"text.wav", 0, kSourceCannotRead, "Format not recognised"}, // libsndfile's words
        {"slow.wav", 0, kSourceRateOutOfRange, "4000 samples/s"},
        {"stereo.flac", 2, kSourceNoSuchChannel, "it has 2 channels"},
        {"empty.wav", 0, kSourceEmpty, ""},
        {"stereo.flac", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFileInfo info;
        std::string reason;
        EXPECT_EQ(ProbeAudioFile(dir.File(c.name), c.channel, &info, &reason), c.code);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        CAudioFileSource source(dir.File(c.name), c.channel, 0);
        EXPECT_EQ(source.Open(kBlock), c.code);
        EXPECT_NE(source.Reason().find(c.reason), std::string::npos) << source.Reason();
    }
}

// Two seconds at 48000 samples/s: the offset counts in the file's seconds, and one at
// or beyond the end reads from the start, as the wave reader does. A FLAC written to a
// pipe leaves its length unknown (0 in its header): it is counted, with the same result.
TEST(AudioFileSource, AStartOffsetSkipsWholeSecondsOfTheFile)
{
    TempDir dir;
    std::string out;
    const std::string file = dir.File("two.flac");
    ASSERT_EQ(RunCommand("sox -n -r 48000 '" + file + "' synth 2 sine 500", &out), 0) << out;
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 26u);
    bytes[21] &= 0xF0; // the 36 bits of the stream's length in its first metadata block
    std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
    const std::string unknownLength = dir.File("unknown-length.flac");
    WriteFileBytes(unknownLength, bytes);

    struct Case {
        int offsetS;
        long long frames;
        int blocks;
    } cases[] = {{0, 16000, 8}, {1, 8000, 4}, {2, 16000, 8}, {30, 16000, 8}};
    for (const std::string& path : {file, unknownLength}) {
        AudioFileInfo info;
        std::string reason;
        ASSERT_EQ(ProbeAudioFile(path, 0, &info, &reason), 0) << reason;
        EXPECT_EQ(info.frames, 96000);
        for (const Case& c : cases) {
            SCOPED_TRACE(path + " from " + std::to_string(c.offsetS) + " s");
            CAudioFileSource source(path, 0, c.offsetS);
            ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();
            EXPECT_EQ(source.LengthFrames(), c.frames);
            std::vector<double> block(kBlock);
            int blocks = 0;
            while (source.ReadBlock(block.data()) == kBlock) ++blocks;
            EXPECT_EQ(blocks, c.blocks);
            EXPECT_EQ(source.LastError(), 0);
        }
    }
}

// A float recording may hold values beyond full scale, infinities and NaNs: the
// receiver gets them clipped to full scale, and silence for a NaN.
TEST(AudioFileSource, AFloatRecordingIsClippedToFullScaleAndANanIsSilence)
{
    const float samples[] = {std::nanf(""), INFINITY, -INFINITY, 2.0f, -3.0f, 0.5f, -0.25f};
    WaveContent content;
    content.formatTag = 3; // IEEE float
    content.bits = 32;
    content.data.resize(sizeof samples);
    std::memcpy(content.data.data(), samples, sizeof samples); // little-endian host
    TempDir dir;
    WriteFileBytes(dir.File("float.wav"), MakeWaveBytes(content));

    CAudioFileSource source(dir.File("float.wav"), 0, 0); // 8000 samples/s: copied unchanged
    ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();
    std::vector<double> block(kBlock);
    ASSERT_EQ(source.ReadBlock(block.data()), kBlock);
    const std::vector<double> expected = {0.0, 32768.0, -32768.0, 32768.0, -32768.0, 16384.0, -8192.0};
    EXPECT_EQ(std::vector<double>(block.begin(), block.begin() + 7), expected);
}

// Frames of two channels at 8000 samples/s (no resampling), each datagram two whole
// frames and three bytes of a cut-off one: the blocks hold the first channel only.
TEST(NetworkAudioSource, DatagramsBecomeBlocksOfTheirFirstChannelInWholeFrames)
{
    NetworkAudioSettings settings;
    settings.port = 0;
    settings.format = RawAudioFormat{8000, 2, 0};
    CNetworkAudioSource source(settings);
    ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();
    ASSERT_GT(source.Port(), 0);

    std::vector<uint8_t> datagrams;
    for (int16_t i = 0; i < kBlock; i += 2) {
        std::vector<uint8_t> d = Frames16({{i, -7}, {static_cast<int16_t>(i + 1), -7}});
        d.insert(d.end(), {0x55, 0x55, 0x55});
        datagrams.insert(datagrams.end(), d.begin(), d.end());
    }
    ASSERT_TRUE(SendInDatagrams(source.Port(), datagrams, 11));
    std::vector<double> block(kBlock);
    ASSERT_EQ(ReadLive(source, block.data()), kBlock);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], i) << i;
    EXPECT_EQ(source.Datagrams(), kBlock / 2);
    EXPECT_EQ(source.DroppedFrames(), 0);
}

// Datagrams far faster than they are taken: the store keeps its eight seconds, the
// newest, and counts the frames that gave way.
TEST(NetworkAudioSource, AFloodKeepsTheNewestSecondsAndCountsWhatGaveWay)
{
    NetworkAudioSettings settings;
    settings.port = 0;
    settings.format.sampleRate = 8000;
    CNetworkAudioSource source(settings);
    ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();

    constexpr int kDatagrams = 40;
    constexpr int kFrames = 4000; // per datagram, each frame holding its datagram's number
    std::vector<uint8_t> flood;
    for (int d = 0; d < kDatagrams; ++d) {
        const std::vector<uint8_t> one = Pcm16(std::vector<int16_t>(kFrames, static_cast<int16_t>(d)));
        flood.insert(flood.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(SendInDatagrams(source.Port(), flood, 2 * kFrames));
    ASSERT_TRUE(Eventually([&] { return source.Datagrams() == kDatagrams; })) << source.Datagrams();

    const long long kept = 8000LL * CNetworkAudioSource::kStoreSeconds;
    EXPECT_EQ(source.WaitingFrames(), kept);
    EXPECT_EQ(source.DroppedFrames(), kDatagrams * kFrames - kept);
    std::vector<double> block(kBlock);
    ASSERT_EQ(ReadLive(source, block.data()), kBlock);
    EXPECT_EQ(block[0], (kDatagrams * kFrames - kept) / kFrames) << "the oldest kept";
}

TEST(NetworkAudioSource, SaysNoAudioAfterTwoSecondsWithoutADatagramAndNotOnceOneComes)
{
    ManualClock clock;
    NetworkAudioSettings settings;
    settings.port = 0;
    CNetworkAudioSource source(settings, clock.Function());
    ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();
    clock.Advance(1999ms);
    EXPECT_FALSE(source.NoAudio());
    clock.Advance(1ms);
    EXPECT_TRUE(source.NoAudio()) << "two seconds from the start";

    ASSERT_TRUE(SendInDatagrams(source.Port(), Pcm16({1, 2, 3}), 6));
    ASSERT_TRUE(Eventually([&] { return source.Datagrams() == 1; }));
    EXPECT_FALSE(source.NoAudio());
    clock.Advance(2000ms);
    EXPECT_TRUE(source.NoAudio());

    ASSERT_TRUE(SendInDatagrams(source.Port(), {0x01}, 1));
    ASSERT_TRUE(Eventually([&] { return source.Datagrams() == 2; }));
    EXPECT_TRUE(source.NoAudio()) << "a datagram without a whole sample is no audio";
}

TEST(NetworkAudioSource, RefusesWhatItCannotReceiveOnAndSaysWhy)
{
    const TakenUdpPort taken;
    struct Case {
        std::string address;
        int port, rate, channels, code;
        const char* reason;
    } cases[] = {
        {"127.0.0.1", taken.Port(), 48000, 1, kSourceCannotReceive, "Address already in use"},
        {"300.0.0.1", 0, 48000, 1, kSourceBadAddress, "not a numeric IPv4 or IPv6 address"},
        {"gqrx.example", 0, 48000, 1, kSourceBadAddress, "not a numeric"}, // no name is looked up
        {"127.0.0.1", 65536, 48000, 1, kSourceBadAddress, "no such port"},
        {"127.0.0.1", 0, 7999, 1, kSourceRateOutOfRange, "7999 samples/s"},
        {"127.0.0.1", 0, 192001, 1, kSourceRateOutOfRange, "192001 samples/s"},
        {"127.0.0.1", 0, 48000, 0, kSourceNoSuchChannel, "channel 1 of 0"},
        {"localhost", 0, 192000, 64, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + ":" + std::to_string(c.port));
        NetworkAudioSettings settings;
        settings.address = c.address;
        settings.port = c.port;
        settings.format = RawAudioFormat{c.rate, c.channels, 0};
        CNetworkAudioSource source(settings);
        EXPECT_EQ(source.Open(kBlock), c.code);
        EXPECT_NE(source.Reason().find(c.reason), std::string::npos) << source.Reason();
    }
}

// Bytes as a pipe brings them, a frame cut between two reads: the blocks as they
// come, and at the end of the input a last block padded with silence.
TEST(StreamAudioSource, APipeGivesItsAudioAndEndsWithAPaddedBlock)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::vector<std::vector<int16_t>> frames;
    for (int16_t i = 1; i <= 3000; ++i) frames.push_back({static_cast<int16_t>(-i), i});
    const std::vector<uint8_t> bytes = Frames16(frames);
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size(); at += 7) {
            const size_t n = std::min<size_t>(7, bytes.size() - at);
            ASSERT_EQ(write(ends[1], bytes.data() + at, n), static_cast<ssize_t>(n));
        }
        close(ends[1]);
    });

    CStreamAudioSource source(ends[0], "standard input", RawAudioFormat{8000, 2, 1});
    ASSERT_EQ(source.Open(kBlock), 0) << source.Reason();
    std::vector<double> block(kBlock);
    ASSERT_EQ(ReadLive(source, block.data()), kBlock);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], i + 1) << i;
    ASSERT_EQ(ReadLive(source, block.data()), kBlock);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], i + kBlock < 3000 ? i + kBlock + 1 : 0) << i;
    EXPECT_EQ(ReadLive(source, block.data()), 0);
    EXPECT_EQ(source.LastError(), 0);
    writer.join();
    close(ends[0]);
}
