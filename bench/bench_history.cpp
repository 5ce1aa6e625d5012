// The history window with a file of 100,000 rows (about ten weeks of a block a minute):
// reading the file into its table, and one redraw of the plot with three channels at
// 1600 x 900 pixels. Offscreen platform.
#include "HistoryRecord.h"
#include "HistoryTable.h"
#include "HistoryWindow.h"
#include "SampleBlocks.h"

#include "CommonDialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 100000;

struct HistoryFile {
    HistoryFile() : path(dir.filePath(QStringLiteral("history.csv")))
    {
        CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
        std::string text = historyrecord::HeaderLine();
        for (int i = 0; i < kRows; ++i) {
            const TelemetryBlock block = maker.Make('A', 60.0 * i);
            text +=
                historyrecord::RowLine(block.data(), CSampleBlockMaker::DefaultStartUtc() + 60 * i + 20, 12.0 + i % 7);
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text.data(), qint64(text.size()));
        bytes = qint64(text.size());
    }
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
};

HistoryFile& TheFile()
{
    static HistoryFile file;
    return file;
}

// The table alone, from the file in pieces as the window reads it.
void BM_ParseHistoryFile(benchmark::State& state)
{
    HistoryFile& file = TheFile();
    QFile in(file.path);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        HistoryTable table;
        for (qsizetype at = 0; at < bytes.size(); at += 1 << 20)
            table.Feed(
                std::string_view(bytes.constData() + at, size_t(std::min<qsizetype>(1 << 20, bytes.size() - at))));
        if (table.RowCount() != size_t(kRows)) state.SkipWithError("not every row was read");
    }
    state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_ParseHistoryFile)->Unit(benchmark::kMillisecond);

// File... in the window: the file read on the window's reading thread, the channel list
// filled, the plot of Main Bat drawn.
void BM_OpenHistoryFileInTheWindow(benchmark::State& state)
{
    HistoryFile& file = TheFile();
    CHistoryWindow window({[] { return QString(); }, [] { return false; }}, QtCommonDialogs());
    window.resize(1600, 900);
    for (auto _ : state) {
        window.OpenFile(file.path);
        while (window.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (window.Plot().PointsDrawn() == 0) state.SkipWithError("nothing drawn");
    }
}
BENCHMARK(BM_OpenHistoryFileInTheWindow)->Unit(benchmark::kMillisecond);

// One redraw of everything at a new zoom: the lines decimated again and the chart painted.
void BM_RedrawHistoryPlot(benchmark::State& state)
{
    HistoryFile& file = TheFile();
    CHistoryWindow window({[] { return QString(); }, [] { return false; }}, QtCommonDialogs());
    window.resize(1600, 900);
    window.OpenFile(file.path);
    while (window.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    window.SetChosenChannels({QStringLiteral("Main Bat"), QStringLiteral("Total Bat"), QStringLiteral("HP1+X-Y")});
    CHistoryPlot& plot = window.Plot();
    const double from = plot.VisibleFrom(), to = plot.VisibleTo();
    bool zoomed = false;
    for (auto _ : state) {
        zoomed = !zoomed;
        plot.SetVisibleRange(from, zoomed ? to - (to - from) / 3 : to);
        benchmark::DoNotOptimize(plot.grab());
    }
    state.counters["points"] = plot.PointsDrawn();
}
BENCHMARK(BM_RedrawHistoryPlot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
