#pragma once

#include "SharingNotices.h"
#include "SharingSettings.h"
#include "SidsSender.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// A frame as the receiver hands it over.
struct ReceivedFrame {
    const uint8_t* bytes = nullptr;   // MV_BLOCK_BYTES: the 512 data bytes and the CRC, high byte first
    bool crcGood = false;             // the receiver's verdict
    int64_t receivedUtcMs = 0;        // reception time, ms since 1970 UTC
    std::optional<double> downlinkHz; // the receive frequency at that moment, rig and Doppler included
    std::optional<double> azimuthDeg; // where the satellite was, seen from the station
    std::optional<double> elevationDeg;
};

// Shares every good frame with the configured warehouses (SIDS): one durable outbox
// and one sender for each URL. Share returns at once after one short transaction
// per outbox; the sending happens on the event loop of the thread that started it.
// Destroying it abandons a request under way: its report stays in the outbox.
class CSharing {
public:
    // Checks the settings, opens each URL's outbox in the spool folder and starts
    // sending what they hold. Null with a message when the settings are refused or an
    // outbox cannot be used; warnings (plain http to another machine) go to notices.
    static std::unique_ptr<CSharing> Start(const SharingSettings& settings, SharingNotices* notices, QString* error,
                                           const SharingTimings& timings = SharingTimings());
    ~CSharing();
    CSharing(const CSharing&) = delete;
    CSharing& operator=(const CSharing&) = delete;

    // A good frame (the receiver's verdict and its own CRC) becomes a report in every
    // outbox; a bad one is ignored. False when no outbox took it (a bad frame, a
    // reception time out of range, or the same report taken before).
    bool Share(const ReceivedFrame& frame);

    // One entry per URL, in the order of the settings.
    std::vector<SharingStatus> Status() const;
    // Reports waiting in every outbox together, for a status bar.
    int64_t Waiting() const;
    // Every outbox empty and nothing in flight.
    bool AllSent() const;

    // The outbox file of a URL: named by host, port and path, so that a changed
    // scheme, password or token keeps the reports that wait.
    static QString OutboxFileName(const QUrl& url);

private:
    CSharing(const SharingSettings& settings, SharingNotices* notices);

    SharingSettings settings_;
    SharingNotices* notices_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::vector<std::unique_ptr<CSidsSender>> senders_; // after network_: they go first
};
