/*
 * Parses and checks the sharing settings. Take accepts one key and value at a time and returns a
 * message for a bad value, leaving the field unchanged. Check looks at the whole set before
 * sharing starts, and Warnings names http URLs to other machines. MaskedUrl hides user info, query
 * values and fragment in any URL it is given. ParseDegrees reads signed degrees, or degrees with a
 * hemisphere letter, for latitude and longitude.
 */
#include "SharingSettings.h"

#include <QDir>
#include <QHostAddress>
#include <QUrlQuery>

#include <cmath>

namespace {

// Take and IsSharingKey both list these keys, so a new key must go into both.
const QString kUrlKey = QStringLiteral("sids-url");
const QString kNoradKey = QStringLiteral("norad-id");
const QString kCallsignKey = QStringLiteral("callsign");
const QString kLatitudeKey = QStringLiteral("latitude");
const QString kLongitudeKey = QStringLiteral("longitude");
const QString kAltitudeKey = QStringLiteral("altitude");
const QString kSpoolKey = QStringLiteral("spool-dir");
const QString kMaxReportsKey = QStringLiteral("sids-max-reports");

constexpr int kMaxNoradId = 999999999;
constexpr double kMinAltitudeM = -500.0;
constexpr double kMaxAltitudeM = 10000.0;
// The bounds of sids-max-reports, applied in Take and again in Check.
constexpr int kMinReports = 10;
constexpr int kMaxReports = 10000000;

// Empty when `text` is a URL reports can go to.
QString UrlProblem(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        // The message shows the masked URL, so a refused URL's credentials are not echoed.
        return QStringLiteral("sids-url: \"%1\" is not an http:// or https:// address").arg(MaskedUrl(text));
    }
    return QString();
}

bool IsThisMachine(const QString& host)
{
    // "localhost" counts by name; otherwise only a literal loopback address counts. Names are not
    // resolved, so another name for this machine still draws the warning.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool IsCallsign(const QString& text)
{
    // kMaxCallsignLength and SidsReport::kMaxSourceLength are both 32 and the character rule is
    // the same, so an accepted callsign passes the report's source check.
    if (text.isEmpty() || text.size() > SharingSettings::kMaxCallsignLength) return false;
    for (const QChar c : text) {
        if (!c.isPrint() || c.isSpace()) return false;
    }
    return true;
}

} // namespace

bool SharingSettings::IsSharingKey(const QString& key)
{
    return key == kUrlKey || key == kNoradKey || key == kCallsignKey || key == kLatitudeKey || key == kLongitudeKey ||
           key == kAltitudeKey || key == kSpoolKey || key == kMaxReportsKey;
}

QString SharingSettings::Take(const QString& key, const QString& value)
{
    // Every value is trimmed first, so "25544 " reads as 25544.
    const QString text = value.trimmed();
    bool ok = false;
    if (key == kUrlKey) {
        const QString problem = UrlProblem(text);
        if (!problem.isEmpty()) return problem;
        // A repeated URL is appended here and refused later by Check.
        urls.append(text);
    } else if (key == kNoradKey) {
        const int id = text.toInt(&ok);
        if (!ok || id < 1 || id > kMaxNoradId) {
            return QStringLiteral("norad-id needs the satellite's catalogue number, 1 to %1").arg(kMaxNoradId);
        }
        noradId = id;
    } else if (key == kCallsignKey) {
        if (!IsCallsign(text)) {
            return QStringLiteral("callsign needs 1 to %1 printable characters without spaces").arg(kMaxCallsignLength);
        }
        callsign = text;
    } else if (key == kLatitudeKey) {
        // "33.9S" reads as -33.9. A letter of the other axis, such as "8.9N" for longitude, makes
        // the number unreadable and is refused.
        const std::optional<double> degrees = ParseDegrees(text, QLatin1Char('N'), QLatin1Char('S'));
        if (!degrees || std::fabs(*degrees) > 90.0) {
            return QStringLiteral("latitude needs degrees from -90 (south) to 90 (north), such as 49.73145 or 33.9S");
        }
        latitudeDeg = degrees;
    } else if (key == kLongitudeKey) {
        const std::optional<double> degrees = ParseDegrees(text, QLatin1Char('E'), QLatin1Char('W'));
        if (!degrees || std::fabs(*degrees) > 180.0) {
            return QStringLiteral(
                "longitude needs degrees from -180 (west) to 180 (east), such as -8.95564 or 8.95564W");
        }
        longitudeDeg = degrees;
    } else if (key == kAltitudeKey) {
        const double metres = text.toDouble(&ok);
        if (!ok || !std::isfinite(metres) || metres < kMinAltitudeM || metres > kMaxAltitudeM) {
            return QStringLiteral("altitude needs metres above sea level, %1 to %2")
                .arg(kMinAltitudeM)
                .arg(kMaxAltitudeM);
        }
        altitudeM = metres;
    } else if (key == kSpoolKey) {
        // An empty folder is refused. To get DefaultSpoolDir, leave the key out.
        if (text.isEmpty()) return QStringLiteral("spool-dir needs a folder");
        spoolDir = text;
    } else if (key == kMaxReportsKey) {
        const int count = text.toInt(&ok);
        if (!ok || count < kMinReports || count > kMaxReports) {
            return QStringLiteral("sids-max-reports needs a number of reports, %1 to %2")
                .arg(kMinReports)
                .arg(kMaxReports);
        }
        maxReports = count;
    } else {
        // A caller can ask IsSharingKey first to tell a foreign key from a bad value.
        return QStringLiteral("%1 is not a sharing setting").arg(key);
    }
    return QString();
}

