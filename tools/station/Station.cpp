/*
 * Runs the unattended receiver on the Qt event loop, driven by timers. Start opens sharing, the
 * server and the optional element refresh, then receives at once or, with a schedule, PlanNextPass
 * arms aosTimer_ for BeginPass, which starts receiving and arms losTimer_ for EndPass, which stops
 * and plans again. The receive session's wake queues TakeEvents on this object; its blocks reach
 * the document, sharing, the log and the systemd status. A live source that fails comes back
 * through RetryReceive with growing waits; stopping_, set once by Stop, makes every timer slot
 * return.
 */
#include "Station.h"

#include "BlockServer.h"
#include "SampleBlocks.h"
#include "telvar_version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstRetry = 2s;
constexpr auto kLongestRetry = 60s;
constexpr auto kServerRetry = 5s;
constexpr auto kRigCheck = 1s;
constexpr auto kNoPassRetry = 1h;
constexpr auto kTleRefresh = 24h;
constexpr auto kTleFetchTimeout = 30s;
constexpr qint64 kLargestTleBytes = 8 * 1024 * 1024;

int64_t NowUtcMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::chrono::milliseconds Until(orbit::UtcTime when)
{
    const double s = orbit::SecondsBetween(orbit::UtcNow(), when);
    // A time already past gives 0 ms, so the timer fires at once.
    return std::chrono::milliseconds(std::max<long long>(0, std::llround(s * 1000.0)));
}

std::string Decibels(double db)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

} // namespace

CStation::CStation(const StationSettings& settings, const CStationLog& log)
    : settings_(settings),
      log_(log),
      notices_(log),
      doc_(&notices_)
{
    const CStationOptions& s = settings_.station;
    TelvarSettings& d = doc_.Settings();
    d.InputSource = TelvarSettings::kSoundCard; // a live intake: logged and served, never a replay
    // Raw and telemetry logging are on only when a log directory is given.
    d.LogRaw = d.LogTlm = !s.LogDir().empty();
    d.TelemPath = QString::fromStdString(s.LogDir()) + '/';
    d.Callsign = QString::fromStdString(s.Callsign());
    d.LogHistory = s.History();
    d.ServerDataFormat = static_cast<int>(s.Format());
    d.RequireGoodCrc = true;

    // Retry, server retry, AOS and LOS timers fire once; rig, watchdog and element timers repeat.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &CStation::StartReceive);
    serverRetryTimer_.setSingleShot(true);
    connect(&serverRetryTimer_, &QTimer::timeout, this, &CStation::StartServer);
    connect(&rigTimer_, &QTimer::timeout, this, &CStation::CheckRig);
    connect(&watchdogTimer_, &QTimer::timeout, this, &CStation::FeedWatchdog);
    aosTimer_.setSingleShot(true);
    connect(&aosTimer_, &QTimer::timeout, this, &CStation::PlanNextPass);
    losTimer_.setSingleShot(true);
    connect(&losTimer_, &QTimer::timeout, this, &CStation::EndPass);
    connect(&tleTimer_, &QTimer::timeout, this, &CStation::FetchTle);
}

CStation::~CStation() { Stop(); }

bool CStation::Start()
{
    // Sharing comes first, because its failure is the one that makes Start return false.
    if (!StartSharing()) return false;
    log_.Info("starting: " + settings_.receive.SourceName() + ", " +
              (settings_.receive.Detector() == MV_DETECTOR_COHERENT ? "coherent" : "standard") + " detector" +
              (settings_.station.LogDir().empty()
                   ? std::string(", no logs")
                   : ", logs in " + settings_.station.LogDir() + " as " + settings_.station.Callsign()));
    if (settings_.station.ServerGiven()) StartServer();
    const COrbitOptions& orbit = settings_.orbit;
    if (orbit.Given()) {
        tracker_ = orbit.Tracker();
        char downlink[32];
        std::snprintf(downlink, sizeof downlink, "%.0f", orbit.DownlinkHz());
        log_.Info("following the Doppler shift of " + orbit::DescribeTle(tracker_->Elements()) + " on " + downlink +
                  " Hz (elements of " + orbit::FormatIso8601(tracker_->Propagator().Epoch()) + ")");
        if (!orbit.TleUrl().empty()) {
            // Fetched once now, then every 24 h.
            FetchTle();
            tleTimer_.start(kTleRefresh);
        }
    }
    if (orbit.Schedule()) {
        // Dereferences tracker_, so a schedule relies on the orbit options having given a tracker.
        schedule_.emplace(*tracker_, orbit.MinElevationDeg());
        PlanNextPass();
    } else {
        StartReceive();
    }
    const auto watchdog = service_.WatchdogInterval();
    if (watchdog.count() > 0) {
        // The interval is in microseconds; dividing by 3000 gives a third of it in milliseconds,
        // at least 100: a 30 s watchdog is fed every 10 s.
        watchdogTimer_.start(static_cast<int>(std::max<long long>(100, watchdog.count() / 3000)));
    }
    // receiving_ is false here while a schedule waits for AOS or the first start failed.
    service_.Ready(receiving_ ? "receiving from " + settings_.receive.SourceName()
                              : "waiting for " + settings_.receive.SourceName());
    return true;
}

