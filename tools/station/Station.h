#pragma once

#include "OrbitOptions.h"
#include "PassSchedule.h"
#include "ReceiveOptions.h"
#include "ReceiveSession.h"
#include "RigOptions.h"
#include "ServiceNotifier.h"
#include "Sharing.h"
#include "SharingOptions.h"
#include "StationLog.h"
#include "StationOptions.h"
#include "TelvarDoc.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the station is told to do: its receive, rig and station options.
struct StationSettings {
    CReceiveOptions receive;
    CRigOptions rig;
    CStationOptions station;
    CSharingOptions sharing;
    COrbitOptions orbit;
};

// The unattended station: receives from its source around the clock with the same
// engine, document (logs, history, pages) and block server as the desktop program,
// writes a log line per event and keeps systemd informed. A live source that fails
// or a server port that cannot be had is tried again until it works; the station
// never ends on such a fault, only when it is told to stop.
class CStation : public QObject, private SharingNotices {
    Q_OBJECT

public:
    CStation(const StationSettings& settings, const CStationLog& log);
    ~CStation() override;

    // Starts sharing, the server and the receive; tells systemd it is ready. False,
    // with the reason logged, only when sharing cannot open its outbox.
    bool Start();
    // Stops receiving, closes every record and the server; the caller then quits.
    void Stop();
    // For logrotate: the logs are opened afresh for every record, so that a moved
    // file is followed by a new one; this says so in the log.
    void ReopenLogs();

    // For tests and the benchmark: the blocks taken in so far.
    int BlocksTaken() const { return blocksTaken_; }

private:
    bool StartSharing();
    void PlanNextPass();
    void BeginPass(const orbit::Pass& pass);
    void EndPass();
    void StopReceive();
    void FetchTle();
    void TakeFetchedTle(QNetworkReply* reply);
    void StartServer();
    void StartReceive();
    void RetryReceive(const std::string& why);
    void TakeEvents();
    void TakeBlock(const CReceiveSession::Block& block);
    void CheckRig();
    void FeedWatchdog();
    void ShowSharingNotice(Level level, const QString& text) override;

    const StationSettings& settings_;
    const CStationLog& log_;
    CStationNotices notices_;
    CServiceNotifier service_;
    CTelvarDoc doc_;
    std::unique_ptr<CSharing> sharing_;
    // with a TLE: the satellite seen from the station, for the Doppler, the look
    // angles of the shared reports and the passes
    std::optional<orbit::SatelliteTracker> tracker_;
    std::optional<CPassSchedule> schedule_;
    bool inPass_ = false;
    int passGood_ = 0;
    int passBad_ = 0;
    double passPeakEbN0Db_ = -1e9;
    QTimer aosTimer_;
    QTimer losTimer_;
    QTimer tleTimer_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<int64_t> recordingStartUtcMs_; // a recording's blocks carry its time, not the clock's
    std::unique_ptr<CReceiveSession> session_;
    bool receiving_ = false;
    bool stopping_ = false;
    int blocksTaken_ = 0;
    int goodBlocks_ = 0;
    std::chrono::seconds retryWait_{0};
    QTimer retryTimer_;
    QTimer serverRetryTimer_;
    QTimer rigTimer_;
    QTimer watchdogTimer_;
    unsigned long long lastLoopTurns_ = 0;
    std::string rigText_;
    std::string lastBlockText_;
};
