// The cost of the inputs beyond 8000 Hz wave files, as multiples of real time
// (x_realtime) on one core:
// - BM_ResampleToReceiverBlocks: one second of audio at the given rate into the
//   receiver's 2048-sample blocks at 8000 samples/s (libsoxr, high quality).
// - BM_DecodeTenMinutesAt48kHz: telvar-decode's whole work on a ten-minute 48 kHz
//   stereo recording in FLAC (libsndfile, the resampler, the worker's cycle), in the
//   CPU time of every thread of the process; the target is 500x.
#include "ReceiveSession.h"
#include "ReceiverBlocks.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBlock = 2048;

void BM_ResampleToReceiverBlocks(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    std::vector<double> second(static_cast<size_t>(rate));
    for (size_t i = 0; i < second.size(); ++i) second[i] = 8000 * std::sin(6.283185307179586 * 1600.0 * i / rate);
    CReceiverBlocks blocks;
    blocks.Open(rate, kBlock);
    std::vector<double> block(kBlock);
    int64_t made = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < second.size();) {
            const size_t n = std::min(blocks.InputRoom(), second.size() - at);
            std::copy(second.begin() + static_cast<std::ptrdiff_t>(at),
                      second.begin() + static_cast<std::ptrdiff_t>(at + n), blocks.InputSpace());
            blocks.Added(n);
            at += n;
            while (blocks.NextBlock(block.data())) ++made;
        }
    }
    benchmark::DoNotOptimize(made);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["s_per_audio_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResampleToReceiverBlocks)->Arg(11025)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// A pass of ten minutes (54 blocks in light noise) at 48000 samples/s, stereo, as FLAC.
std::string WriteTenMinutePass(double* seconds)
{
    TestSignalSettings s;
    s.sampleRateHz = 48000;
    s.noise = true;
    s.ebN0Db = 14;
    CSampleBlockMaker maker(3, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (int i = 0; i < 54; ++i) blocks.push_back(maker.Make("AEK"[i % 3], 1.0 + 11.02 * i));
    CTestSignal signal(s, blocks);
    *seconds = signal.DurationS();

    char path[] = "/tmp/telvar-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    close(fd);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) return std::string();
    std::vector<double> mono(4800);
    std::vector<short> frames(2 * mono.size());
    int n;
    while ((n = signal.Render(mono.data(), static_cast<int>(mono.size()))) > 0) {
        for (int i = 0; i < n; ++i) frames[2 * i] = frames[2 * i + 1] = static_cast<short>(std::lround(mono[i]));
        sf_writef_short(file, frames.data(), n);
    }
    sf_close(file);
    return path;
}

void BM_DecodeTenMinutesAt48kHz(benchmark::State& state)
{
    double seconds = 0;
    const std::string path = WriteTenMinutePass(&seconds);
    if (path.empty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    int good = 0;
    for (auto _ : state) {
        CReceiveSession session;
        std::string error;
        if (!session.StartFile(path, 0, CReceiveSession::Tuning{}, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        good = 0;
        for (CReceiveSession::Event e = session.Next(); e.kind != CReceiveSession::Event::kEnd; e = session.Next()) {
            if (e.kind == CReceiveSession::Event::kBlock && e.block.good) ++good;
        }
    }
    std::remove(path.c_str());
    state.counters["good_blocks"] = good;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTenMinutesAt48kHz)->MeasureProcessCPUTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