bool CStation::StartSharing()
{
    if (!settings_.sharing.Enabled()) return true;
    const SharingSettings sharing =
        settings_.sharing.Settings(settings_.station.Callsign(), settings_.station.LogDir());
    QString error;
    sharing_ = CSharing::Start(sharing, this, &error);
    if (!sharing_) {
        log_.Error("cannot share blocks: " + error.toStdString());
        return false;
    }
    for (const QString& url : sharing.urls) {
        log_.Info("sharing good blocks with " + MaskedUrl(url).toStdString() + " through outboxes in " +
                  sharing.spoolDir.toStdString());
    }
    if (settings_.receive.SourceKind() == CReceiveOptions::Source::kFile) {
        // A file's blocks are stamped from its own start time rather than the wall clock.
        recordingStartUtcMs_ = RecordingStartFromFile(settings_.receive.Path(), settings_.receive.Channel());
    }
    return true;
}

// Between passes the source stays closed; the next AOS opens it.
void CStation::PlanNextPass()
{
    if (stopping_) return;
    const CPassSchedule::Next next = schedule_->At(orbit::UtcNow());
    const std::string satellite = orbit::DescribeTle(schedule_->Tracker().Elements());
    if (!next.found) {
        log_.Warning(satellite + ": " + next.problem + "; looking again in an hour");
        service_.Status("no pass of " + satellite + " ahead");
        // Tried again in an hour, since no pass or no prediction is found now.
        aosTimer_.start(kNoPassRetry);
        return;
    }
    if (next.inPass) {
        // The satellite is already up: receive at once until LOS.
        BeginPass(next.pass);
        return;
    }
    log_.Info("next pass of " + satellite + ": " + CPassSchedule::Describe(next.pass));
    service_.Status("waiting for the pass at " + orbit::FormatIso8601(next.pass.aos));
    aosTimer_.start(Until(next.pass.aos));
}

void CStation::BeginPass(const orbit::Pass& pass)
{
    inPass_ = true;
    passGood_ = passBad_ = 0;
    // A sentinel any block's Eb/N0 replaces; the summary prints it only when a block came.
    passPeakEbN0Db_ = -1e9;
    log_.Info("pass begins: " + CPassSchedule::Describe(pass));
    // inPass_ must be set first, since StartReceive returns at once on a schedule outside a pass.
    StartReceive();
    // a second past LOS, so that the next search begins below the horizon
    losTimer_.start(Until(pass.los) + 1s);
}

void CStation::EndPass()
{
    inPass_ = false;
    StopReceive();
    std::string summary =
        "pass ended: " + std::to_string(passGood_) + " good and " + std::to_string(passBad_) + " bad blocks";
    if (passGood_ + passBad_ > 0) summary += ", best Eb/N0 " + Decibels(passPeakEbN0Db_) + " dB";
    log_.Info(summary);
    PlanNextPass();
}

// Closes the source; the blocks the worker completed before it ended still reach the logs.
void CStation::StopReceive()
{
    // Timers stop first, so a pending retry cannot reopen the source after it closes.
    retryTimer_.stop();
    rigTimer_.stop();
    receiving_ = false;
    if (!session_) return;
    session_->Stop();
    session_->StopRigControl();
    CReceiveSession::Event event;
    // Zero wait drains only what is queued; of those events only blocks are kept, the rest are
    // dropped.
    while (session_->NextWithin(std::chrono::milliseconds(0), &event)) {
        if (event.kind == CReceiveSession::Event::kBlock) TakeBlock(event.block);
    }
    session_.reset();
}

void CStation::FetchTle()
{
    // Created on the first fetch and reused for later ones.
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl(QString::fromStdString(settings_.orbit.TleUrl())));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("telvar/" TELVAR_VERSION_TEXT));
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kTleFetchTimeout).count()));
    QNetworkReply* reply = network_->get(request);
    // A reply over 8 MiB is aborted; it then finishes with an error and TakeFetchedTle logs it and
    // keeps the elements in use.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kLargestTleBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { TakeFetchedTle(reply); });
}

