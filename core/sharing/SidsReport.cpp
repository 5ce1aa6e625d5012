/*
 * Builds what goes out for one report. Problem checks each field and the frame's CRC, and FormBody
 * writes the fields as a URL-encoded form body. Key hashes satellite, reception time and frame
 * into the 16 bytes the outbox uses to tell reports apart. IsoTimestamp, DegreesWithHemisphere and
 * UpperHex format single fields for the body.
 */
#include "SidsReport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <cmath>

namespace {

constexpr int kMaxNoradId = 999999999;
constexpr int64_t kMaxDownlinkHz = 1000000000000; // 1 THz: anything above is a damaged record

// Fields are joined by '&'. Only the value is percent-encoded, so names must be plain.
void AddField(QByteArray& body, const char* name, const QString& value)
{
    if (!body.isEmpty()) body += '&';
    body += name;
    body += '=';
    body += QUrl::toPercentEncoding(value);
}

} // namespace

QString IsoTimestamp(int64_t utcMs)
{
    // Milliseconds always have three digits: 0 gives "1970-01-01T00:00:00.000Z".
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString DegreesWithHemisphere(double degrees, char positive, char negative)
{
    QString text = QString::number(std::fabs(degrees), 'f', 5);
    // a value that rounds to zero has no hemisphere to speak of: say the positive one
    const bool zero = text.count(QLatin1Char('0')) == text.size() - 1;
    text += QLatin1Char(degrees < 0 && !zero ? negative : positive);
    return text;
}

QByteArray UpperHex(const uint8_t* bytes, size_t count)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(count)).toHex().toUpper();
}

QString SidsReport::Problem() const
{
    // Checks run in order and the first failure is returned.
    if (noradId < 1 || noradId > kMaxNoradId) return QStringLiteral("norad ID %1 out of range").arg(noradId);
    if (source.isEmpty() || source.size() > kMaxSourceLength) return QStringLiteral("no usable source");
    for (const QChar c : source) {
        if (!c.isPrint() || c.isSpace()) return QStringLiteral("a source with unprintable characters");
    }
    if (receivedUtcMs < 0 || receivedUtcMs > kLatestUtcMs) {
        return QStringLiteral("reception time %1 ms out of range").arg(receivedUtcMs);
    }
    // The CRC is recomputed over the data and CRC bytes; anything but 0 means they disagree.
    if (mvBlockCrc(frame.data(), MV_BLOCK_BYTES) != 0) return QStringLiteral("a frame with a wrong CRC");
    if (!std::isfinite(longitudeDeg) || std::fabs(longitudeDeg) > 180.0 || !std::isfinite(latitudeDeg) ||
        std::fabs(latitudeDeg) > 90.0) {
        return QStringLiteral("a position out of range");
    }
    // Zero or a negative frequency is refused; Share never sets one below 1 Hz.
    if (downlinkHz && (*downlinkHz <= 0 || *downlinkHz > kMaxDownlinkHz)) {
        return QStringLiteral("a receive frequency out of range");
    }
    // 360 itself is allowed here, though Share wraps azimuths into 0 up to but not including 360.
    if (azimuthDeg && (!std::isfinite(*azimuthDeg) || *azimuthDeg < 0.0 || *azimuthDeg > 360.0)) {
        return QStringLiteral("an azimuth out of range");
    }
    if (elevationDeg && (!std::isfinite(*elevationDeg) || std::fabs(*elevationDeg) > 90.0)) {
        return QStringLiteral("an elevation out of range");
    }
    return QString();
}

QByteArray SidsReport::FormBody() const
{
    QByteArray body;
    // Two hex digits per frame byte, plus room for the other fields.
    body.reserve(2 * MV_BLOCK_BYTES + 200);
    AddField(body, "noradID", QString::number(noradId));
    AddField(body, "source", source);
    AddField(body, "timestamp", IsoTimestamp(receivedUtcMs));
    AddField(body, "frame", QString::fromLatin1(UpperHex(frame.data(), frame.size())));
    AddField(body, "locator", QStringLiteral("longLat"));
    AddField(body, "longitude", DegreesWithHemisphere(longitudeDeg, 'E', 'W'));
    AddField(body, "latitude", DegreesWithHemisphere(latitudeDeg, 'N', 'S'));
    // The cast picks QString::number's 64-bit overload.
    if (downlinkHz) AddField(body, "fDown", QString::number(static_cast<qlonglong>(*downlinkHz)));
    if (azimuthDeg) AddField(body, "azimuth", QString::number(*azimuthDeg, 'f', 2));
    if (elevationDeg) AddField(body, "elevation", QString::number(*elevationDeg, 'f', 2));
    return body;
}

QByteArray SidsReport::Key() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The spaces keep noradId 1 with time 23 apart from noradId 12 with time 3.
    const QByteArray head =
        QByteArray::number(noradId) + ' ' + QByteArray::number(static_cast<qlonglong>(receivedUtcMs)) + ' ';
    hash.addData(head);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
    // Only the first 16 of SHA-256's 32 bytes are kept.
    return hash.result().left(16);
}
