/*
 * Parses the options for sharing blocks with SIDS warehouses, plus telvar-decode's --sids-wait and
 * --start-time. Take matches the seven shared options against a table and passes each one, without
 * its leading dashes, to SharingSettings::Take, which validates the value and returns a problem
 * text. firstOption_ records the first option that needs a URL, so Check can name it when sharing
 * is off. Settings adds the call sign and a spool folder, and Check delegates to that result once
 * a URL is set. ConfigText writes every key, prefixing each with # when sharing is off.
 */
#include "SharingOptions.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Each name minus its "--" is the configuration key that SharingSettings::Take receives.
const char* const kSharingOptions[] = {"--sids-url", "--norad-id",  "--latitude",        "--longitude",
                                       "--altitude", "--spool-dir", "--sids-max-reports"};

} // namespace

// The regular expression demands a full date and time, an optional one- to three-digit fraction
// and an explicit zone; Qt would otherwise read a zoneless time as local time. fromString then
// catches impossible dates the pattern lets through, such as month 13. For example,
// 2026-12-15T10:21:33+02:00 becomes the ms of 08:21:33Z.
std::optional<int64_t> ParseUtcTime(const std::string& text)
{
    const QString time = QString::fromStdString(text).trimmed();
    static const QRegularExpression withZone(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,3})?"
                                                            "(Z|[+-]\\d\\d:\\d\\d)$"));
    if (!withZone.match(time).hasMatch()) return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

CSharingOptions::Result CSharingOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    for (const char* option : kSharingOptions) {
        if (arg != option) continue;
        if (!args.Value(&text)) {
            *error = arg + " needs a value";
            return kBad;
        }
        // For example, "--norad-id" becomes the key "norad-id".
        const QString problem = settings_.Take(QString::fromStdString(arg.substr(2)), QString::fromStdString(text));
        if (!problem.isEmpty()) {
            *error = problem.toStdString();
            return kBad;
        }
        // Place options do not set firstOption_ because the orbit uses them without sharing, so
        // --latitude alone makes Check complain of nothing.
        const bool place = arg == "--latitude" || arg == "--longitude" || arg == "--altitude";
        if (firstOption_.empty() && !place) firstOption_ = arg;
        return kTaken;
    }
    if (arg == "--sids-wait") {
        // Zero is allowed and means not waiting.
        if (!args.Value(&text) || !ParseNumber(text, &waitS_) || waitS_ < 0) {
            *error = "--sids-wait needs a number of seconds, 0 or more";
            return kBad;
        }
    } else if (arg == "--start-time") {
        // A missing value also ends as nullopt, so both failures share the one message.
        startUtcMs_ = args.Value(&text) ? ParseUtcTime(text) : std::nullopt;
        if (!startUtcMs_) {
            *error = "--start-time needs the recording's start with its zone, such as 2026-12-15T10:21:33Z";
            return kBad;
        }
        // Because this returns before firstOption_ is set, --start-time alone never makes Check
        // demand --sids-url.
        return kTaken; // the orbit needs it too
    } else {
        return kNotMine;
    }
    // --sids-wait does count, so giving it without a URL is refused by Check.
    if (firstOption_.empty()) firstOption_ = arg;
    return kTaken;
}

SharingSettings CSharingOptions::Settings(const std::string& callsign, const std::string& logDir) const
{
    SharingSettings settings = settings_;
    settings.callsign = QString::fromStdString(callsign);
    if (settings.spoolDir.isEmpty()) {
        // With spool-dir unset, the folder is DefaultSpoolDir of the log folder when there is one,
        // else telvar/sids-outbox under the user's generic data folder.
        settings.spoolDir = logDir.empty() ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                                 .filePath(QStringLiteral("telvar/sids-outbox"))
                                           : SharingSettings::DefaultSpoolDir(QString::fromStdString(logDir));
    }
    return settings;
}

std::string CSharingOptions::ConfigText() const
{
    std::string text;
    // without a URL every key is shown commented out: alone, each would be refused
    const std::string off = Enabled() ? "" : "#";
    const auto line = [&text, &off](const std::string& key, const QString& value) {
        text += off + key + " = " + value.toStdString() + "\n";
    };
    const auto degrees = [](const std::optional<double>& value) {
        // Five decimals of a degree, about a metre on the ground; an unset coordinate gives an
        // empty value.
        return value ? QString::number(*value, 'f', 5) : QString();
    };
    // An empty sids-url line keeps the key listed when no URL is given; otherwise each URL gets
    // its own line.
    if (settings_.urls.isEmpty()) line("sids-url", QString());
    for (const QString& url : settings_.urls) line("sids-url", MaskedUrl(url));
    // A NORAD id of 0 or less is shown empty, not as 0.
    line("norad-id", settings_.noradId > 0 ? QString::number(settings_.noradId) : QString());
    line("latitude", degrees(settings_.latitudeDeg));
    line("longitude", degrees(settings_.longitudeDeg));
    line("altitude", QString::number(settings_.altitudeM));
    line("spool-dir", settings_.spoolDir);
    line("sids-max-reports", QString::number(settings_.maxReports));
    return text;
}

// Without a URL, the only error is a sharing option given on its own; with one, the filled-in
// settings judge themselves.
std::string CSharingOptions::Check(const std::string& callsign, const std::string& logDir) const
{
    if (!Enabled()) {
        return AnyGiven() ? firstOption_ + " goes with --sids-url, which says where the blocks go" : std::string();
    }
    return Settings(callsign, logDir).Check().toStdString();
}
