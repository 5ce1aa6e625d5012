/*
 * Exercises CWaveFile's reading and recording of wave files that are built in memory with the
 * test-support helpers or made by the sox tools. Reading goes through OpenForRead, which fills in
 * the format and a frame count. With a nonzero block size it leaves the file open for ReadBlock,
 * which returns full blocks until it returns 0; a block size of 0 only probes the file. Recording
 * goes through OpenForRecord, WriteBlock and CloseRecord, and its output is checked byte by byte
 * and by reading it back with sox. Refusals are checked by return code, LastError,
 * LastSystemReason and an untouched file or format.
 */
#include "WaveFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Frames per block in every read and record call here; the expected counts below are multiples of
// it.
constexpr int kBlock = 2048;

// Each frame gets a distinct value, so a test can tell which source frame landed in a given slot,
// as the start-offset test does with ramp[16000].
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(i * 7 - 9000);
    return s;
}

void WriteWave(const std::string& path, const WaveContent& content) { WriteFileBytes(path, MakeWaveBytes(content)); }

// Fills only the data with the ramp, so the other WaveContent fields keep their defaults. The 5 s
// comment below relies on those defaults giving 8000 frames a second.
WaveContent Mono16(int frames)
{
    WaveContent content;
    content.data = Pcm16(Ramp(frames));
    return content;
}

// Every sample a wave file delivers until its end.
std::vector<double> ReadAll(CWaveFile& wave)
{
    std::vector<double> all, block(kBlock * 2);
    int n;
    // A full block is appended and the loop goes on; any other return ends it, so a short block
    // would be dropped here and caught by the check below.
    while ((n = wave.ReadBlock(block.data(), kBlock)) == kBlock)
        all.insert(all.end(), block.begin(), block.begin() + kBlock);
    // The end must be reported as 0, not as a partial block or -1, because the reader pads its
    // last block to full size.
    EXPECT_EQ(n, 0);
    return all;
}

// The samples sox reads from a file, as signed 16-bit values.
std::vector<int16_t> SoxSamples(const std::string& path)
{
    std::string out;
    const std::string raw = path + ".raw";
    EXPECT_EQ(RunCommand("sox '" + path + "' -t raw -e signed -b 16 -c 1 '" + raw + "'", &out), 0) << out;
    const auto bytes = ReadFileBytes(raw);
    // An odd trailing byte is dropped by the division, so the size checks count whole 16-bit
    // samples only.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

TEST(WaveFileRead, FrameCountIsRoundedUpToWholeBlocksOnlyWhenReadingBlocks)
{
    TempDir dir;
    struct Case {
        int frames;
        int block;
        int expected;
    } cases[] = {{4096, kBlock, 6144}, {4000, kBlock, 4096}, {4096, 0, 4096}, {4000, 0, 4000}, {1, kBlock, 2048}};
    for (const Case& c : cases) {
        const std::string path = dir.File("f.wav");
        WriteWave(path, Mono16(c.frames));
        CWaveFile wave;
        WaveFormat format;
        // Starts at -1 so a call that never writes the count cannot pass by accident.
        int count = -1;
        ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, c.block, &count, 0), 0);
        EXPECT_EQ(count, c.expected) << c.frames << " frames, block " << c.block;
        // A block size of 0 only probes, so the file must be closed again after the call.
        EXPECT_EQ(wave.IsReadOpen(), c.block > 0) << "a probe closes the file again";
    }
}

