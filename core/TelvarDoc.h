#pragma once

#include "BlockServer.h"
#include "BlockSharing.h"
#include "BlockSink.h"
#include "LogFiles.h"
#include "PageBuilder.h"
#include "ReceiveState.h"
#include "StationOrbit.h"
#include "TelvarSettings.h"
#include "UserNotices.h"
#include "moravel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

class QSettings;

// The program's one document: the settings, the intake of every telemetry block
// (CRC check, bad-block marker, logs, history, network client, pages), the page texts
// and the replay of log files. It has no window; the window owns it and calls it on
// the user-interface thread, and a command-line tool or the station can use it without
// a window.
// Its forty public methods are the document's faces for its three users (the window,
// the station and telvar-decode): intake, settings, pages, replay, server and
// history; the work is done by the classes it owns or calls (LogFiles, BlockServer,
// PageBuilder, CBlockSharing, CStationOrbit, the history file's functions).
class CTelvarDoc {
public:
    static constexpr int kBlockBytes = MV_BLOCK_BYTES;
    static constexpr uint8_t kBadCrcMarker = 0x80;

    // AppendRawLog and AppendTlmLog results
    static constexpr int kLogWritten = 0;
    static constexpr int kLogCannotOpen = 1;  // neither opened nor created
    static constexpr int kLogWriteFailed = 2; // reported to the user; file cut back

    // Notices go to `notices` (which must outlive the document), or to stderr.
    explicit CTelvarDoc(UserNotices* notices = nullptr);
    ~CTelvarDoc();
    CTelvarDoc(const CTelvarDoc&) = delete;
    CTelvarDoc& operator=(const CTelvarDoc&) = delete;

    // Every user setting; a new document holds the defaults.
    TelvarSettings& Settings() { return settings_; }
    const TelvarSettings& Settings() const { return settings_; }

    // How the receive stands, as the window learns it from the library.
    void SetReceiveState(ReceiveState state) { receiveState_ = state; }
    ReceiveState State() const { return receiveState_; }

    // The pages, numbered as the window's tabs after the Signal tab (SelectedTab holds
    // a tab: 0 is the Signal tab, 1 the Status page ...).
    enum Page {
        kStatusPage = 1,
        kIfMatrixPage,
        kNavigationPage,
        kPowerPage,
        kTemperaturePage,
        kMailboxPage,
        kRawDataPage
    };
    // Whether a block of `type` (its first byte without the bad-CRC marker) builds
    // `page`; every block builds the Raw Data page.
    static bool BlockBuildsPage(char type, int page);

    // Start-up: loads the settings (all defaults when any value is missing or bad),
    // corrects the ranges, clears the pages, counts the replay file's blocks and
    // starts the block server when it is enabled.
    void OnNewDocument(QSettings& store);
    // Exit: closes the server's listener, then saves the settings; false when the
    // store could not be written. A connected client stays until the document goes.
    bool OnCloseDocument(QSettings& store);

    // The intake of one 514-byte block with the supplier's CRC verdict. Each log file
    // is tried on its own and each failure reported; a failed log never keeps the block
    // from its pages. Nonzero when a log file could neither be opened nor created: both
    // logs are then switched off, with a notice naming the file. In replay (InputSource
    // 2) the block is judged by its marker alone and neither logged nor served.
    // ebN0Db: the detector's measure of the block (NaN where unknown), for the history.
    int TakeBlock(const uint8_t* block, bool supplierGood, double ebN0Db = kUnknownEbN0);
    static constexpr double kUnknownEbN0 = std::numeric_limits<double>::quiet_NaN();
    // The text of the page on SelectedTab, or of `page`; empty for anything else.
    std::string GetPageText() { return GetPageText(settings_.SelectedTab); }
    std::string GetPageText(int page);
    void ClearPages();
    // The CRC register after all 514 bytes: 0 for an intact block.
    static uint16_t ComputeBlockCrc(const uint8_t* block);
    // The last block taken in, bad-CRC marker applied.
    const uint8_t* WorkingBlock() const { return workingBlock_.data(); }

    // Append bytes 0-511 of the working block to today's .raw or .tlm file; every
    // failure, and a partial record cut off the file's end, is reported to the user.
    int AppendRawLog();
    int AppendTlmLog();
    // Today's log file name without its folder, e.g. T010616@CallNotSet.raw.
    QString LogFileName(const QString& extension) const;

