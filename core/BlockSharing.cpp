/*
 * Turns the program's settings into SharingSettings and starts, keeps or stops one CSharing to
 * match, feeding it good blocks with the satellite's look when a look source is set. Apply
 * restarts the sender only when a field that SameOutboxes compares has changed, and it destroys
 * the old sender before starting a new one. The pane text and tool tip come from the running
 * sender's status, and the sender's notices come back through ShowSharingNotice to the status bar.
 */
#include "BlockSharing.h"

#include <QStringList>

namespace {

// These are all the fields a running sender is kept for; a setting not compared here can change
// without restarting it.
bool SameOutboxes(const SharingSettings& a, const SharingSettings& b)
{
    return a.urls == b.urls && a.noradId == b.noradId && a.callsign == b.callsign && a.latitudeDeg == b.latitudeDeg &&
           a.longitudeDeg == b.longitudeDeg && a.altitudeM == b.altitudeM && a.spoolDir == b.spoolDir &&
           a.maxReports == b.maxReports;
}

} // namespace

CBlockSharing::CBlockSharing(UserNotices& notices) : notices_(notices) {}

CBlockSharing::~CBlockSharing() = default;

QString CBlockSharing::SettingsFrom(const TelvarSettings& settings, SharingSettings* sharing)
{
    *sharing = SharingSettings();
    if (!settings.SidsUrl.trimmed().isEmpty()) {
        const QString problem = sharing->Take(QStringLiteral("sids-url"), settings.SidsUrl);
        if (!problem.isEmpty()) return problem;
    }
    sharing->noradId = settings.NoradId;
    sharing->callsign = settings.Callsign;
    sharing->altitudeM = settings.StationAltitudeM;
    // an empty position is "not set", which Check names; a wrong one is named here
    const QStringList position[] = {{QStringLiteral("latitude"), settings.StationLatitude},
                                    {QStringLiteral("longitude"), settings.StationLongitude}};
    for (const QStringList& entry : position) {
        if (entry[1].trimmed().isEmpty()) continue;
        const QString problem = sharing->Take(entry[0], entry[1]);
        if (!problem.isEmpty()) return problem;
    }
    sharing->spoolDir = SharingSettings::DefaultSpoolDir(settings.TelemPath);
    // Checked after the position, so a malformed latitude is named before a missing URL.
    if (!sharing->Enabled()) return QStringLiteral("sharing needs the warehouse's URL (sids-url)");
    return sharing->Check();
}

QString CBlockSharing::Apply(const TelvarSettings& settings)
{
    if (!settings.ShareTelemetry) {
        sharing_.reset(); // what waits stays in the outbox for the next time
        running_ = SharingSettings();
        return QString();
    }
    SharingSettings wanted;
    QString error = SettingsFrom(settings, &wanted);
    // The sender is kept only when the new values are valid and unchanged; values that fail to
    // parse stop a running sender and show the error.
    if (error.isEmpty() && sharing_ && SameOutboxes(wanted, running_)) return QString();
    sharing_.reset(); // an outbox is opened by one sender at a time
    running_ = SharingSettings();
    if (error.isEmpty()) {
        // Start fills error when it returns null; running_ is set only on success, so a later
        // Apply with the same values tries again.
        sharing_ = CSharing::Start(wanted, this, &error, timings_);
        if (sharing_) running_ = wanted;
    }
    if (!sharing_) {
        notices_.ShowError(QStringLiteral("Telemetry is not shared: %1").arg(error));
        return error;
    }
    for (const QString& warning : wanted.Warnings()) ShowSharingNotice(kWarning, warning);
    return QString();
}

void CBlockSharing::Share(const uint8_t* block, int64_t receivedUtcMs)
{
    if (!sharing_) return;
    ReceivedFrame frame;
    frame.bytes = block;
    // Only blocks already judged good reach here, so crcGood is set without a check.
    frame.crcGood = true;
    frame.receivedUtcMs = receivedUtcMs;
    if (lookSource_) {
        // With no source or no look, the frame keeps its default angles and downlink.
        if (const std::optional<Look> look = lookSource_(receivedUtcMs)) {
            frame.azimuthDeg = look->azimuthDeg;
            frame.elevationDeg = look->elevationDeg;
            frame.downlinkHz = look->downlinkHz;
        }
    }
    sharing_->Share(frame);
}

int64_t CBlockSharing::Waiting() const { return sharing_ ? sharing_->Waiting() : 0; }

QString CBlockSharing::PaneText() const
{
    if (!sharing_) return QString();
    int64_t setAside = 0;
    // set-aside reports are summed over every warehouse's status, while Waiting is the sender's
    // own total.
    for (const SharingStatus& status : sharing_->Status()) setAside += status.setAside;
    const int64_t waiting = sharing_->Waiting();
    // For example, 3 waiting and 2 set aside give "SIDS: 3 waiting, 2 set aside".
    QString text = waiting == 0 ? QStringLiteral("SIDS: all sent") : QStringLiteral("SIDS: %1 waiting").arg(waiting);
    if (setAside > 0) text += QStringLiteral(", %1 set aside").arg(setAside);
    return text;
}

QString CBlockSharing::PaneToolTip() const
{
    if (!sharing_) return QString();
    QStringList lines;
    for (const SharingStatus& status : sharing_->Status()) {
        // the status holds the URL masked already
        lines << QStringLiteral("%1: %2").arg(
            status.url, status.lastAnswer.isEmpty() ? QStringLiteral("nothing sent yet") : status.lastAnswer);
    }
    return lines.join(QLatin1Char('\n'));
}

void CBlockSharing::ShowSharingNotice(Level level, const QString& text)
{
    // a warehouse's answers come at the network's pace: never a box to click away
    notices_.ShowStatusNotice(
        level == kInfo ? QStringLiteral("SIDS: %1").arg(text)
                       : QStringLiteral("SIDS %1: %2")
                             .arg(level == kError ? QStringLiteral("error") : QStringLiteral("warning"), text));
}