// A fetched set replaces the one in use only when it is sound, names the satellite
// and is no older; otherwise the elements in use stay.
void CStation::TakeFetchedTle(QNetworkReply* reply)
{
    // deleteLater leaves the reply usable for the rest of this call.
    reply->deleteLater();
    const std::string source = MaskedUrl(reply->url()).toStdString();
    if (reply->error() != QNetworkReply::NoError) {
        log_.Warning("cannot fetch elements from " + source + ": " + reply->errorString().toStdString() +
                     "; keeping those in use");
        return;
    }
    const std::string text = reply->readAll().toStdString();
    std::string problem;
    if (!tracker_ || !RefreshTracker(text, source, &*tracker_, &problem)) {
        log_.Warning("elements from " + source + " refused: " + problem + "; keeping those in use");
        return;
    }
    // The schedule holds its own tracker copy, so it must be given the new elements too.
    if (schedule_) schedule_->Replace(*tracker_);
    log_.Info("elements of " + orbit::DescribeTle(tracker_->Elements()) + " from " + source + ", of " +
              orbit::FormatIso8601(tracker_->Propagator().Epoch()));
}

void CStation::ShowSharingNotice(Level level, const QString& text)
{
    const CStationLog::Priority priority = level == kError     ? CStationLog::kError
                                           : level == kWarning ? CStationLog::kWarning
                                                               : CStationLog::kInfo;
    log_.Write(priority, text.toStdString());
}

void CStation::StartServer()
{
    const CStationOptions& s = settings_.station;
    BlockServer& server = doc_.Server();
    server.SetMaxClients(s.ServerClients());
    // On failure serverRetryTimer_ calls this again after 5 s, until listening succeeds.
    if (server.Listen(QString::fromStdString(s.ServerAddress()), s.ServerPort())) {
        log_.Info("serving blocks on " + s.ServerAddress() + ":" + std::to_string(server.ListeningPort()) + " as " +
                  s.FormatName() + ", at most " + std::to_string(s.ServerClients()) + " client" +
                  (s.ServerClients() == 1 ? "" : "s"));
        return;
    }
    log_.Warning("cannot listen on " + s.ServerAddress() + ":" + std::to_string(s.ServerPort()) + "; trying again in " +
                 std::to_string(kServerRetry.count()) + " s");
    serverRetryTimer_.start(kServerRetry);
}

void CStation::StartReceive()
{
    // Returns while stopping, or on a schedule between passes, so a retry timer firing after LOS
    // opens nothing.
    if (stopping_ || (schedule_ && !inPass_)) return;
    session_ = std::make_unique<CReceiveSession>();
    // The Doppler plan starts from the current time.
    if (tracker_) session_->SetFrequencyPlan(OrbitDopplerPlan(*tracker_, NowUtcMs()));
    // Queued, so TakeEvents runs later on this object's event loop rather than inside the wake
    // callback.
    session_->SetEventWake([this] { QMetaObject::invokeMethod(this, &CStation::TakeEvents, Qt::QueuedConnection); });
    std::string error;
    if (!settings_.receive.Start(*session_, &error)) {
        session_.reset();
        RetryReceive(error);
        return;
    }
    receiving_ = true;
    // A successful start resets the backoff, so the next failure waits 2 s again.
    retryWait_ = 0s;
    log_.Info("receiving from " + settings_.receive.SourceName());
    if (settings_.rig.Given()) {
        session_->StartRigControl(settings_.rig.Control());
        rigTimer_.start(kRigCheck);
    }
}

// A live source comes back sooner or later: the waits grow to a minute, not beyond.
void CStation::RetryReceive(const std::string& why)
{
    receiving_ = false;
    if (stopping_) return;
    // A source that is not live and not kNone ends for good on failure; others are retried.
    if (!settings_.receive.IsLive() && settings_.receive.SourceKind() != CReceiveOptions::Source::kNone) {
        log_.Error(settings_.receive.SourceName() + ": " + why + "; nothing more to receive");
        service_.Status("stopped: " + why);
        return;
    }
    // The waits run 2, 4, 8, 16, 32, then 60 s from then on.
    retryWait_ = retryWait_ == 0s ? std::chrono::seconds(kFirstRetry)
                                  : std::min(retryWait_ * 2, std::chrono::seconds(kLongestRetry));
    log_.Warning(settings_.receive.SourceName() + " lost: " + why + "; trying again in " +
                 std::to_string(retryWait_.count()) + " s");
    service_.Status("waiting for " + settings_.receive.SourceName() + ": " + why);
    retryTimer_.start(retryWait_);
}

