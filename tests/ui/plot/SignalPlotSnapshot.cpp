// Plays a wave file through the library as the receive view does, draws the signal plot
// on every display tick and saves the last frame drawn while a block was being read
// (or the last frame of all) as PNG: a way to look at the plot without a display.
//   signal_plot_snapshot IN.wav OUT.png [WIDTH HEIGHT]
#include "SignalPlot.h"
#include "moravel.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// The library's notifications, carried over to the user-interface thread in order.
struct HostWindow {
    MvWindow base;
    QObject* receiver;
    void (*handle)(unsigned int message, intptr_t wParam);
};

void Post(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t)
{
    auto* host = reinterpret_cast<HostWindow*>(window);
    auto handle = host->handle;
    QMetaObject::invokeMethod(
        host->receiver, [handle, message, wParam] { handle(message, wParam); }, Qt::QueuedConnection);
}

constexpr int kBlockDone = -100;

struct Session {
    QWidget window;
    CSignalPlot plot;
    int state = MV_STATE_LOOKING_FOR_SIGNAL;
    int goodBlocks = 0;
    int blocks = 0;
    QImage chosen;
};
Session* session = nullptr;

void Handle(unsigned int message, intptr_t wParam)
{
    Session& s = *session;
    if (message == MV_MSG_DISPLAY_TICK) {
        int centreHz = 0;
        double driftHzPerS = 0.0;
        fnGetRXFrequency(&centreHz, &driftHzPerS);
        s.plot.SetDriftRate(driftHzPerS);
        s.plot.SetMarker(centreHz);
        s.plot.Draw();
        if (s.state == MV_STATE_READING_BLOCK || s.chosen.isNull()) s.chosen = s.plot.Frame().copy();
    } else if (message == MV_MSG_RECEIVE_STATE) {
        s.state = static_cast<int>(wParam);
        if (s.state == MV_STATE_STOPPED) QApplication::quit();
        if (s.state >= 10) {
            char text[80] = {};
            fnGetErrorString(text);
            std::fprintf(stderr, "receive error %d: %s\n", s.state, text);
        }
    } else if (message == MV_MSG_BLOCK_READY) {
        unsigned char block[516];
        s.goodBlocks += fnGetDataBlock(block) != 0;
        ++s.blocks;
        s.state = kBlockDone; // until the library reports its next state
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s IN.wav OUT.png [WIDTH HEIGHT]\n", argv[0]);
        return 1;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int width = argc == 5 ? std::atoi(argv[3]) : 900;
    const int height = argc == 5 ? std::atoi(argv[4]) : 480;

    Session s;
    session = &s;
    s.plot.SetGeometry(&s.window, QRect(1, 1, width, height));

    QObject receiver;
    HostWindow host{{Post}, &receiver, Handle};
    if (fnStartWaveReceive(&host.base, argv[1], 1, 0) != 0) {
        char text[80] = {};
        fnGetErrorString(text);
        std::fprintf(stderr, "%s: %s\n", argv[1], text);
        return 1;
    }
    app.exec();
    fnStopReceive();
    std::printf("%d of %d blocks good\n", s.goodBlocks, s.blocks);

    const QImage shown = s.chosen.copy(0, 0, width - 1, height - 1);
    if (shown.isNull() || !shown.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "no frame written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
