// One frame of the signal plot at 1600 x 500 pixels: trace, waterfall scroll and row,
// grid, vectors and the overload warning, composed off screen. The display tick
// leaves 256 ms; the frame should take a few milliseconds at most.
#include "SignalPlot.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

void BM_SignalPlotDraw(benchmark::State& state)
{
    // Precomputed noisy spectra with a moving hump, so that every frame differs.
    constexpr int kSpectra = 16;
    std::array<std::array<int, 512>, kSpectra> spectra{};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(40, 90);
    for (int s = 0; s < kSpectra; ++s)
        for (int k = 0; k < 512; ++k) spectra[s][k] = noise(random) + ((k / 8 + s) % 12 < 3 ? 120 : 0);
    int frame = 0;

    LibraryCalls calls;
    calls.setFFTParams = [](int, double, int) {};
    calls.getFFTData = [&](int* values, int first, int last, double*) {
        const auto& spectrum = spectra[frame % kSpectra];
        for (int i = first; i <= last; ++i) values[i] = spectrum[i];
        return frame % 4 < 2 ? 1 : 0; // the warning shows in every other pair of frames
    };
    calls.getVectorData = [](int* values) {
        for (int i = 0; i < 16; ++i) values[i] = (i % 2 ? 80 : 900) * (i % 4 < 2 ? 1 : -1);
    };

    QWidget window;
    CSignalPlot plot(calls);
    plot.SetGeometry(&window, QRect(1, 1, 1600, 500));
    plot.SetDriftRate(-12.0);
    plot.SetMarker(1600);
    for (auto _ : state) {
        plot.Draw();
        ++frame;
    }
}
BENCHMARK(BM_SignalPlotDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