TEST(WaveFileRead, StartOffsetSkipsFramesUnlessItLiesBeyondTheEnd)
{
    TempDir dir;
    const std::string path = dir.File("f.wav");
    WriteWave(path, Mono16(40000)); // 5 s
    const auto ramp = Ramp(40000);

    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    // The last argument is a start offset in frames: 16000 is 2 s at 8000 Hz.
    ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, kBlock, &count, 2 * 8000), 0);
    // 24000 frames remain after the offset: 24000 % 2048 = 1472, so the count is 22528 + 2048 =
    // 24576.
    EXPECT_EQ(count, 24000 - 24000 % kBlock + kBlock);
    std::vector<double> block(kBlock);
    ASSERT_EQ(wave.ReadBlock(block.data(), kBlock), kBlock);
    EXPECT_EQ(block[0], ramp[16000]);

    // Opening again on the same object must work without an explicit close. The 80000-frame offset
    // lies past the 40000-frame end.
    ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, kBlock, &count, 10 * 8000), 0);
    // 40000 % 2048 = 1088, so the count is 38912 + 2048 = 40960, the same as with no offset.
    EXPECT_EQ(count, 40000 - 40000 % kBlock + kBlock) << "an offset beyond the end keeps the count";
    ASSERT_EQ(wave.ReadBlock(block.data(), kBlock), kBlock);
    EXPECT_EQ(block[0], ramp[0]) << "and plays from the first sample";
}

TEST(WaveFileRead, LastBlockIsPaddedWithSilenceOfItsBitDepth)
{
    TempDir dir;
    // 16-bit: padded with zero bytes
    const std::string p16 = dir.File("16.wav");
    WriteWave(p16, Mono16(3000));
    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    ASSERT_EQ(wave.OpenForRead(p16.c_str(), &format, kBlock, &count, 0), 0);
    auto all = ReadAll(wave);
    // 3000 frames round up to 2952 + 2048 = 4096 samples over two blocks.
    ASSERT_EQ(all.size(), 4096u);
    EXPECT_EQ(all[2999], Ramp(3000)[2999]);
    // The padding starts right after the last real frame and runs to the end of the second block.
    EXPECT_EQ(all[3000], 0.0);
    EXPECT_EQ(all[4095], 0.0);

    // 8-bit: padded with 0x7F bytes, which read as -256
    WaveContent content8;
    content8.bits = 8;
    // Unsigned 8-bit samples of 200, so the padding is easy to tell apart from real data.
    content8.data.assign(3000, 200);
    const std::string p8 = dir.File("8.wav");
    WriteWave(p8, content8);
    ASSERT_EQ(wave.OpenForRead(p8.c_str(), &format, kBlock, &count, 0), 0);
    all = ReadAll(wave);
    ASSERT_EQ(all.size(), 4096u);
    // 8-bit samples are centred on 128 and scaled by 256: 200 reads as 72 * 256 = 18432.
    EXPECT_EQ(all[0], (200 - 128) * 256.0);
    // A padding byte of 0x7F maps to (127 - 128) * 256 = -256, which is why the padding is not 0.0
    // here.
    EXPECT_EQ(all[3000], -256.0);
    EXPECT_EQ(all[4095], -256.0);
}

TEST(WaveFileRead, ChunkAfterTheDataIsNotPlayedAsAudio)
{
    TempDir dir;
    WaveContent content = Mono16(1000);
    // A 400-byte LIST chunk of 0x55 bytes follows the data. If the reader ran past the data size,
    // those bytes would show up as nonzero samples.
    AppendTag(content.trailingChunk, "LIST");
    AppendLe32(content.trailingChunk, 400);
    content.trailingChunk.insert(content.trailingChunk.end(), 400, 0x55);
    const std::string path = dir.File("list.wav");
    WriteWave(path, content);

    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, kBlock, &count, 0), 0);
    const auto all = ReadAll(wave);
    // 1000 frames give 0 + 2048, one block, so the chunk added nothing to the count.
    ASSERT_EQ(all.size(), 2048u);
    // From frame 1000 on, only padding may appear.
    for (size_t i = 1000; i < all.size(); ++i) ASSERT_EQ(all[i], 0.0) << "sample " << i;
}