QString SharingSettings::Check() const
{
    // The fields are public and may be set without Take, so each URL is checked again here.
    for (int i = 0; i < urls.size(); ++i) {
        const QString problem = UrlProblem(urls[i]);
        if (!problem.isEmpty()) return problem;
        for (int j = 0; j < i; ++j) {
            // Only whole-URL equality counts here. Start also catches two URLs that share host,
            // port and path.
            if (QUrl(urls[j]) == QUrl(urls[i])) {
                return QStringLiteral("sids-url \"%1\" is given twice").arg(MaskedUrl(urls[i]));
            }
        }
    }
    // The default 0 means no norad-id was given.
    if (noradId < 1 || noradId > kMaxNoradId) {
        return QStringLiteral("norad-id is required for sharing: the satellite's catalogue number");
    }
    if (!IsCallsign(callsign)) return QStringLiteral("sharing needs the station's call sign (callsign)");
    if (!latitudeDeg || !longitudeDeg) {
        return QStringLiteral("sharing needs the station's latitude and longitude");
    }
    // Range checks again for values set without Take.
    if (!std::isfinite(*latitudeDeg) || std::fabs(*latitudeDeg) > 90.0 || !std::isfinite(*longitudeDeg) ||
        std::fabs(*longitudeDeg) > 180.0) {
        return QStringLiteral("the station's latitude or longitude is out of range");
    }
    if (maxReports < kMinReports || maxReports > kMaxReports) {
        return QStringLiteral("sids-max-reports must be %1 to %2").arg(kMinReports).arg(kMaxReports);
    }
    return QString();
}

QStringList SharingSettings::Warnings() const
{
    QStringList warnings;
    for (const QString& text : urls) {
        const QUrl url(text);
        // Only plain http to another machine warns. The credentials are mentioned when the URL has
        // user info or a query.
        if (url.scheme().toLower() == QLatin1String("http") && !IsThisMachine(url.host())) {
            warnings.append(QStringLiteral("%1 is plain http: the reports%2 travel unencrypted; https:// is safer")
                                .arg(MaskedUrl(url), url.userInfo().isEmpty() && !url.hasQuery()
                                                         ? QString()
                                                         : QStringLiteral(" and the credentials")));
        }
    }
    return warnings;
}

QString SharingSettings::DefaultSpoolDir(const QString& logDir)
{
    // An empty log folder means the current one, giving "./sids-outbox".
    return QDir(logDir.isEmpty() ? QStringLiteral(".") : logDir).filePath(QStringLiteral("sids-outbox"));
}

QString MaskedUrl(const QUrl& url)
{
    QUrl masked = url;
    // User name and password are replaced together, so "user:pw@" shows as "***@".
    if (!masked.userInfo().isEmpty()) masked.setUserInfo(QStringLiteral("***"));
    if (masked.hasQuery()) {
        QUrlQuery query(masked);
        QList<QPair<QString, QString>> items = query.queryItems();
        for (auto& item : items) {
            // Keys stay visible and empty values stay empty; only values with text are hidden.
            if (!item.second.isEmpty()) item.second = QStringLiteral("***");
        }
        query.setQueryItems(items);
        masked.setQuery(query);
    }
    if (masked.hasFragment()) masked.setFragment(QStringLiteral("***"));
    return masked.toString();
}

QString MaskedUrl(const QString& url) { return MaskedUrl(QUrl(url)); }

std::optional<double> ParseDegrees(const QString& text, QChar positive, QChar negative)
{
    QString number = text.trimmed();
    double sign = 1.0;
    if (!number.isEmpty()) {
        // The letter is upper-cased, so "33.9s" is read like "33.9S".
        const QChar last = number.back().toUpper();
        if (last == positive || last == negative) {
            sign = last == negative ? -1.0 : 1.0;
            number.chop(1);
            // A sign together with a hemisphere letter is refused, since "-8.9W" would say the
            // direction twice.
            if (number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+'))) return std::nullopt;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    // Example: "8.95564W" with E and W gives 8.95564 × -1 = -8.95564.
    return sign * value;
}
