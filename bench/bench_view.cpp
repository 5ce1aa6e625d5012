// The view's share of the two frequent notifications: a display tick (every 256 ms
// while receiving) and a block ready (every 10 s or so), each with the repaint it
// causes. Offscreen platform, settings in a temporary folder.
#include "MainFrame.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UserNotices.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class QuietNotices : public UserNotices {
public:
    void ShowError(const QString&) override {}
    void ShowStatusNotice(const QString&) override {}
    void ShowNetNotice(const QString&) override {}
};

// One window for every benchmark: the first-time costs stay out of the figures.
struct Window {
    Window() : store(dir.filePath(QStringLiteral("Telvar.ini")), QSettings::IniFormat), doc(&notices)
    {
        doc.Settings().InputSource = TelvarSettings::kWaveFile; // stays stopped at start
        doc.Settings().TelemPath = dir.path() + QLatin1Char('/');
        frame = std::make_unique<CMainFrame>(doc, store, notices);
        frame->InitialUpdateAndShow();
        QCoreApplication::processEvents();

        QFile file(QStringLiteral(TELVAR_SOURCE_DIR "/tests/pages/fixtures/a_block.bin"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            block.assign(bytes.begin(), bytes.end());
        }
        block.resize(514);
    }
    CTelvarView& View() { return frame->View(); }

    QTemporaryDir dir;
    QSettings store;
    QuietNotices notices;
    CTelvarDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::vector<uint8_t> block;
};

// Made by the first benchmark, destroyed before the QApplication goes.
std::unique_ptr<Window> g_window;

Window& TheWindow()
{
    if (!g_window) g_window = std::make_unique<Window>();
    return *g_window;
}

// Runs `handle` on the window with tab `tab` shown, each time with the repaint it causes.
template <typename Handler>
void OnTab(benchmark::State& state, int tab, Handler handle)
{
    Window& w = TheWindow();
    w.View().SelectPage(tab);
    for (auto _ : state) {
        handle(w);
        QCoreApplication::processEvents();
    }
}

// The plot draws on every tick of the Signal tab.
void BM_DisplayTickSignalTab(benchmark::State& state)
{
    OnTab(state, 0, [](Window& w) { w.View().OnDisplayTick(50); });
}
BENCHMARK(BM_DisplayTickSignalTab)->Unit(benchmark::kMillisecond);

void BM_DisplayTickTextTab(benchmark::State& state)
{
    OnTab(state, 1, [](Window& w) { w.View().OnDisplayTick(50); });
}
BENCHMARK(BM_DisplayTickTextTab)->Unit(benchmark::kMillisecond);

// A good A block while its Status page is shown: intake, all its pages, the refresh.
void BM_BlockReadyStatusTab(benchmark::State& state)
{
    OnTab(state, 1, [](Window& w) { w.View().HandleBlock(w.block.data(), true); });
}
BENCHMARK(BM_BlockReadyStatusTab)->Unit(benchmark::kMillisecond);

void BM_BlockReadyRawDataTab(benchmark::State& state)
{
    OnTab(state, 7, [](Window& w) { w.View().HandleBlock(w.block.data(), true); });
}
BENCHMARK(BM_BlockReadyRawDataTab)->Unit(benchmark::kMillisecond);

// The whole notification: the block fetched from the library, then handled.
void BM_BlockReadyNotification(benchmark::State& state)
{
    OnTab(state, 1, [](Window& w) { w.View().OnBlockReady(); });
}
BENCHMARK(BM_BlockReadyNotification)->Unit(benchmark::kMillisecond);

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
    g_window.reset();
    return 0;
}