TEST(WaveFileRead, ValuesMatchWhatSoxWrote)
{
    TempDir dir;
    // 8-bit unsigned bytes 0, 1, 127, 128, 129, 255 and signed 16-bit extremes, wrapped by sox
    const std::vector<uint8_t> bytes8 = {0, 1, 127, 128, 129, 255};
    WriteFileBytes(dir.File("in8.raw"), bytes8);
    const std::vector<int16_t> values16 = {-32768, -1, 0, 1, 32767, 1234};
    WriteFileBytes(dir.File("in16.raw"), Pcm16(values16));
    std::string out;
    ASSERT_EQ(
        RunCommand("sox -t raw -r 8000 -e unsigned -b 8 -c 1 " + dir.File("in8.raw") + " " + dir.File("8.wav"), &out),
        0)
        << out;
    ASSERT_EQ(
        RunCommand("sox -t raw -r 8000 -e signed -b 16 -c 1 " + dir.File("in16.raw") + " " + dir.File("16.wav"), &out),
        0)
        << out;

    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    std::vector<double> block(kBlock);
    ASSERT_EQ(wave.OpenForRead(dir.File("8.wav").c_str(), &format, kBlock, &count, 0), 0);
    EXPECT_EQ(format.bitsPerSample, 8);
    ASSERT_EQ(wave.ReadBlock(block.data(), kBlock), kBlock);
    // The same (byte - 128) * 256 rule as the padding check, now applied to bytes that sox wrote.
    for (size_t i = 0; i < bytes8.size(); ++i) EXPECT_EQ(block[i], (bytes8[i] - 128) * 256.0);

    ASSERT_EQ(wave.OpenForRead(dir.File("16.wav").c_str(), &format, kBlock, &count, 0), 0);
    ASSERT_EQ(wave.ReadBlock(block.data(), kBlock), kBlock);
    // 16-bit samples come back as their signed values, with no scaling.
    for (size_t i = 0; i < values16.size(); ++i) EXPECT_EQ(block[i], values16[i]);
}

TEST(WaveFileRead, FormatsTheReceiverRefusesStillOpen)
{
    // stereo and 11025 Hz are legal wave files; the controller judges the rate
    TempDir dir;
    std::string out;
    // Each file holds 0.5 s of a sine, so the count below is 4000 frames at 8000 Hz, whatever the
    // channel count.
    ASSERT_EQ(RunCommand("sox -n -r 8000 -b 16 -c 2 " + dir.File("stereo.wav") + " synth 0.5 sine 440", &out), 0)
        << out;
    ASSERT_EQ(RunCommand("sox -n -r 11025 -b 16 -c 1 " + dir.File("11k.wav") + " synth 0.5 sine 440", &out), 0) << out;
    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    ASSERT_EQ(wave.OpenForRead(dir.File("stereo.wav").c_str(), &format, 0, &count, 0), 0);
    EXPECT_EQ(format.channels, 2);
    // The count is in frames: the stereo file holds 8000 samples but reports 4000.
    EXPECT_EQ(count, 4000);
    ASSERT_EQ(wave.OpenForRead(dir.File("11k.wav").c_str(), &format, 0, &count, 0), 0);
    EXPECT_EQ(format.samplesPerSecond, 11025u);
}