void CStation::TakeEvents()
{
    if (!session_ || stopping_) return;
    CReceiveSession::Event event;
    // session_ is checked on every turn because kEnd resets it inside the loop.
    while (session_ && session_->NextWithin(std::chrono::milliseconds(0), &event)) {
        switch (event.kind) {
        case CReceiveSession::Event::kBlock:
            TakeBlock(event.block);
            break;
        case CReceiveSession::Event::kNoAudio:
            log_.Warning("no audio arriving from " + settings_.receive.SourceName());
            service_.Status("no audio arriving from " + settings_.receive.SourceName());
            break;
        case CReceiveSession::Event::kAudioAgain:
            log_.Info("audio arriving again from " + settings_.receive.SourceName());
            service_.Status(lastBlockText_.empty() ? "receiving" : lastBlockText_);
            break;
        case CReceiveSession::Event::kProgress:
            break;
        case CReceiveSession::Event::kEnd: {
            if (stopping_) return;
            const std::string error = session_->EndError();
            rigTimer_.stop();
            session_->StopRigControl();
            session_.reset();
            // Only a recording that ends without error is final; a live source ending, or any
            // error, is retried.
            if (error.empty() && !settings_.receive.IsLive()) {
                receiving_ = false;
                log_.Info("the recording ended: " + std::to_string(goodBlocks_) + " good blocks of " +
                          std::to_string(blocksTaken_) + "; nothing more to receive");
                service_.Status("the recording ended");
                return;
            }
            RetryReceive(error.empty() ? "the input ended" : error);
            return;
        }
        }
    }
}

void CStation::TakeBlock(const CReceiveSession::Block& block)
{
    ++blocksTaken_;
    if (block.good) ++goodBlocks_;
    // Pass counters run even without a schedule; only BeginPass resets them.
    ++(block.good ? passGood_ : passBad_);
    passPeakEbN0Db_ = std::max(passPeakEbN0Db_, block.ebN0Db);
    doc_.TakeBlock(block.bytes.data(), block.good, block.ebN0Db);
    if (sharing_ && block.good) {
        ReceivedFrame frame;
        frame.bytes = block.bytes.data();
        frame.crcGood = true;
        // A recording's start plus the block's offset in it, otherwise the time the receiver
        // stamped.
        frame.receivedUtcMs =
            recordingStartUtcMs_ ? *recordingStartUtcMs_ + std::llround(block.timeS * 1000.0) : block.receivedUtcMs;
        sharing_->Share(frame);
    }
    lastBlockText_ = std::string("block ") + TypeLetter(block.bytes[0]) + " " + (block.good ? "good" : "bad") + ", " +
                     std::to_string(block.frequencyHz) + " Hz, Eb/N0 " + Decibels(block.ebN0Db) + " dB";
    log_.Info(lastBlockText_);
    service_.Status("last " + lastBlockText_);
}

void CStation::CheckRig()
{
    if (!session_ || settings_.rig.Control().serial) return;
    const CCatRigLink::Status status = session_->RigStatus();
    // Only a changed status is logged, and an empty one is not.
    if (status.text == rigText_) return;
    rigText_ = status.text;
    if (!status.text.empty()) log_.Info(status.text);
}

// Alive while the receive's loop turns, or while waiting to try a source again.
void CStation::FeedWatchdog()
{
    // While receiving, systemd is fed only when the loop count moved, so a stalled receive goes
    // unfed; with no session, between passes or retries, it is fed each time.
    if (session_) {
        const unsigned long long turns = session_->LoopTurns();
        if (turns == lastLoopTurns_ && receiving_) return;
        lastLoopTurns_ = turns;
    }
    service_.WatchdogAlive();
}

void CStation::ReopenLogs() { log_.Info("log files are opened afresh for the next record (logrotate)"); }

void CStation::Stop()
{
    // Runs once; the destructor calls it again harmlessly.
    if (stopping_) return;
    stopping_ = true;
    service_.Stopping();
    serverRetryTimer_.stop();
    watchdogTimer_.stop();
    aosTimer_.stop();
    losTimer_.stop();
    tleTimer_.stop();
    // Receiving stops after the timers, and its drained blocks reach the document before the
    // listener closes.
    StopReceive();
    doc_.Server().CloseListener();
    log_.Info("stopped: " + std::to_string(goodBlocks_) + " good blocks of " + std::to_string(blocksTaken_));
}
