#pragma once

#include "Sharing.h"
#include "SharingNotices.h"
#include "SharingSettings.h"
#include "TelvarSettings.h"
#include "UserNotices.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The document's sharing of good blocks with a telemetry warehouse (SIDS): the
// program's settings made into SharingSettings, and a CSharing started, kept or
// stopped as they change. Its notices go to the status bar as the program's own.
// Sockets and timers need the event loop of the thread that applied the settings.
class CBlockSharing : public SharingNotices {
public:
    // Where the satellite was at a reception time, when the orbit knows it.
    struct Look {
        double azimuthDeg = 0.0;
        double elevationDeg = 0.0;
        std::optional<double> downlinkHz; // the nominal downlink with the predicted Doppler
    };
    using LookSource = std::function<std::optional<Look>(int64_t utcMs)>;

    explicit CBlockSharing(UserNotices& notices);
    ~CBlockSharing() override;
    CBlockSharing(const CBlockSharing&) = delete;
    CBlockSharing& operator=(const CBlockSharing&) = delete;

    // What the program's values ask for: the URL, catalogue number, call sign and
    // position, the outboxes in "sids-outbox" beside the logs. Empty when the values
    // make sense, else the message of the first that does not (a position that is no
    // number included).
    static QString SettingsFrom(const TelvarSettings& settings, SharingSettings* sharing);

    // Starts, keeps or stops sharing as `settings` say; a running outbox is kept
    // when nothing it depends on changed. Empty when sharing is off or running, else
    // why it could not start (also shown as an error; sharing is then off).
    QString Apply(const TelvarSettings& settings);
    bool Running() const { return sharing_ != nullptr; }

    // A block the document judged good (its CRC and the detector's verdict), received
    // at `receivedUtcMs`; ignored while sharing is off.
    void Share(const uint8_t* block, int64_t receivedUtcMs);
    void SetLookSource(LookSource source) { lookSource_ = std::move(source); }

    // The status pane: "SIDS: 3 waiting", "SIDS: all sent", with reports set aside
    // named; empty while off. The tip names the warehouse (masked) and its last answer.
    QString PaneText() const;
    QString PaneToolTip() const;
    int64_t Waiting() const;

    // Shorter retries and time-outs for tests.
    void SetTimings(const SharingTimings& timings) { timings_ = timings; }

    void ShowSharingNotice(Level level, const QString& text) override;

private:
    UserNotices& notices_;
    std::unique_ptr<CSharing> sharing_;
    SharingSettings running_;
    SharingTimings timings_;
    LookSource lookSource_;
};