TEST(WaveFileRead, BadFilesGiveTheirCodeAndNeverReadOutOfBounds)
{
    TempDir dir;
    // Builds a 100-frame file with one WaveContent field changed, so each case differs from a
    // valid file in one way only.
    auto content = [](auto change) {
        WaveContent s = Mono16(100);
        change(s);
        return MakeWaveBytes(s);
    };
    std::vector<uint8_t> notRiff = MakeWaveBytes(Mono16(100));
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> notWave = MakeWaveBytes(Mono16(100));
    // Bytes 0 and 8 hold the RIFF and WAVE tags that the two cases above overwrite.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    std::vector<uint8_t> noData = MakeWaveBytes(Mono16(100));
    // In MakeWaveBytes' layout the data tag sits at byte 36, after the 12-byte RIFF header and the
    // 8 + 16 bytes of the format chunk.
    std::memcpy(noData.data() + 36, "junk", 4);
    std::vector<uint8_t> shortFmt = MakeWaveBytes(Mono16(100));
    shortFmt.resize(30); // cut inside the format chunk
    std::vector<uint8_t> tinyFmt = MakeWaveBytes(Mono16(100));
    // Byte 16 is the low byte of the format chunk's size field.
    tinyFmt[16] = 8; // a format chunk of 8 bytes cannot hold the format

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"empty", {}, kWaveNoRiffWave},
        {"truncated header", std::vector<uint8_t>(notRiff.begin(), notRiff.begin() + 10), kWaveNoRiffWave},
        {"not RIFF", notRiff, kWaveNoRiffWave},
        {"not WAVE", notWave, kWaveNoRiffWave},
        {"format chunk cut short", shortFmt, kWaveNoFormatOrData},
        {"format chunk too small", tinyFmt, kWaveNoFormatOrData},
        {"no data chunk", noData, kWaveNoFormatOrData},
        {"empty data", content([](WaveContent& s) { s.data.clear(); }), kWaveEmptyData},
        {"less than one frame", content([](WaveContent& s) { s.data = {0x12}; }), kWaveEmptyData},
        {"not PCM", content([](WaveContent& s) { s.formatTag = 3; }), kWaveUnsupportedFormat},
        {"24-bit", content([](WaveContent& s) { s.bits = 24; }), kWaveUnsupportedFormat},
        {"0 channels", content([](WaveContent& s) { s.channels = 0; }), kWaveUnsupportedFormat},
        {"3 channels", content([](WaveContent& s) { s.channels = 3; }), kWaveUnsupportedFormat},
        {"rate 4999", content([](WaveContent& s) { s.rate = 4999; }), kWaveUnsupportedFormat},
        {"rate 48000", content([](WaveContent& s) { s.rate = 48000; }), kWaveUnsupportedFormat},
        {"absurd data size", content([](WaveContent& s) { s.dataSizeField = 0xFFFFFFF0; }), 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.wav");
        WriteFileBytes(path, c.bytes);
        CWaveFile wave;
        WaveFormat format;
        // A value that no valid case would produce, so any write to the format on a failed open
        // shows up.
        format.channels = 7; // must stay untouched on failure
        int count = 0;
        // The same object is never reused across cases, so each result comes from one open alone.
        EXPECT_EQ(wave.OpenForRead(path.c_str(), &format, kBlock, &count, 0), c.code) << c.name;
        EXPECT_EQ(wave.LastError(), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(format.channels, 7) << c.name;
            EXPECT_FALSE(wave.IsReadOpen()) << c.name;
        }
    }

    // The absurd size is cut to what the file holds: 100 frames, then silence.
    const std::string path = dir.File("absurd.wav");
    // cases[15] is the absurd data size case. It opens with code 0 and is now read for its
    // content.
    WriteFileBytes(path, cases[15].bytes);
    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, 0, &count, 0), 0);
    // The probe reports the 100 frames the file really holds, not the size in the header.
    EXPECT_EQ(count, 100);
    ASSERT_EQ(wave.OpenForRead(path.c_str(), &format, kBlock, &count, 0), 0);
    const auto all = ReadAll(wave);
    // 100 frames round up to one block, and everything past frame 99 is padding.
    ASSERT_EQ(all.size(), 2048u);
    EXPECT_EQ(all[99], Ramp(100)[99]);
    EXPECT_EQ(all[100], 0.0);

    // This failed open comes after a successful one on the same object and must close what that
    // open left.
    EXPECT_EQ(wave.OpenForRead(dir.File("missing.wav").c_str(), &format, kBlock, &count, 0), kWaveCannotOpen);
    std::vector<double> block(kBlock);
    // -1 together with kWaveReadNotOpen shows that no reader is left open after the failed open.
    EXPECT_EQ(wave.ReadBlock(block.data(), kBlock), -1);
    EXPECT_EQ(wave.LastError(), kWaveReadNotOpen);
}

