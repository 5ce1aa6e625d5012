#pragma once

#include "SharingNotices.h"
#include "SharingSettings.h"
#include "SidsReport.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace sharingtest {

using Frame = std::array<uint8_t, MV_BLOCK_BYTES>;

// 512 bytes that depend on `seed`, then their CRC: right unless crcOk is false.
Frame MakeFrame(int seed, bool crcOk = true);

// A report of a station at 49.73145 N, 8.95564 W with the frame of `seed`.
SidsReport MakeReport(int seed, int64_t receivedUtcMs);

// Settings that can start: NORAD ID 20442, call sign DL0TEST, the spool folder given.
SharingSettings TestSettings(const QStringList& urls, const QString& spoolDir);

// Every notice, in order, with its level.
class RecordingSharingNotices : public SharingNotices {
public:
    void ShowSharingNotice(Level level, const QString& text) override;
    void SharingChanged() override { ++changes; }
    // The notices that hold `part`.
    QStringList With(const QString& part) const;
    QString All() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;
    std::vector<Level> levels;
    int changes = 0;
};

// Runs the event loop until done holds; false when it still does not after patience,
// which only guards against a hang.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(90));

} // namespace sharingtest
