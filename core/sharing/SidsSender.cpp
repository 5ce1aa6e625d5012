/*
 * Sends one outbox's reports to one warehouse URL, one POST at a time, on the event loop of the
 * thread that owns it. Take stores each report in the outbox, or holds it in memory up to a limit
 * while the disk refuses. SendNext runs on the nextTry_ timer and posts the oldest waiting report.
 * OnFinished sorts the answer: 2xx removes the report; 429, 3xx, 5xx or no answer back off and
 * retry it; other codes set it aside. A non-null reply_ means a request is in flight, and each
 * path of OnFinished schedules the next try.
 */
#include "SidsSender.h"

#include "SharingSettings.h"
#include "telvar_version.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>

namespace {

// At most this much of the answer body is read for the log.
constexpr qint64 kMaxAnswerBytes = 4096;
constexpr int kShownAnswerChars = 300;
constexpr size_t kMaxReportsInMemory = 10000;

// The server's answer as one line of plain text, short enough for a log.
QString AnswerText(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    for (QChar& c : text) {
        // Line breaks and other unprintable characters become spaces, and simplified then folds
        // the runs, so a multi-line answer becomes one line.
        if (!c.isPrint()) c = QLatin1Char(' ');
    }
    text = text.simplified();
    if (text.size() > kShownAnswerChars) text = text.left(kShownAnswerChars) + QStringLiteral("...");
    return text;
}

// Retry-After in seconds, as warehouses send it with 429 and 503; 0 when absent.
int RetryAfterMs(const QNetworkReply& reply)
{
    bool ok = false;
    // Only the seconds form is read; an HTTP date fails toInt and gives 0. The wait is capped at
    // one day.
    const int seconds = reply.rawHeader("Retry-After").trimmed().toInt(&ok);
    return ok && seconds > 0 ? std::min(seconds, 24 * 3600) * 1000 : 0;
}

QString Plural(int64_t count, const char* noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

} // namespace

int RetryDelayMs(int failures, const SharingTimings& timings)
{
    // Example with firstRetryMs 1000 and maxRetryMs 60000: failures 1, 2 and 3 give 1000, 2000 and
    // 4000. Failure 7 doubles six times to 64000 and is capped at 60000. Doubling stops once the
    // cap is reached, so a large count cannot overflow.
    if (failures <= 0) return 0;
    int64_t delayMs = timings.firstRetryMs;
    for (int i = 1; i < failures && delayMs < timings.maxRetryMs; ++i) delayMs *= 2;
    return static_cast<int>(std::min<int64_t>(delayMs, timings.maxRetryMs));
}

CSidsSender::CSidsSender(const QUrl& url, std::unique_ptr<COutbox> outbox, QNetworkAccessManager* network,
                         const SharingTimings& timings, SharingNotices* notices)
    : url_(url),
      maskedUrl_(MaskedUrl(url)),
      outbox_(std::move(outbox)),
      network_(network),
      timings_(timings),
      notices_(notices)
{
    // Every ScheduleNext restarts this one timer, so at most one try is pending.
    nextTry_.setSingleShot(true);
    // a coarse timer may fire 5 % early: the back-off is a promise to the server
    nextTry_.setTimerType(Qt::PreciseTimer);
    answerTimer_.setSingleShot(true);
    connect(&nextTry_, &QTimer::timeout, this, &CSidsSender::SendNext);
    connect(&answerTimer_, &QTimer::timeout, this, &CSidsSender::OnAnswerTimeout);
    // This replaces any handler set before, so outbox notices from here on go out as this sender's
    // warnings.
    outbox_->SetNoticeHandler([this](const QString& text) { Notice(SharingNotices::kWarning, text); });
}

CSidsSender::~CSidsSender()
{
    if (reply_ != nullptr) {
        // Disconnecting first keeps abort's finished signal from reaching OnFinished while the
        // sender is being destroyed.
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        delete reply_;
    }
}

void CSidsSender::Notice(SharingNotices::Level level, const QString& text) const
{
    if (notices_ != nullptr) notices_->ShowSharingNotice(level, text);
}

void CSidsSender::Changed() const
{
    if (notices_ != nullptr) notices_->SharingChanged();
}

QString CSidsSender::Scrub(const QString& text) const
{
    QString scrubbed = text;
    QUrl bare = url_;
    bare.setUserInfo(QString());
    // Error texts may quote the URL in any of these forms. Each form is replaced whole by the
    // masked URL, then any leftover password, fragment or query value.
    for (const QString& form : {url_.toString(), url_.toString(QUrl::FullyEncoded), bare.toString(),
                                bare.toString(QUrl::FullyEncoded), url_.toDisplayString()}) {
        if (!form.isEmpty()) scrubbed.replace(form, maskedUrl_);
    }
    QStringList secrets{url_.password(), url_.password(QUrl::FullyEncoded), url_.fragment()};
    // Query values are collected both decoded and encoded, as a text may hold either.
    for (const auto& item : QUrlQuery(url_).queryItems(QUrl::FullyDecoded)) secrets.append(item.second);
    for (const auto& item : QUrlQuery(url_).queryItems(QUrl::FullyEncoded)) secrets.append(item.second);
    for (const QString& secret : secrets) {
        // a value of a letter or two would blank out half the text
        if (secret.size() >= 3) scrubbed.replace(secret, QStringLiteral("***"));
    }
    return scrubbed;
}

void CSidsSender::Start()
{
    const COutbox::Counts counts = outbox_->GetCounts();
    if (counts.waiting > 0) {
        Notice(SharingNotices::kInfo,
               QStringLiteral("%1: %2 from before, sending").arg(maskedUrl_, Plural(counts.waiting, "report")));
    }
    if (counts.setAside > 0) {
        Notice(SharingNotices::kInfo, QStringLiteral("%1: %2 set aside in %3")
                                          .arg(maskedUrl_, Plural(counts.setAside, "report"), outbox_->Path()));
    }
    // A zero delay lets sending begin on the event loop rather than inside Start.
    ScheduleNext(0);
}

// Held reports go to disk oldest first. The first kFailed stops the loop and leaves that report
// and later ones in memory. Reports the outbox holds already or has sent already leave memory too.
bool CSidsSender::StoreHeldReports()
{
    const size_t held = unstored_.size();
    while (!unstored_.empty()) {
        QString error;
        if (outbox_->Store(unstored_.front(), &error) == COutbox::Stored::kFailed) return false;
        unstored_.pop_front();
    }
    if (held > 0) {
        Notice(SharingNotices::kInfo, QStringLiteral("%1: the outbox takes reports again; %2 from memory stored")
                                          .arg(maskedUrl_, Plural(static_cast<int64_t>(held), "report")));
    }
    return true;
}

bool CSidsSender::Take(const SidsReport& report)
{
    bool taken = true;
    QString error;
    // Held reports are stored before the new one to keep reception order. While the disk still
    // refuses, the new report joins memory behind them.
    if (!StoreHeldReports()) {
        // With 10000 held, the next report drops the oldest.
        if (unstored_.size() >= kMaxReportsInMemory) {
            unstored_.pop_front();
            Notice(SharingNotices::kError, QStringLiteral("%1: %2 reports held in memory: the oldest is lost")
                                               .arg(maskedUrl_)
                                               .arg(kMaxReportsInMemory));
        }
        unstored_.push_back(report);
    } else {
        switch (outbox_->Store(report, &error)) {
        case COutbox::Stored::kStored:
            break;
        case COutbox::Stored::kHeld:
            // The same report waits or is set aside already: it is not counted as taken.
            taken = false;
            break;
        case COutbox::Stored::kAlreadySent:
            Notice(SharingNotices::kInfo, QStringLiteral("%1 has the report received %2 already: not sent again")
                                              .arg(maskedUrl_, IsoTimestamp(report.receivedUtcMs)));
            taken = false;
            break;
        case COutbox::Stored::kFailed:
            // The report is held in memory, so taken stays true; the next Take or SendNext tries
            // the disk again.
            unstored_.push_back(report);
            Notice(SharingNotices::kError,
                   QStringLiteral("%1; the report is held in memory until the disk takes it").arg(error));
            break;
        }
    }
    Changed();
    // Wakes the sender only when idle, so a pending back-off is not cut short.
    if (reply_ == nullptr && !nextTry_.isActive()) ScheduleNext(0);
    return taken;
}

void CSidsSender::ScheduleNext(int delayMs) { nextTry_.start(delayMs); }

void CSidsSender::SendNext()
{
    // One request at a time.
    if (reply_ != nullptr) return;
    // Held reports reach the disk first, so they take their place in the oldest-first order.
    StoreHeldReports();
    COutbox::Entry entry;
    if (!outbox_->Oldest(&entry)) {
        // the disk refuses what memory holds, or the outbox cannot be read: try again later
        if (!unstored_.empty() || outbox_->GetCounts().waiting > 0) {
            // Waits ten times firstRetryMs, at least 10 s: firstRetryMs 500 gives 10000 ms. When
            // nothing waits, no timer is set and the next Take starts one.
            ScheduleNext(std::max(timings_.firstRetryMs, 1000) * 10);
        }
        Changed();
        return;
    }
    QUrl target = url_;
    // Credentials leave the URL and go as a Basic header instead: user "a" and password "b" give
    // "Basic YTpi".
    target.setUserInfo(QString());
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("telvar/" TELVAR_VERSION_TEXT));
    // a redirect is reported, not followed: the reports wait until the URL is put right
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!url_.userInfo().isEmpty()) {
        const QByteArray credentials =
            (url_.userName(QUrl::FullyDecoded) + QLatin1Char(':') + url_.password(QUrl::FullyDecoded)).toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }
    // The id and reception time are kept for OnFinished, since entry ends here.
    replyReportId_ = entry.id;
    replyReceivedMs_ = entry.report.receivedUtcMs;
    timedOut_ = false;
    reply_ = network_->post(request, entry.report.FormBody());
    connect(reply_, &QNetworkReply::finished, this, &CSidsSender::OnFinished);
    // The answer timer bounds the wait; on timeout OnAnswerTimeout aborts the reply.
    answerTimer_.start(timings_.answerTimeoutMs);
}