// ---------------------------------------------------------------- recording

TEST(WaveFileRecord, RecordingReadsBackThroughSoxWithTruncatedSamples)
{
    TempDir dir;
    const std::string path = dir.File("rec.wav");
    CWaveFile wave;
    // The 1 << 30 frame limit is never reached here. The last argument true starts a new file, and
    // false appends.
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, true), 0);
    std::vector<double> block(kBlock, 0.0);
    block[0] = -1.7;    // truncates toward zero: -1
    block[1] = 1.9;     // 1
    block[2] = 32767.9; // 32767
    // 40000 - 65536 = -25536, so values past the 16-bit range wrap instead of clamping.
    block[3] = 40000.0; // low 16 bits: -25536
    block[4] = -32768.0;
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    wave.CloseRecord();

    const auto bytes = ReadFileBytes(path);
    // A 46-byte header plus two blocks of 2048 two-byte samples gives 8238 bytes.
    ASSERT_EQ(bytes.size(), 46u + 2 * kBlock * 2);
    const uint8_t fmt[] = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x80,
                           0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00};
    // The 18 bytes of format data begin after the 12-byte RIFF header and the 8-byte format chunk
    // header. They are compared against a fixed receiver format.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 20, fmt, sizeof fmt));

    const auto samples = SoxSamples(path);
    ASSERT_EQ(samples.size(), 2u * kBlock);
    EXPECT_EQ(samples[0], -1);
    EXPECT_EQ(samples[1], 1);
    EXPECT_EQ(samples[2], 32767);
    EXPECT_EQ(samples[3], -25536);
    EXPECT_EQ(samples[4], -32768);
    // The second block holds the same samples, so the wrap also happens after the first
    // WriteBlock.
    EXPECT_EQ(samples[kBlock + 3], -25536);
}

TEST(WaveFileRecord, EightBitRecordingCentresOnByte128)
{
    TempDir dir;
    const std::string path = dir.File("rec8.wav");
    WaveFormat format = WaveFormat::Receiver();
    format.bitsPerSample = 8;
    format.blockAlign = 1;
    // The 8-bit format needs a block align of 1 and 8000 bytes a second to stay consistent with
    // 8000 Hz mono.
    format.averageBytesPerSecond = 8000;
    CWaveFile wave;
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), format, kBlock, 1 << 30, true), 0);
    std::vector<double> block(kBlock, 0.0);
    block[1] = -32768.0;
    block[2] = 32767.0;
    // -32768 gives 0 and 32767 gives 32767 >> 8 = 255. A zero sample gives 128, as byte 46 shows.
    block[3] = 255.0; // (255 + 32768) >> 8 = 128
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    wave.CloseRecord();
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 46u + kBlock);
    // Audio data starts at byte 46, right after the header.
    EXPECT_EQ(bytes[46], 128);
    EXPECT_EQ(bytes[47], 0);
    EXPECT_EQ(bytes[48], 255);
    EXPECT_EQ(bytes[49], 128);
    std::string out;
    EXPECT_EQ(RunCommand("soxi -s '" + path + "'", &out), 0);
    // soxi -s prints the sample count, which shows the header's data size was finished on close.
    EXPECT_EQ(std::stoi(out), kBlock);
}

TEST(WaveFileRecord, LimitReachedLeavesACompleteFile)
{
    TempDir dir;
    const std::string path = dir.File("limit.wav");
    CWaveFile wave;
    // A limit of 4096 frames is exactly two blocks.
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 4096, true), 0);
    std::vector<double> block(kBlock, 100.0);
    EXPECT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    // The block that reaches the limit is still written. The call returns 0 and closes the
    // recording, as the next two checks show.
    EXPECT_EQ(wave.WriteBlock(block.data(), kBlock), 0);
    EXPECT_FALSE(wave.IsRecordOpen());
    EXPECT_EQ(SoxSamples(path).size(), 4096u);
    // After the automatic close, further writes fail with -1 and kWaveRecordNotOpen.
    EXPECT_EQ(wave.WriteBlock(block.data(), kBlock), -1);
    EXPECT_EQ(wave.LastError(), kWaveRecordNotOpen);
}

