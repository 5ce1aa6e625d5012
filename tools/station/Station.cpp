#include "Station.h"

#include "BlockServer.h"
#include "SampleBlocks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstRetry = 2s;
constexpr auto kLongestRetry = 60s;
constexpr auto kServerRetry = 5s;
constexpr auto kRigCheck = 1s;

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
    d.LogRaw = d.LogTlm = !s.LogDir().empty();
    d.TelemPath = QString::fromStdString(s.LogDir()) + '/';
    d.Callsign = QString::fromStdString(s.Callsign());
    d.LogHistory = s.History();
    d.ServerDataFormat = static_cast<int>(s.Format());
    d.RequireGoodCrc = true;

    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &CStation::StartReceive);
    serverRetryTimer_.setSingleShot(true);
    connect(&serverRetryTimer_, &QTimer::timeout, this, &CStation::StartServer);
    connect(&rigTimer_, &QTimer::timeout, this, &CStation::CheckRig);
    connect(&watchdogTimer_, &QTimer::timeout, this, &CStation::FeedWatchdog);
}

CStation::~CStation() { Stop(); }

void CStation::Start()
{
    log_.Info("starting: " + settings_.receive.SourceName() + ", " +
              (settings_.receive.Detector() == MV_DETECTOR_COHERENT ? "coherent" : "standard") + " detector" +
              (settings_.station.LogDir().empty()
                   ? std::string(", no logs")
                   : ", logs in " + settings_.station.LogDir() + " as " + settings_.station.Callsign()));
    if (settings_.station.ServerGiven()) StartServer();
    StartReceive();
    const auto watchdog = service_.WatchdogInterval();
    if (watchdog.count() > 0) {
        watchdogTimer_.start(static_cast<int>(std::max<long long>(100, watchdog.count() / 3000)));
    }
    service_.Ready(receiving_ ? "receiving from " + settings_.receive.SourceName()
                              : "waiting for " + settings_.receive.SourceName());
}

void CStation::StartServer()
{
    const CStationOptions& s = settings_.station;
    BlockServer& server = doc_.Server();
    server.SetMaxClients(s.ServerClients());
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
    if (stopping_) return;
    session_ = std::make_unique<CReceiveSession>();
    session_->SetEventWake([this] { QMetaObject::invokeMethod(this, &CStation::TakeEvents, Qt::QueuedConnection); });
    std::string error;
    if (!settings_.receive.Start(*session_, &error)) {
        session_.reset();
        RetryReceive(error);
        return;
    }
    receiving_ = true;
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
    if (!settings_.receive.IsLive() && settings_.receive.SourceKind() != CReceiveOptions::Source::kNone) {
        log_.Error(settings_.receive.SourceName() + ": " + why + "; nothing more to receive");
        service_.Status("stopped: " + why);
        return;
    }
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
    doc_.TakeBlock(block.bytes.data(), block.good, block.ebN0Db);
    lastBlockText_ = std::string("block ") + TypeLetter(block.bytes[0]) + " " + (block.good ? "good" : "bad") + ", " +
                     std::to_string(block.frequencyHz) + " Hz, Eb/N0 " + Decibels(block.ebN0Db) + " dB";
    log_.Info(lastBlockText_);
    service_.Status("last " + lastBlockText_);
}

void CStation::CheckRig()
{
    if (!session_ || settings_.rig.Control().serial) return;
    const CCatRigLink::Status status = session_->RigStatus();
    if (status.text == rigText_) return;
    rigText_ = status.text;
    if (!status.text.empty()) log_.Info(status.text);
}

// Alive while the receive's loop turns, or while waiting to try a source again.
void CStation::FeedWatchdog()
{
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
    if (stopping_) return;
    stopping_ = true;
    service_.Stopping();
    retryTimer_.stop();
    serverRetryTimer_.stop();
    rigTimer_.stop();
    watchdogTimer_.stop();
    if (session_) {
        session_->Stop();
        session_->StopRigControl();
        // the blocks the worker completed before it ended still reach the logs
        CReceiveSession::Event event;
        while (session_->NextWithin(std::chrono::milliseconds(0), &event)) {
            if (event.kind == CReceiveSession::Event::kBlock) TakeBlock(event.block);
        }
        session_.reset();
    }
    doc_.Server().CloseListener();
    log_.Info("stopped: " + std::to_string(goodBlocks_) + " good blocks of " + std::to_string(blocksTaken_));
}
