// A station's sharing as a process of its own, for the tests that kill it: shares
// --frames frames (as received now) one after another, printing "stored TIMESTAMP"
// once each is on disk, then keeps sending until it is ended, printing "all sent"
// whenever its outbox has become empty. With --exit-when-stored it ends once the frames
// are stored, leaving a whole outbox file (the seeds of the outbox fuzz target).
// Odd frames carry a receive frequency and look angles.
//
// --received-ms T dates the frames T, T + 10240 ... instead of by the clock.
//
//   sharing_process --url URL --spool DIR [--frames N] [--seed S] [--interval-ms MS]
//                   [--received-ms T] [--exit-when-stored]
#include "Sharing.h"
#include "SharingTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace {

class StderrNotices : public SharingNotices {
public:
    void ShowSharingNotice(Level, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString url;
    QString spool;
    int frames = 0;
    int seed = 0;
    int intervalMs = 0;
    qint64 receivedMs = 0;
    QStringList args = app.arguments();
    const bool exitWhenStored = args.removeAll(QStringLiteral("--exit-when-stored")) > 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--url") url = args[i + 1];
        else if (args[i] == "--spool") spool = args[i + 1];
        else if (args[i] == "--frames") frames = args[i + 1].toInt();
        else if (args[i] == "--seed") seed = args[i + 1].toInt();
        else if (args[i] == "--interval-ms") intervalMs = args[i + 1].toInt();
        else if (args[i] == "--received-ms") receivedMs = args[i + 1].toLongLong();
    }
    SharingTimings timings;
    timings.firstRetryMs = 100;
    timings.maxRetryMs = 400;
    timings.answerTimeoutMs = 2000;
    StderrNotices notices;
    QString error;
    auto sharing = CSharing::Start(sharingtest::TestSettings({url}, spool), &notices, &error, timings);
    if (!sharing) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    int next = 0;
    QTimer intake;
    QObject::connect(&intake, &QTimer::timeout, [&] {
        if (next >= frames) {
            intake.stop();
            if (exitWhenStored) app.quit();
            return;
        }
        const sharingtest::Frame frame = sharingtest::MakeFrame(seed + next);
        ReceivedFrame received;
        received.bytes = frame.data();
        received.crcGood = true;
        received.receivedUtcMs = receivedMs > 0 ? receivedMs + 10240 * next : QDateTime::currentMSecsSinceEpoch();
        if (next % 2 == 1) {
            received.downlinkHz = 145825000.0 + next;
            received.azimuthDeg = 10.0 * next;
            received.elevationDeg = 5.0 + next;
        }
        if (sharing->Share(received)) {
            std::printf("stored %s %d\n", qPrintable(IsoTimestamp(received.receivedUtcMs)), seed + next);
            std::fflush(stdout);
        }
        ++next;
    });
    intake.start(intervalMs);

    bool allSent = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool now = next >= frames && sharing->AllSent();
        if (now && !allSent) {
            std::printf("all sent\n");
            std::fflush(stdout);
        }
        allSent = now;
    });
    watch.start(20);
    return app.exec();
}