TEST(WaveFileRecord, StoppedBeforeTheFirstBlockLeavesAValidEmptyFileThatRefusesAppending)
{
    TempDir dir;
    const std::string path = dir.File("empty.wav");
    CWaveFile wave;
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, true), 0);
    wave.CloseRecord();
    const auto before = ReadFileBytes(path);
    // A header alone, 46 bytes, still reads as a valid file with 0 samples.
    EXPECT_EQ(before.size(), 46u);
    std::string out;
    EXPECT_EQ(RunCommand("soxi -s '" + path + "'", &out), 0) << out;
    EXPECT_EQ(std::stoi(out), 0);

    // Appending to a file that has no samples is refused, and the file must come out byte for byte
    // the same.
    EXPECT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, false), kWaveRecordFailed);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(WaveFileRecord, AppendingAddsToTheSamplesAndRefusesOtherFormatsUntouched)
{
    TempDir dir;
    const std::string path = dir.File("app.wav");
    CWaveFile wave;
    std::vector<double> block(kBlock, 7.0);

    // appending to a file that does not exist creates it
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, false), 0);
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    wave.CloseRecord();
    std::fill(block.begin(), block.end(), -9.0);
    // A second append to the same file adds its block after the first one's.
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, false), 0);
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    wave.CloseRecord();
    const auto samples = SoxSamples(path);
    ASSERT_EQ(samples.size(), 2u * kBlock);
    EXPECT_EQ(samples[0], 7);
    EXPECT_EQ(samples[kBlock], -9);

    // the frame limit counts this recording's frames only
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 2048, false), 0);
    // The file already holds 4096 frames, but a 2048-frame limit still lets exactly one new block
    // through before the call returns 0.
    EXPECT_EQ(wave.WriteBlock(block.data(), kBlock), 0);
    EXPECT_EQ(SoxSamples(path).size(), 3u * kBlock);

    std::string out;
    ASSERT_EQ(RunCommand("sox -n -r 8000 -b 8 -c 1 " + dir.File("8bit.wav") + " synth 0.1 sine 440", &out), 0);
    ASSERT_EQ(RunCommand("sox -n -r 11025 -b 16 -c 1 " + dir.File("11k.wav") + " synth 0.1 sine 440", &out), 0);
    WriteFileBytes(dir.File("text.wav"), std::vector<uint8_t>(100, 'x'));
    WaveContent withList = Mono16(10);
    AppendTag(withList.trailingChunk, "LIST");
    // An empty LIST chunk whose 4 bytes hold only the INFO tag. It follows the data, so new
    // samples could not simply be added at the end of the file.
    AppendLe32(withList.trailingChunk, 4);
    AppendTag(withList.trailingChunk, "INFO");
    WriteFileBytes(dir.File("list.wav"), MakeWaveBytes(withList));
    struct Case {
        const char* file;
        int code;
    } refusals[] = {{"8bit.wav", kWaveRecordFailed},
                    {"11k.wav", kWaveRecordFailed},
                    {"text.wav", kWaveCannotUpdate},
                    {"list.wav", kWaveRecordFailed}};
    for (const Case& c : refusals) {
        const auto before = ReadFileBytes(dir.File(c.file));
        EXPECT_EQ(wave.OpenForRecord(dir.File(c.file).c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, false), c.code)
            << c.file;
        EXPECT_FALSE(wave.IsRecordOpen());
        // Each refusal happens before anything is written.
        EXPECT_EQ(ReadFileBytes(dir.File(c.file)), before) << c.file << " must be left as it was";
    }
}