    // The telemetry history: while LogHistory is on, every good A block (received with a
    // good CRC and the library's good verdict, or replayed without the bad-CRC marker)
    // adds a row to today's history file, "T%y%m%d@" + call sign + ".csv" in TelemPath,
    // or to the file set here. A failure is reported and never keeps a block from its pages;
    // a file that cannot be made switches the history off.
    void SetHistoryFile(const QString& path) { historyFile_ = path; }
    // A record replayed from a log adds a row only when asked: telvar-decode turns logs
    // into a history that way, while browsing a log in the window adds nothing.
    void SetReplayAddsHistory(bool adds) { replayAddsHistory_ = adds; }
    // The file the next row goes to: where the last one went when a file with other
    // columns made it take a numbered name.
    QString HistoryFilePath() const;
    // Rows that could not be written.
    int HistoryRowsLost() const { return historyRowsLost_; }
    // The time a block is taken in, in seconds since 1970 UTC; the system clock unless a
    // test puts in another.
    using UtcSource = std::function<int64_t()>;
    void SetUtcSource(UtcSource now) { utcNow_ = std::move(now); }

    // Counts the records of RawPath (emptying it when it opens but holds no whole
    // record) and keeps ReplayBlock below the count (at 0 when there are none).
    void CountReplayBlocks();
    int ReplayBlockCount() const { return replayBlockCount_; }
    // Takes in record ReplayBlock of RawPath; 0 when read, 1 otherwise.
    int ReadReplayBlock();

    // The block server. Sockets and timers need a QCoreApplication's event loop;
    // nothing of it runs until the server is started.
    void StartServer();
    // The server setting as the output dialog changes it: switching it on starts the
    // server (a running one is kept); switching it off leaves a running one alone.
    // The client count (ServerClients) is taken either way, for the next client.
    void ApplyServerEnabled(bool enabled);
    // Sends the working block to the connected clients in the configured net format,
    // with the verdict on it.
    void SendBlock(bool good);
    // A frequency report, sent only in the frequency net format.
    void SendFrequency(int frequencyHz);
    // The display tick's report: the centre frequency while searching for sync or
    // reading a block, 0 in every other receive state.
    void ReportReceiveFrequency(int centreHz);
    bool NetworkUsable() const { return server_->NetworkUsable(); }
    bool IsClientConnected() const { return server_->HasClient(); }
    int NetStatus() const { return server_->NetStatus(); }
    void SetNetStatus(int status) { server_->SetNetStatus(status); }
    QString ClientAddress() const { return server_->ClientAddress(); }
    BlockServer& Server() { return *server_; }

    // Sharing good blocks with a telemetry warehouse: started with the document when
    // the settings ask for it, and by ApplySharing after they changed. Only blocks
    // received live (sound card, UDP audio) are shared, at the time they were taken
    // in: a recording's blocks were received at another time than now.
    QString ApplySharing() { return sharing_->Apply(settings_); }
    CBlockSharing& Sharing() { return *sharing_; }
    // The satellite's orbit as the settings name it: read with the document, and by
    // ApplyOrbit after the settings changed (the message says why there is none).
    // While it is known, the shared reports carry the look angles and the Doppler.
    QString ApplyOrbit();
    CStationOrbit& Orbit() { return orbit_; }
    // The reception time of a shared block, in ms since 1970 UTC; the system clock
    // unless a test puts in another.
    using UtcMsSource = std::function<int64_t()>;
    void SetUtcMsSource(UtcMsSource now) { utcMsNow_ = std::move(now); }

    void SetDateSource(LogFiles::DateSource today) { logFiles_.SetDateSource(std::move(today)); }
    void SetPageBuilder(std::unique_ptr<PageBuilder> builder) { pages_ = std::move(builder); }
    // Blocks go to the block server unless a test puts another sink in.
    void SetBlockSink(BlockSink* sink) { blockSink_ = sink ? sink : server_.get(); }

private:
    void KeepUsableCallsign();
    int Intake(const uint8_t* block, bool supplierGood, bool replay, double ebN0Db);
    int WriteLogs(bool tlmToo);
    int AppendLog(const QString& extension);
    void BuildPages(bool good);
    QString HistoryBasePath() const;
    void AppendHistory(double ebN0Db);

    TelvarSettings settings_;
    ReceiveState receiveState_ = ReceiveState::kStopped;
    StderrNotices stderrNotices_;
    UserNotices& notices_;
    LogFiles logFiles_;
    std::unique_ptr<PageBuilder> pages_;
    std::unique_ptr<BlockServer> server_;
    std::unique_ptr<CBlockSharing> sharing_;
    CStationOrbit orbit_;
    BlockSink* blockSink_;

    std::array<uint8_t, kBlockBytes> workingBlock_{};
    int replayBlockCount_ = 0;

    QString historyFile_;    // set: every row goes there, whatever the date
    QString historyBase_;    // the file the last row was meant for ...
    QString historyWritten_; // ... and the one it went to
    int historyRowsLost_ = 0;
    bool replayAddsHistory_ = false;
    UtcSource utcNow_;
    UtcMsSource utcMsNow_;

    std::string statusPage_;
    std::string ifMatrixPage_;
    std::string navigationPage_;
    std::string powerPage_;
    std::string temperaturePage_;
    std::string joinedMailboxPage_;
    std::string mailboxPages_[4]; // K, L, M, N
    std::string rawDumpPage_;
};
