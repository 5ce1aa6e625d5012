// Process of each detector on 2048-sample blocks of a noisy telemetry signal, as
// a multiple of real time at 8000 samples/s (x_realtime). The receiver needs 1x;
// the target for one core is 1000x, under 125 ns per sample.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kBlock = 2048;

std::vector<double> NoisySignal()
{
    TestSignalSettings s;
    s.offsetHz = 7;
    s.driftHzPerS = 1;
    s.noise = true;
    s.ebN0Db = 12;
    s.leadInS = 0.5;
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    return CTestSignal(s, {maker.Make('A', 0.5), maker.Make('E', 11.5)}).RenderAll(kBlock);
}

// The coherent detector as an SDR's input sets it up.
class CRoundedEdgesDetector : public CCoherentDemodulator {
public:
    CRoundedEdgesDetector() { SetChipEdges(ChipEdges::kRounded); }
};

template <class TDetector>
void BM_DetectorProcess(benchmark::State& state)
{
    const std::vector<double> samples = NoisySignal();
    int64_t blocks = 0;
    TDetector demodulator;
    demodulator.SetBlockListener([&blocks](bool) { ++blocks; });
    demodulator.Start(8000, kBlock);

    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(demodulator.Process(&samples[at]));
        at += kBlock;
        if (at + kBlock > samples.size()) at = 0;
    }
    const double samplesDone = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(samplesDone));
    state.counters["x_realtime"] = benchmark::Counter(samplesDone / 8000.0, benchmark::Counter::kIsRate);
    state.counters["s_per_sample"] =
        benchmark::Counter(samplesDone, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK_TEMPLATE(BM_DetectorProcess, CDemodulator)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_DetectorProcess, CCoherentDemodulator)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_DetectorProcess, CRoundedEdgesDetector)->Unit(benchmark::kMicrosecond);

} // namespace
