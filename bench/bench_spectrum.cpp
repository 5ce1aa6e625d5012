// The spectrum's share of the worker: per 256 ms block it runs two updates and at
// most one signal search.
#include "SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr double kBlockSeconds = 0.256;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A tone in noise, long enough that successive frames differ.
std::vector<double> NoisyTone(int frames)
{
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<double> audio(static_cast<size_t>(frames) * kSpectrumFrameSamples);
    for (size_t n = 0; n < audio.size(); ++n) {
        audio[n] = 8000.0 * std::sin(6.283185307179586 * 1500.0 * n / 8000.0) + noise(random);
    }
    return audio;
}

// Arg: the reference in dB, 20 as the program sets it (logarithmic), 0 for linear.
void BM_SpectrumUpdate(benchmark::State& state)
{
    const auto audio = NoisyTone(16);
    CSpectrumAnalyzer analyser;
    analyser.SetParams(5, 255.0, static_cast<int>(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        analyser.Update(&audio[static_cast<size_t>(frame) * kSpectrumFrameSamples]);
        frame = (frame + 1) % 16;
    }
}
BENCHMARK(BM_SpectrumUpdate)->Arg(20)->Arg(0);

void BM_FindSignal(benchmark::State& state)
{
    const auto audio = NoisyTone(16);
    CSpectrumAnalyzer analyser;
    analyser.SetParams(5, 255.0, 20);
    for (int frame = 0; frame < 16; ++frame)
        analyser.Update(&audio[static_cast<size_t>(frame) * kSpectrumFrameSamples]);
    for (auto _ : state) benchmark::DoNotOptimize(analyser.FindSignal());
}
BENCHMARK(BM_FindSignal);

// One worker cycle's spectrum work; core_pct is the share of one core it takes,
// x_realtime how many times faster than the audio arrives.
void BM_SpectrumPerBlock(benchmark::State& state)
{
    const auto audio = NoisyTone(16);
    CSpectrumAnalyzer analyser;
    analyser.SetParams(5, 255.0, 20);
    int frame = 0;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        analyser.Update(&audio[static_cast<size_t>(frame) * kSpectrumFrameSamples]);
        analyser.Update(&audio[static_cast<size_t>(frame + 1) * kSpectrumFrameSamples]);
        benchmark::DoNotOptimize(analyser.FindSignal());
        frame = (frame + 2) % 16;
    }
    const double cpuPerBlock = (ThreadCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
    state.counters["core_pct"] = 100.0 * cpuPerBlock / kBlockSeconds;
    state.counters["x_realtime"] = kBlockSeconds / cpuPerBlock;
}
BENCHMARK(BM_SpectrumPerBlock);

} // namespace

BENCHMARK_MAIN();
