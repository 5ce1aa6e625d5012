#pragma once

#include "BlockSink.h"
#include "LogFiles.h"
#include "PageBuilder.h"
#include "TelvarSettings.h"
#include "UserNotices.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QSettings;

// The program's one document: the settings, the intake of every telemetry block
// (CRC check, bad-block marker, logs, network client, pages), the page texts and the
// replay of log files. It has no window; the window owns it and calls it on the
// user-interface thread, and a command-line tool can use it without an event loop.
class CTelvarDoc {
public:
    static constexpr int kBlockBytes = 514;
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
    TelvarSettings settings;

    // Run-time state the view keeps here for the status bar and the plot.
    int receiveState = 0;
    double driftRateHzPerS = 0.0;

    // Start-up: loads the settings (all defaults when any value is missing or bad),
    // corrects the ranges, clears the pages and counts the replay file's blocks.
    void OnNewDocument(QSettings& store);
    // Exit: saves the settings; false when the store could not be written.
    bool OnCloseDocument(QSettings& store);

    // The intake of one 514-byte block with the supplier's CRC verdict. Nonzero when
    // a log file could neither be opened nor created (the caller then switches both
    // logs off). In replay (InputSource 2) the block is judged by its marker alone
    // and neither logged nor served.
    int TakeBlock(const uint8_t* block, bool supplierGood);
    // The text of the page on SelectedTab; empty for the Signal tab.
    std::string GetPageText();
    void ClearPages();
    // The CRC register after all 514 bytes: 0 for an intact block.
    static uint16_t ComputeBlockCrc(const uint8_t* block);
    // The last block taken in, bad-CRC marker applied.
    const uint8_t* WorkingBlock() const { return workingBlock_.data(); }

    // Append bytes 0-511 of the working block to today's .raw or .tlm file.
    int AppendRawLog();
    int AppendTlmLog();
    // Today's log file name without its folder, e.g. T010616@CallNotSet.raw.
    QString LogFileName(const QString& extension) const;

    // Counts the records of RawPath (emptying it when it holds none) and keeps
    // ReplayBlock below the count (at 0 when there are none).
    void CountReplayBlocks();
    int ReplayBlockCount() const { return replayBlockCount_; }
    // Takes in record ReplayBlock of RawPath; 0 when read, 1 otherwise.
    int ReadReplayBlock();

    // Sends the working block to the connected client in the configured net format.
    void SendBlock();

    void SetDateSource(LogFiles::DateSource today) { logFiles_.SetDateSource(std::move(today)); }
    void SetPageBuilder(std::unique_ptr<PageBuilder> builder) { pages_ = std::move(builder); }
    void SetBlockSink(BlockSink* sink) { blockSink_ = sink; }

private:
    int Intake(const uint8_t* block, bool supplierGood, bool replay);
    int AppendLog(const QString& extension);
    void BuildPages(bool good);

    StderrNotices stderrNotices_;
    UserNotices& notices_;
    LogFiles logFiles_;
    std::unique_ptr<PageBuilder> pages_;
    BlockSink* blockSink_ = nullptr;

    std::array<uint8_t, kBlockBytes> workingBlock_{};
    int replayBlockCount_ = 0;

    std::string statusPage_;
    std::string ifMatrixPage_;
    std::string navigationPage_;
    std::string powerPage_;
    std::string temperaturePage_;
    std::string joinedMailboxPage_;
    std::string mailboxPages_[4]; // K, L, M, N
    std::string rawDumpPage_;
};
