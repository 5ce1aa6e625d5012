// The wave file reader and recorder on any file. The reader refuses a file with one of
// its codes or reads it to its end with every sample on the 16-bit scale; reading from
// a start frame gives the samples that reading from the first one gives there; and an
// append either leaves the file exactly as it was or adds the new samples right after
// the old whole frames, where the reader finds them again.
#include "FuzzSupport.h"
#include "WaveFile.h"

#include <cmath>
#include <cstdint>
#include <vector>

using fuzzsupport::ReadFile;
using fuzzsupport::ScratchPath;
using fuzzsupport::WriteFile;

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
constexpr int kFramesPerBlock = 2048;
constexpr int kAppendFramesPerBlock = 64;
constexpr int kAppendBlocks = 2;

struct Reading {
    int code = 0;
    WaveFormat format;
    int frames = 0;              // whole frames in the file, from the probe
    std::vector<double> samples; // every sample read, padding of the last block included
};

// Probes the file, then reads it from startFrame to its end.
Reading ReadWave(const std::string& path, int64_t startFrame)
{
    Reading r;
    CWaveFile reader;
    r.code = reader.OpenForRead(path.c_str(), &r.format, 0, &r.frames, 0);
    FUZZ_CHECK(r.code == 0 || (r.code >= kWaveCannotOpen && r.code <= kWaveReadError), "probe gave code %d", r.code);
    if (r.code != 0) return r;
    FUZZ_CHECK(r.frames > 0, "an accepted file holds %d frames", r.frames);

    int blockFrames = 0;
    const int code = reader.OpenForRead(path.c_str(), &r.format, kFramesPerBlock, &blockFrames, startFrame);
    FUZZ_CHECK(code == 0, "the probe accepted the file, the open gave %d", code);
    FUZZ_CHECK(blockFrames > 0 && blockFrames % kFramesPerBlock == 0, "frame count %d is no whole number of blocks",
               blockFrames);

    const int channels = r.format.channels;
    std::vector<double> block(static_cast<size_t>(kFramesPerBlock) * channels);
    int framesRead = 0;
    for (;;) {
        const int n = reader.ReadBlock(block.data(), kFramesPerBlock);
        FUZZ_CHECK(n == 0 || n == kFramesPerBlock, "ReadBlock gave %d (error %d)", n, reader.LastError());
        if (n == 0) break;
        framesRead += n;
        FUZZ_CHECK(framesRead <= blockFrames, "read %d frames of %d announced", framesRead, blockFrames);
        for (double v : block) {
            FUZZ_CHECK(v >= -32768.0 && v <= 32767.0 && v == std::floor(v), "sample %g is off the 16-bit scale", v);
        }
        r.samples.insert(r.samples.end(), block.begin(), block.end());
    }
    return r;
}

void CheckStartOffsets(const std::string& path, const Reading& whole)
{
    const int64_t frames = whole.frames;
    const int channels = whole.format.channels;
    for (const int64_t start : {int64_t{1}, frames / 2, frames - 1, frames, frames + 1, int64_t{1} << 40}) {
        const Reading part = ReadWave(path, start);
        FUZZ_CHECK(part.code == 0, "reading from frame %lld gave %d", static_cast<long long>(start), part.code);
        // a start at or beyond the end reads from the first frame
        const int64_t skipped = start > 0 && start < frames ? start : 0;
        for (int64_t i = 0; i < (frames - skipped) * channels; ++i) {
            const double expected = whole.samples[static_cast<size_t>(skipped * channels + i)];
            FUZZ_CHECK(part.samples[static_cast<size_t>(i)] == expected,
                       "from frame %lld, sample %lld is %g where the whole read gave %g", static_cast<long long>(start),
                       static_cast<long long>(i), part.samples[static_cast<size_t>(i)], expected);
        }
    }
}

// A ramp that 8-bit and 16-bit files both hold exactly.
std::vector<double> AppendedSamples(int channels)
{
    std::vector<double> samples(static_cast<size_t>(kAppendFramesPerBlock) * kAppendBlocks * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<double>((static_cast<int>(i * 37) % 256) - 128) * 256.0;
    return samples;
}

void CheckAppend(const uint8_t* data, size_t size, const Reading& original)
{
    const std::string copy = ScratchPath("append.wav");
    WriteFile(copy, data, size);
    const std::vector<uint8_t> before = ReadFile(copy);

    const WaveFormat format = original.code == 0 ? original.format : WaveFormat::Receiver();
    const std::vector<double> added = AppendedSamples(format.channels);
    {
        CWaveFile recorder;
        const int code =
            recorder.OpenForRecord(copy.c_str(), format, kAppendFramesPerBlock, 1 << 20, /*createNew=*/false);
        if (code != 0) {
            FUZZ_CHECK(ReadFile(copy) == before, "a refused append (code %d) changed the file", code);
            return;
        }
        const size_t blockSamples = static_cast<size_t>(kAppendFramesPerBlock) * format.channels;
        for (int b = 0; b < kAppendBlocks; ++b) {
            const int n = recorder.WriteBlock(added.data() + b * blockSamples, kAppendFramesPerBlock);
            FUZZ_CHECK(n == kAppendFramesPerBlock, "WriteBlock gave %d (error %d)", n, recorder.LastError());
        }
        recorder.CloseRecord();
    }

    const Reading after = ReadWave(copy, 0);
    FUZZ_CHECK(after.code == 0, "the file appended to reads with code %d", after.code);
    const int addedFrames = kAppendFramesPerBlock * kAppendBlocks;
    FUZZ_CHECK(after.frames >= addedFrames, "%d frames after appending %d", after.frames, addedFrames);
    const int oldFrames = after.frames - addedFrames;
    if (original.code == 0) {
        FUZZ_CHECK(oldFrames == original.frames, "%d old frames kept of %d", oldFrames, original.frames);
    }
    const size_t oldSamples = static_cast<size_t>(oldFrames) * format.channels;
    for (size_t i = 0; i < oldSamples && original.code == 0; ++i) {
        FUZZ_CHECK(after.samples[i] == original.samples[i], "old sample %zu became %g from %g", i, after.samples[i],
                   original.samples[i]);
    }
    for (size_t i = 0; i < added.size(); ++i) {
        FUZZ_CHECK(after.samples[oldSamples + i] == added[i], "appended sample %zu reads %g, written %g", i,
                   after.samples[oldSamples + i], added[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    const std::string path = ScratchPath("input.wav");
    WriteFile(path, data, size);

    const Reading whole = ReadWave(path, 0);
    if (whole.code == 0) CheckStartOffsets(path, whole);
    CheckAppend(data, size, whole);
    return 0;
}
