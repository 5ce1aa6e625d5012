#pragma once

#include "ReceiveSession.h"
#include "Sharing.h"
#include "SharingOptions.h"

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// telvar-decode's sharing of its good blocks: the Qt event loop the sending needs
// (run between blocks), each block's reception time, and the wait for the outboxes to
// empty at the end.
class CDecodeSharing : public SharingNotices {
public:
    explicit CDecodeSharing(const char* program) : program_(program) {}
    ~CDecodeSharing() override;

    // Starts sharing; false with a message when it cannot (an outbox in use ...).
    bool Start(int& argc, char** argv, const SharingSettings& settings, std::string* error);
    bool Started() const { return sharing_ != nullptr; }
    // Where the blocks' reception times come from: the recording's start (given, or
    // else a recording's modification time less its length, said on stderr) plus their
    // time in it; for live audio (no start, no path) the clock as each is taken.
    void UseRecordingTimes(std::optional<int64_t> startUtcMs, const std::string& recordingPath, int channel);
    void Share(const CReceiveSession::Block& block);
    // Lets the sending go on between blocks.
    void Poll();
    // Waits up to waitS for every outbox to empty, or until stop says so, then says on
    // stderr what was sent and what waits for the next run.
    void Finish(double waitS, const std::function<bool()>& stop);

    void ShowSharingNotice(Level level, const QString& text) override;

private:
    const char* program_;
    std::unique_ptr<QCoreApplication> application_;
    std::unique_ptr<CSharing> sharing_;
    std::optional<int64_t> recordingStartUtcMs_;
    int argc_ = 0;
};