TEST(WaveFileRecord, AppendingAfterACutOffFrameKeepsEveryNewSampleOnItsFrame)
{
    TempDir dir;
    const std::string path = dir.File("odd.wav");
    WaveContent odd = Mono16(3);
    // Three 16-bit frames take 6 bytes; 0x55 is a seventh, stray byte, and 0x00 pads the chunk to
    // an even length.
    odd.data.push_back(0x55); // half a sample: 7 bytes of data and the pad byte
    odd.data.push_back(0x00);
    // The header claims 7 data bytes, so the file ends halfway into a frame.
    odd.dataSizeField = 7;
    WriteWave(path, odd);

    CWaveFile wave;
    std::vector<double> block(kBlock, 1234.0);
    ASSERT_EQ(wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, false), 0);
    ASSERT_EQ(wave.WriteBlock(block.data(), kBlock), kBlock);
    wave.CloseRecord();

    const auto samples = SoxSamples(path);
    // 3 + 2048 samples: had the stray byte been kept, every new sample would sit one byte off its
    // frame.
    ASSERT_EQ(samples.size(), 3u + kBlock) << "the stray byte is gone";
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 3), Ramp(3));
    for (size_t i = 3; i < samples.size(); ++i) ASSERT_EQ(samples[i], 1234) << i;
}

TEST(WaveFiles, PathsThatAreNotRegularFilesAreRefusedAtOnce)
{
    // Opening a FIFO for reading or writing would wait for a peer for ever.
    TempDir dir;
    const std::string fifo = dir.File("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CWaveFile wave;
    WaveFormat format;
    int count = 0;
    // A FIFO, a character device and a directory, each of them an existing path that is not a
    // regular file.
    for (const char* path : {fifo.c_str(), "/dev/null", "/tmp"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(wave.OpenForRead(path, &format, kBlock, &count, 0), kWaveCannotOpen);
        EXPECT_EQ(wave.LastSystemReason(), "not a regular file");
        // Appending gives kWaveCannotUpdate, while starting a new file below gives
        // kWaveRecordFailed, as with the refusals in the append test.
        EXPECT_EQ(wave.OpenForRecord(path, WaveFormat::Receiver(), kBlock, 1 << 30, false), kWaveCannotUpdate);
        EXPECT_EQ(wave.OpenForRecord(path, WaveFormat::Receiver(), kBlock, 1 << 30, true), kWaveRecordFailed);
        EXPECT_EQ(wave.LastSystemReason(), "not a regular file");
    }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    // The refused record calls must not have replaced or removed the FIFO.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

TEST(WaveFileRecord, AWriteThatFailsForLackOfSpaceStillLeavesAValidFile)
{
    TempDir dir;
    const std::string path = dir.File("full.wav");
    // The child may write at most 46 + 3 blocks of bytes, as on a disk that fills up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, so the recorder sees the failure.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        // The 46-byte header plus three 4096-byte blocks is 12334 bytes, and 100 bytes more leave
        // room for only part of a fourth block.
        limit.rlim_cur = limit.rlim_max = 46 + 3 * kBlock * 2 + 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        CWaveFile wave;
        if (wave.OpenForRecord(path.c_str(), WaveFormat::Receiver(), kBlock, 1 << 30, true) != 0) _exit(2);
        std::vector<double> block(kBlock, 5.0);
        for (int i = 0; i < 10; ++i) {
            // Exit status 0 means a write failed with kWaveRecordFailed. Status 2 means the open
            // failed, 3 a wrong error code and 4 that all ten writes succeeded.
            if (wave.WriteBlock(block.data(), kBlock) == -1) _exit(wave.LastError() == kWaveRecordFailed ? 0 : 3);
        }
        _exit(4);
    }
    int status = 0;
    // _exit in the child skips atexit handlers and stdio flushing, so the runner's state in the
    // child is never torn down twice.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SoxSamples(path).size(), 3u * kBlock);
    // Any part of the fourth block that was written has been dropped, and the header agrees with
    // the three whole blocks that sox reads.
    EXPECT_EQ(ReadFileBytes(path).size(), 46u + 3 * kBlock * 2);
}
