#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where and as whom the station shares its blocks with telemetry warehouses. The
// keys are those of the station's config file and telvar-decode's long options, so
// one parser (Take) serves both, and the desktop program's Output settings keep the
// same values.
struct SharingSettings {
    static constexpr int kDefaultMaxReports = 100000;
    static constexpr int kMaxCallsignLength = 32;

    QStringList urls;                   // sids-url: one outbox each; none means no sharing
    int noradId = 0;                    // norad-id: the satellite's catalogue number; required
    QString callsign;                   // callsign (telvar-decode: --call): the reports' source
    std::optional<double> latitudeDeg;  // latitude: negative south; required
    std::optional<double> longitudeDeg; // longitude: negative west; required
    double altitudeM = 0.0;             // altitude: for the station's look angles; not reported
    QString spoolDir;                   // spool-dir: empty means DefaultSpoolDir of the logs' folder
    int maxReports = kDefaultMaxReports;

    // Whether `key` is one of Take's keys.
    static bool IsSharingKey(const QString& key);
    // Takes one value by its key: sids-url adds a URL, the others replace theirs.
    // Empty when taken, else a message saying what the key needs.
    QString Take(const QString& key, const QString& value);

    bool Enabled() const { return !urls.isEmpty(); }
    // Empty when sharing can start with these settings, else a message naming the
    // first setting that stops it (a bad URL, no norad-id, no position ...).
    QString Check() const;
    // What is allowed but unwise: an http:// URL to another machine sends the reports
    // (and any credentials) readable by everyone on the way.
    QStringList Warnings() const;

    // The outbox folder when spool-dir is not set: "sids-outbox" in the logs' folder.
    static QString DefaultSpoolDir(const QString& logDir);
};

// The URL as it may be shown or logged: a user name and password, and every value of
// the query (where tokens travel), replaced by "***".
QString MaskedUrl(const QUrl& url);
QString MaskedUrl(const QString& url);

// Degrees from "49.73145", "-8.95564" or with a hemisphere letter ("8.95564W");
// `positive` and `negative` are the letters allowed (N and S, or E and W).
std::optional<double> ParseDegrees(const QString& text, QChar positive, QChar negative);
