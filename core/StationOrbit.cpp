/*
 * Turns the TLE file and station settings into a ready SatelliteTracker and answers the program's
 * questions about where the satellite is. Apply must succeed first: it clears all state, checks
 * the position and the elements, and only then sets active_, which every other method checks
 * before it uses the tracker. PaneText keeps nextPass_ and noPassUntil_ between calls, so the
 * costly pass search runs only when nothing is cached, a pass has ended or an empty search has
 * aged. LookAt and DopplerHzAt each take a single look at a given UTC millisecond and keep no
 * state.
 */
#include "StationOrbit.h"

#include "SharingSettings.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <vector>

namespace {

// A search that found nothing is repeated after this long: the elements may change.
constexpr double kEmptySearchRepeatS = 3600.0;

// Truncates to whole milliseconds and tags the result as UTC, so the HH:mm texts built from it are
// in UTC, as the pane labels them.
QDateTime ToDateTime(orbit::UtcTime time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

// Treats utcMs as a millisecond offset from the UtcTime clock's epoch.
orbit::UtcTime FromUtcMs(int64_t utcMs) { return orbit::UtcTime(std::chrono::milliseconds(utcMs)); }

} // namespace

QString CStationOrbit::Apply(const TelvarSettings& settings)
{
    // Cleared before any check, so a failed Apply leaves neither an orbit nor a pass cached from
    // earlier settings.
    active_ = false;
    nextPass_.reset();
    noPassUntil_.reset();
    // A blank TLE file name means there is no orbit and is not an error: the text is empty and
    // active_ stays false.
    if (settings.TleFile.trimmed().isEmpty()) return QString();

    const std::optional<double> latitude = ParseDegrees(settings.StationLatitude, QLatin1Char('N'), QLatin1Char('S'));
    const std::optional<double> longitude = ParseDegrees(settings.StationLongitude, QLatin1Char('E'), QLatin1Char('W'));
    // Rejects a value that does not parse and one out of range, for example a latitude of 91 N.
    if (!latitude || !longitude || std::fabs(*latitude) > 90.0 || std::fabs(*longitude) > 180.0) {
        return QStringLiteral("The orbit needs the station's latitude and longitude.");
    }

    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    // An unreadable file and a file without any elements both produce the file name followed by
    // the reader's error text.
    if (!orbit::ReadTleFile(QFile::encodeName(settings.TleFile).toStdString(), &tles, &error) || tles.empty()) {
        return QStringLiteral("%1: %2").arg(settings.TleFile, QString::fromStdString(error.Text()));
    }
    // When no satellite is named, the file's first entry is used.
    const std::vector<const orbit::Tle*> found = settings.OrbitSatellite.isEmpty()
                                                     ? std::vector<const orbit::Tle*>{&tles.front()}
                                                     : orbit::FindTles(tles, settings.OrbitSatellite.toStdString());
    if (found.empty()) {
        return QStringLiteral("%1 holds no satellite \"%2\".").arg(settings.TleFile, settings.OrbitSatellite);
    }
    // the same satellite may be there more than once: the newest elements count
    const orbit::Tle* newest = found.front();
    // Every match must have the first match's catalogue number; among them the latest epoch wins.
    // For example, two 25544 entries keep the one with the later epoch.
    for (const orbit::Tle* tle : found) {
        if (tle->catalogueNumber != newest->catalogueNumber) {
            return QStringLiteral("\"%1\" names more than one satellite in %2: give its catalogue number.")
                .arg(settings.OrbitSatellite, settings.TleFile);
        }
        if (tle->epoch > newest->epoch) newest = tle;
    }
    const orbit::GroundStation station{*latitude, *longitude, settings.StationAltitudeM};
    // SGP4 can refuse the elements; active_ then stays false and minElevationDeg_ keeps its old
    // value.
    const orbit::Sgp4Error sgp4 = tracker_.Init(*newest, station, settings.DownlinkHz);
    if (sgp4 != orbit::Sgp4Error::kNone) {
        return QStringLiteral("%1 cannot be propagated: %2")
            .arg(QString::fromStdString(orbit::DescribeTle(*newest)), QLatin1String(orbit::Sgp4ErrorText(sgp4)));
    }
    minElevationDeg_ = settings.MinElevationDeg;
    active_ = true;
    return QString();
}

QString CStationOrbit::SatelliteText() const
{
    return active_ ? QString::fromStdString(orbit::DescribeTle(tracker_.Elements())) : QString();
}

QString CStationOrbit::PaneText(orbit::UtcTime now)
{
    if (!active_) return QString();
    orbit::Observation look;
    const orbit::Sgp4Error error = tracker_.Look(now, &look);
    if (error != orbit::Sgp4Error::kNone) return QStringLiteral("Orbit: %1").arg(orbit::Sgp4ErrorText(error));
    // At an elevation of 0 or more the pane shows the live look; below the horizon it shows the
    // next pass instead.
    if (look.elevationDeg >= 0.0) {
        // The % 360 turns an azimuth that rounds to 360 into 0, so 359.6° shows as 0°.
        QString text = QStringLiteral("AZ %1\u00B0 EL %2\u00B0 %3 km/s")
                           .arg(std::lround(look.azimuthDeg) % 360)
                           .arg(std::lround(look.elevationDeg))
                           .arg(look.rangeRateKmPerS, 0, 'f', 2);
        if (tracker_.DownlinkHz() > 0.0) {
            // The sign is written out because the number is rounded from fabs: −3456.4 Hz shows as
            // a minus sign followed by 3456.
            text += QStringLiteral(" Doppler %1%2 Hz")
                        .arg(look.dopplerHz < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"))
                        .arg(std::lround(std::fabs(look.dopplerHz)));
        }
        // the pass under way, for its LOS (a search from now starts it now)
        if (!nextPass_ || now < nextPass_->aos || now >= nextPass_->los) {
            // A search from now is kept only when its pass has already begun (aos <= now), so the
            // cache holds only the pass under way.
            std::optional<orbit::Pass> pass;
            if (tracker_.NextPass(now, orbit::AddSeconds(now, 86400.0), minElevationDeg_, &pass) ==
                    orbit::Sgp4Error::kNone &&
                pass && pass->aos <= now) {
                nextPass_ = pass;
                noPassUntil_.reset();
            }
        }
        // When no cached pass spans now, the text has no LOS part.
        if (nextPass_ && now >= nextPass_->aos && now < nextPass_->los) {
            text += QStringLiteral(", LOS %1 UTC").arg(ToDateTime(nextPass_->los).toString(QStringLiteral("HH:mm")));
        }
        return text;
    }

    const bool passOver = nextPass_ && now >= nextPass_->los;
    // noPassUntil_ is the search start plus kPassSearchDays days (259200 s). The test is therefore
    // whether more than 3600 − 259200 = −255600 s lie between them, which holds once an hour has
    // passed since that search.
    const bool searchOld =
        noPassUntil_ && orbit::SecondsBetween(*noPassUntil_, now) > kEmptySearchRepeatS - kPassSearchDays * 86400.0;
    // Searches when nothing is cached, when the cached pass is over, or when an empty search is an
    // hour old. Both caches are cleared first, so at most one of them is ever set.
    if ((!nextPass_ && !noPassUntil_) || passOver || searchOld) {
        nextPass_.reset();
        noPassUntil_.reset();
        const orbit::UtcTime until = orbit::AddSeconds(now, kPassSearchDays * 86400.0);
        std::optional<orbit::Pass> pass;
        // A failed or empty search records where it stopped, so "No pass" is shown without a new
        // search until searchOld holds.
        if (tracker_.NextPass(now, until, minElevationDeg_, &pass) != orbit::Sgp4Error::kNone || !pass) {
            noPassUntil_ = until;
        } else {
            nextPass_ = pass;
        }
    }
    if (!nextPass_) return QStringLiteral("No pass within %1 days").arg(kPassSearchDays);
    const QDateTime aos = ToDateTime(nextPass_->aos);
    // A pass on the same UTC day shows only its time. Another day adds the day and the month,
    // written in the C locale so the month name stays the same whatever the user's locale.
    const QString when = aos.date() == ToDateTime(now).date()
                             ? aos.toString(QStringLiteral("HH:mm"))
                             : QLocale::c().toString(aos, QStringLiteral("d MMM HH:mm"));
    return QStringLiteral("AOS %1 UTC, max %2\u00B0").arg(when).arg(std::lround(nextPass_->maxElevationDeg));
}

std::optional<CBlockSharing::Look> CStationOrbit::LookAt(int64_t utcMs)
{
    if (!active_) return std::nullopt;
    orbit::Observation look;
    if (tracker_.Look(FromUtcMs(utcMs), &look) != orbit::Sgp4Error::kNone) return std::nullopt;
    CBlockSharing::Look shared;
    shared.azimuthDeg = look.azimuthDeg;
    shared.elevationDeg = look.elevationDeg;
    // Adding the Doppler shift to the downlink gives the frequency heard at the station; with no
    // downlink set, downlinkHz is left unset.
    if (tracker_.DownlinkHz() > 0.0) shared.downlinkHz = tracker_.DownlinkHz() + look.dopplerHz;
    return shared;
}

std::optional<double> CStationOrbit::DopplerHzAt(int64_t utcMs)
{
    // Without a downlink a Doppler shift has nothing to apply to, so none is returned.
    if (!active_ || tracker_.DownlinkHz() <= 0.0) return std::nullopt;
    orbit::Observation look;
    // A failed look and a negative elevation both give none.
    if (tracker_.Look(FromUtcMs(utcMs), &look) != orbit::Sgp4Error::kNone || look.elevationDeg < 0.0) {
        return std::nullopt;
    }
    return look.dopplerHz;
}
