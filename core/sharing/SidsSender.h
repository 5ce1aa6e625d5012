#pragma once

#include "Outbox.h"
#include "SharingNotices.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// How long sending waits. The defaults are the warehouses' due: a first retry
// within 2 s, doubling up to 5 minutes, and 10 s for a whole answer.
struct SharingTimings {
    int firstRetryMs = 1000;
    int maxRetryMs = 300000;
    int answerTimeoutMs = 10000;
};

// The wait before try `failures` + 1 of the same report after `failures` failed tries.
int RetryDelayMs(int failures, const SharingTimings& timings);

// How one warehouse stands, for a status bar or a log line.
struct SharingStatus {
    QString url; // credentials masked
    QString outboxPath;
    int64_t waiting = 0;     // stored, not yet accepted
    int64_t setAside = 0;    // refused by the server or damaged; kept, not sent
    int64_t unstored = 0;    // the disk refused them: held in memory until it takes them
    int64_t sentThisRun = 0; // accepted since start
    QString lastAnswer;      // "201 Created", "no answer: Connection refused"; empty before the first
    QDateTime lastAnswerUtc;
    bool retrying = false; // the last try failed; the next comes after the back-off
};

// Sends one outbox's reports to one warehouse, one request at a time in reception
// order, on the event loop of the thread that made it. A report leaves the outbox
// when the server answers 2xx; it waits and is tried again after a network error, a
// timeout, a 3xx, 429 or 5xx; any other answer sets it aside.
class CSidsSender : public QObject {
public:
    CSidsSender(const QUrl& url, std::unique_ptr<COutbox> outbox, QNetworkAccessManager* network,
                const SharingTimings& timings, SharingNotices* notices);
    // A request under way is abandoned; its report stays in the outbox.
    ~CSidsSender() override;

    // Stores the report (in memory when the disk refuses it) and sends it when its
    // turn comes. False when it is not stored: held already, or the disk failed.
    bool Take(const SidsReport& report);
    // Starts with whatever the outbox holds.
    void Start();

    SharingStatus Status() const;
    // Nothing waits and nothing is held in memory.
    bool AllSent() const;

private:
    void SendNext();
    void ScheduleNext(int delayMs);
    void OnFinished();
    void OnAnswerTimeout();
    void Failed(const QString& why, int retryAfterMs);
    bool StoreHeldReports();
    void Notice(SharingNotices::Level level, const QString& text) const;
    void Changed() const;
    QString Scrub(const QString& text) const;

    QUrl url_;
    QString maskedUrl_;
    std::unique_ptr<COutbox> outbox_;
    QNetworkAccessManager* network_;
    SharingTimings timings_;
    SharingNotices* notices_;

    QNetworkReply* reply_ = nullptr;
    int64_t replyReportId_ = 0;
    int64_t replyReceivedMs_ = 0;
    bool timedOut_ = false;
    QTimer nextTry_;
    QTimer answerTimer_;
    int failures_ = 0;
    QString lastFailure_;
    std::deque<SidsReport> unstored_;
    int64_t sentThisRun_ = 0;
    QString lastAnswer_;
    QDateTime lastAnswerUtc_;
};
