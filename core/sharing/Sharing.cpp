/*
 * Turns each good received frame into a report and hands it to one sender per configured warehouse
 * URL, each with its own outbox file in the spool folder. Start checks the settings, names and
 * opens every outbox, builds the senders on one shared network manager, shows the settings'
 * warnings and only then starts the senders. Share, Status, Waiting and AllSent walk the senders
 * in settings order, and the senders do the storing and sending. Notices go to the host's handler,
 * or to stderr when none was given.
 */
#include "Sharing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A longer name is cut to this many characters and given a hash suffix, so a long path still
// yields a bounded file name.
constexpr int kMaxNameChars = 80;

// Notices of a host that gave none.
class StderrSharingNotices : public SharingNotices {
public:
    void ShowSharingNotice(Level, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

StderrSharingNotices g_stderrNotices;

} // namespace

CSharing::CSharing(const SharingSettings& settings, SharingNotices* notices)
    : settings_(settings),
      notices_(notices != nullptr ? notices : &g_stderrNotices),
      network_(std::make_unique<QNetworkAccessManager>())
{
}

// Clearing here ends the senders, and with them any reply under way, before network_ is destroyed.
CSharing::~CSharing() { senders_.clear(); }

QString CSharing::OutboxFileName(const QUrl& url)
{
    QString place = url.host().toLower();
    // port() is -1 when none is written, so only an explicit port is added, and a URL with ":443"
    // gets a different file from one without.
    if (url.port() > 0) place += QStringLiteral("-%1").arg(url.port());
    place += url.path(QUrl::FullyEncoded);
    QString name;
    for (const QChar c : place) {
        const bool plain =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
        // A slash becomes '-', and any other character becomes '_', including the '%' of bytes the
        // fully encoded path escapes.
        name += plain ? c : c == QLatin1Char('/') ? QLatin1Char('-') : QLatin1Char('_');
    }
    while (name.endsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('_'))) name.chop(1);
    if (name.size() > kMaxNameChars) {
        // The first 8 hex digits of a SHA-256 of the whole place keep apart two long names that
        // agree in their first 80 characters.
        const QByteArray hash = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
        name = name.left(kMaxNameChars) + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    return QStringLiteral("outbox-%1.sqlite").arg(name);
}

std::unique_ptr<CSharing> CSharing::Start(const SharingSettings& settings, SharingNotices* notices, QString* error,
                                          const SharingTimings& timings)
{
    *error = settings.Check();
    // Check's message comes first; Enabled and spoolDir are tested only when it passes. Start does
    // not fill in a default spool folder, so the caller must.
    if (!error->isEmpty()) return nullptr;
    if (!settings.Enabled()) {
        *error = QStringLiteral("sharing needs at least one sids-url");
        return nullptr;
    }
    if (settings.spoolDir.isEmpty()) {
        *error = QStringLiteral("sharing needs a spool-dir for its outboxes");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<CSharing> sharing(new CSharing(settings, notices));
    QStringList files;
    for (const QString& text : settings.urls) {
        const QUrl url(text);
        const QString file = OutboxFileName(url);
        // Comparing file names catches URLs that Check lets through as different, such as the same
        // host, port and path with another scheme or password.
        if (files.contains(file)) {
            *error = QStringLiteral("two sids-url go to the same server and path (%1): give each warehouse once")
                         .arg(MaskedUrl(url));
            return nullptr;
        }
        files.append(file);
        auto outbox = std::make_unique<COutbox>(settings.maxReports);
        // what the outbox finds at open (a damaged file moved aside) is told, too
        outbox->SetNoticeHandler([notices = sharing->notices_](const QString& line) {
            notices->ShowSharingNotice(SharingNotices::kWarning, line);
        });
        // On failure the senders built so far are destroyed with `sharing`, none of them started,
        // and error holds Open's message.
        if (!outbox->Open(QDir(settings.spoolDir).filePath(file), error)) return nullptr;
        sharing->senders_.push_back(
            std::make_unique<CSidsSender>(url, std::move(outbox), sharing->network_.get(), timings, sharing->notices_));
    }
    for (const QString& warning : settings.Warnings()) {
        sharing->notices_->ShowSharingNotice(SharingNotices::kWarning, warning);
    }
    // Senders start only after every outbox has opened, so a later failing outbox leaves none
    // sending.
    for (auto& sender : sharing->senders_) sender->Start();
    return sharing;
}

bool CSharing::Share(const ReceivedFrame& frame)
{
    // The frame is checked twice: by the receiver's verdict and by recomputing the CRC over the
    // data and CRC bytes, where 0 counts as a match.
    if (frame.bytes == nullptr || !frame.crcGood || mvBlockCrc(frame.bytes, MV_BLOCK_BYTES) != 0) return false;
    SidsReport report;
    report.noradId = settings_.noradId;
    report.source = settings_.callsign;
    report.receivedUtcMs = frame.receivedUtcMs;
    std::memcpy(report.frame.data(), frame.bytes, MV_BLOCK_BYTES);
    // Start has checked that both are set, so the 0.0 fallback is not reached for a started
    // sharing.
    report.longitudeDeg = settings_.longitudeDeg.value_or(0.0);
    report.latitudeDeg = settings_.latitudeDeg.value_or(0.0);
    // what the caller knows of the satellite goes along when it makes sense
    if (frame.downlinkHz && std::isfinite(*frame.downlinkHz) && *frame.downlinkHz >= 1.0) {
        report.downlinkHz = std::llround(*frame.downlinkHz);
    }
    if (frame.azimuthDeg && std::isfinite(*frame.azimuthDeg)) {
        // fmod keeps the sign, so -30 gives -30 and then 330; 725 gives 5.
        double azimuth = std::fmod(*frame.azimuthDeg, 360.0);
        if (azimuth < 0) azimuth += 360.0;
        report.azimuthDeg = azimuth;
    }
    // An elevation beyond ±90 is left out, not wrapped.
    if (frame.elevationDeg && std::isfinite(*frame.elevationDeg) && std::fabs(*frame.elevationDeg) <= 90.0) {
        report.elevationDeg = frame.elevationDeg;
    }
    // This catches what the frame and settings can still get wrong, such as a reception time
    // beyond the year 9999.
    const QString problem = report.Problem();
    if (!problem.isEmpty()) {
        notices_->ShowSharingNotice(SharingNotices::kError, QStringLiteral("a frame not shared: %1").arg(problem));
        return false;
    }
    bool taken = false;
    // Take is called before `||`, so every sender gets the report even after one has taken it.
    for (auto& sender : senders_) taken = sender->Take(report) || taken;
    return taken;
}

std::vector<SharingStatus> CSharing::Status() const
{
    std::vector<SharingStatus> statuses;
    for (const auto& sender : senders_) statuses.push_back(sender->Status());
    return statuses;
}

int64_t CSharing::Waiting() const
{
    int64_t waiting = 0;
    for (const auto& sender : senders_) {
        const SharingStatus status = sender->Status();
        // Reports held in memory while the disk refuses count as waiting too.
        waiting += status.waiting + status.unstored;
    }
    return waiting;
}

bool CSharing::AllSent() const
{
    for (const auto& sender : senders_) {
        if (!sender->AllSent()) return false;
    }
    return true;
}