void CSidsSender::OnAnswerTimeout()
{
    if (reply_ == nullptr) return;
    // Marks the abort as a timeout, so OnFinished says "no answer within" rather than the network
    // error text.
    timedOut_ = true;
    reply_->abort(); // finishes the reply at once
}

void CSidsSender::OnFinished()
{
    QNetworkReply* reply = reply_;
    if (reply == nullptr) return;
    // reply_ is cleared first, so a second finished signal or the timer finds nothing to do.
    // deleteLater is used because this runs inside the reply's own signal.
    reply_ = nullptr;
    answerTimer_.stop();
    reply->deleteLater();
    lastAnswerUtc_ = QDateTime::currentDateTimeUtc();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means no HTTP answer at all: a connection error, a timeout or an abort.
    if (!status.isValid()) {
        lastAnswer_ = timedOut_ ? QStringLiteral("no answer within %1 s").arg(timings_.answerTimeoutMs / 1000.0)
                                : QStringLiteral("no answer: %1").arg(Scrub(reply->errorString()));
        Failed(lastAnswer_, 0);
        return;
    }
    const int code = status.toInt();
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().simplified();
    const QString text = AnswerText(reply->read(kMaxAnswerBytes));
    lastAnswer_ = QString::number(code) + (phrase.isEmpty() ? QString() : QLatin1Char(' ') + phrase);

    if (code >= 200 && code < 300) {
        // Counted as sent before MarkSent. If MarkSent fails, the report stays waiting and goes
        // again after the back-off.
        ++sentThisRun_;
        if (!outbox_->MarkSent(replyReportId_)) {
            // it would go again at once, and again: the back-off spares the server
            Failed(QStringLiteral("the report received %1 was taken, but the outbox cannot let it go: it may go twice")
                       .arg(IsoTimestamp(replyReceivedMs_)),
                   0);
            return;
        }
        if (failures_ > 0) {
            Notice(SharingNotices::kInfo, QStringLiteral("%1 takes reports again (after %2); %3 waiting")
                                              .arg(maskedUrl_, Plural(failures_, "failed try"))
                                              .arg(outbox_->GetCounts().waiting));
        }
        failures_ = 0;
        lastFailure_.clear();
        Changed();
        ScheduleNext(0);
        return;
    }
    // Redirects are not followed, so a 3xx waits like a server error. The message names the target
    // resolved against url_ and masked.
    if (code == 429 || code >= 500 || (code >= 300 && code < 400)) {
        QString why = lastAnswer_;
        if (code >= 300 && code < 400) {
            const QUrl to = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            why += QStringLiteral(", to %1: point sids-url there").arg(MaskedUrl(url_.resolved(to)));
        } else if (!text.isEmpty()) {
            why += QStringLiteral(": ") + Scrub(text);
        }
        // Retry-After is read for any of these codes and is 0 when absent.
        Failed(why, RetryAfterMs(*reply));
        return;
    }
    // Any other code, such as 400 or 403, sets the report aside with the answer as the reason.
    const QString reason = lastAnswer_ + (text.isEmpty() ? QString() : QStringLiteral(": ") + Scrub(text));
    // When the outbox cannot set it aside, the report stays waiting and is retried after the
    // back-off.
    if (!outbox_->SetAside(replyReportId_, reason)) {
        Failed(QStringLiteral("%1, and the outbox cannot set the report aside").arg(reason), 0);
        return;
    }
    Notice(SharingNotices::kError, QStringLiteral("%1 refused the report received %2 (%3); set aside, %4 so far")
                                       .arg(maskedUrl_, IsoTimestamp(replyReceivedMs_), reason)
                                       .arg(outbox_->GetCounts().setAside));
    // the server answers: it is this report it does not want, so the next goes at once
    failures_ = 0;
    lastFailure_.clear();
    Changed();
    ScheduleNext(0);
}

