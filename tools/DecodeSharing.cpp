/*
 * Bridges the decoder's good blocks to CSharing. Start builds the Qt core application that the
 * sending runs on, and starts sharing with this object as the sink for its notices.
 * UseRecordingTimes settles where reception times come from. Share stamps each block, hands it on,
 * then lets queued events run. Finish spins the event loop until the outboxes empty and reports
 * each destination on stderr. Share, Poll and Finish do nothing until Start has succeeded.
 */
#include "DecodeSharing.h"

#include "ReceiveOptions.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

CDecodeSharing::~CDecodeSharing()
{
    // Sharing is torn down first, while the application whose events it ran still exists.
    sharing_.reset();
    application_.reset();
}

bool CDecodeSharing::Start(int& argc, char** argv, const SharingSettings& settings, std::string* error)
{
    // Qt takes the user's locale for the C library too; the tool's output keeps the C one
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // QCoreApplication keeps a reference to argc, so it gets this member, which lives as long as
    // the application, rather than the caller's variable.
    argc_ = argc;
    application_ = std::make_unique<QCoreApplication>(argc_, argv);
    std::setlocale(LC_ALL, locale.c_str());
    QString message;
    sharing_ = CSharing::Start(settings, this, &message);
    if (!sharing_) {
        *error = message.toStdString();
        return false;
    }
    return true;
}

void CDecodeSharing::UseRecordingTimes(std::optional<int64_t> startUtcMs, const std::string& recordingPath, int channel)
{
    recordingStartUtcMs_ = startUtcMs;
    // A given start wins; with no start and no path the start stays empty and Share falls back to
    // the clock.
    if (recordingStartUtcMs_ || recordingPath.empty()) return;
    recordingStartUtcMs_ = RecordingStartFromFile(recordingPath, channel);
    if (recordingStartUtcMs_) {
        std::fprintf(stderr,
                     "%s: the recording is taken to have begun at %s (its modification time less its length; "
                     "--start-time sets it)\n",
                     program_, qPrintable(IsoTimestamp(*recordingStartUtcMs_)));
    }
}

void CDecodeSharing::ShowSharingNotice(Level, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", program_, qPrintable(text));
}

void CDecodeSharing::Share(const CReceiveSession::Block& block)
{
    if (!sharing_ || !block.good) return;
    ReceivedFrame frame;
    frame.bytes = block.bytes.data();
    frame.crcGood = block.good;
    // The block's audio time, in rounded milliseconds, is added to the recording's start: a start
    // of 1000000 ms and a block at 12.3456 s give 1012346 ms.
    frame.receivedUtcMs = recordingStartUtcMs_ ? *recordingStartUtcMs_ + std::llround(block.timeS * 1000.0)
                                               : QDateTime::currentMSecsSinceEpoch();
    sharing_->Share(frame);
    Poll();
}

void CDecodeSharing::Poll()
{
    if (application_) QCoreApplication::processEvents();
}

void CDecodeSharing::Finish(double waitS, const std::function<bool()>& stop)
{
    if (!sharing_) return;
    QDeadlineTimer deadline(static_cast<qint64>(waitS * 1000.0));
    // Each pass handles events for at most 50 ms, then sleeps 10 ms; a waitS of 2.5 allows about
    // 2500 ms in all.
    while (!sharing_->AllSent() && !deadline.hasExpired() && !stop()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    for (const SharingStatus& status : sharing_->Status()) {
        std::fprintf(stderr, "%s: %lld report%s shared with %s", program_, static_cast<long long>(status.sentThisRun),
                     status.sentThisRun == 1 ? "" : "s", qPrintable(status.url));
        // Both counts are summed as what is left over: 2 waiting and 1 unstored print as 3.
        const long long left = status.waiting + status.unstored;
        if (left > 0) {
            std::fprintf(stderr, "; %lld waiting in %s for the next run (last answer: %s)", left,
                         qPrintable(status.outboxPath),
                         status.lastAnswer.isEmpty() ? "none" : qPrintable(status.lastAnswer));
        }
        if (status.setAside > 0) std::fprintf(stderr, "; %lld set aside", static_cast<long long>(status.setAside));
        std::fprintf(stderr, "\n");
    }
}
