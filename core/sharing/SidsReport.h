#pragma once

#include "moravel.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// One report of the Simple Downlink Share Convention: a received frame with when,
// where and by whom. It is what the outbox stores and what goes out as the form body
// of an HTTP POST.
struct SidsReport {
    // Reception times the reports can carry: years 1970 to 9999.
    static constexpr int64_t kLatestUtcMs = 253402300799999;
    static constexpr int kMaxSourceLength = 32;

    int noradId = 0;
    QString source; // the station's call sign
    int64_t receivedUtcMs = 0;
    std::array<uint8_t, MV_BLOCK_BYTES> frame{}; // data bytes and CRC, as received
    double longitudeDeg = 0.0;                   // negative west
    double latitudeDeg = 0.0;                    // negative south
    std::optional<int64_t> downlinkHz;           // fDown: the receive frequency, rig and Doppler included
    std::optional<double> azimuthDeg;
    std::optional<double> elevationDeg;

    // Empty when every field is in range and the frame's CRC is right, else what is
    // wrong: the outbox sets aside a stored report that fails this.
    QString Problem() const;
    // The application/x-www-form-urlencoded body: noradID, source, timestamp, frame,
    // locator, longitude, latitude, and fDown, azimuth and elevation when known.
    QByteArray FormBody() const;
    // 16 bytes that tell reports apart: satellite, reception time and frame. The
    // outbox holds a report once and never takes one back that it has sent.
    QByteArray Key() const;
};

// "2026-12-15T10:21:33.560Z"
QString IsoTimestamp(int64_t utcMs);
// "8.95564W", "49.73145N": degrees with 5 decimals and the hemisphere letter.
QString DegreesWithHemisphere(double degrees, char positive, char negative);
// The bytes as upper-case hexadecimal digits without spaces.
QByteArray UpperHex(const uint8_t* bytes, size_t count);