void CSidsSender::Failed(const QString& why, int retryAfterMs)
{
    ++failures_;
    int delayMs = RetryDelayMs(failures_, timings_);
    // A longer Retry-After wins, up to maxRetryMs. Example: a back-off of 4000 ms, Retry-After 120
    // s and maxRetryMs 60000 give 60000 ms.
    if (retryAfterMs > delayMs) delayMs = std::min(retryAfterMs, timings_.maxRetryMs);
    // A notice goes out only when the reason changes, so the same error repeating is told once.
    if (why != lastFailure_) {
        Notice(SharingNotices::kWarning, QStringLiteral("%1: %2; %3 waiting, next try in %4 s")
                                             .arg(maskedUrl_, why, Plural(outbox_->GetCounts().waiting, "report"))
                                             .arg(delayMs / 1000.0));
    }
    lastFailure_ = why;
    Changed();
    ScheduleNext(delayMs);
}

SharingStatus CSidsSender::Status() const
{
    SharingStatus status;
    status.url = maskedUrl_;
    status.outboxPath = outbox_->Path();
    const COutbox::Counts counts = outbox_->GetCounts();
    status.waiting = counts.waiting;
    status.setAside = counts.setAside;
    // Reports held in memory are reported apart from those waiting on disk.
    status.unstored = static_cast<int64_t>(unstored_.size());
    status.sentThisRun = sentThisRun_;
    status.lastAnswer = lastAnswer_;
    status.lastAnswerUtc = lastAnswerUtc_;
    status.retrying = failures_ > 0;
    return status;
}

bool CSidsSender::AllSent() const
{
    // Done only when nothing is in flight, in memory or waiting in the outbox.
    return reply_ == nullptr && unstored_.empty() && outbox_->GetCounts().waiting == 0;
}
