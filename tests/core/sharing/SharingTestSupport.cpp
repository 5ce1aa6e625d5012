#include "SharingTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace sharingtest {

Frame MakeFrame(int seed, bool crcOk)
{
    Frame frame{};
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed);
    for (int i = 0; i < MV_BLOCK_DATA_BYTES; ++i) {
        state = state * 1664525u + 1013904223u;
        frame[i] = static_cast<uint8_t>(state >> 24);
    }
    const unsigned crc = mvBlockCrc(frame.data(), MV_BLOCK_DATA_BYTES);
    frame[512] = static_cast<uint8_t>(crc >> 8);
    frame[513] = static_cast<uint8_t>(crc & 0xFF);
    if (!crcOk) frame[100] ^= 0x10;
    return frame;
}

SidsReport MakeReport(int seed, int64_t receivedUtcMs)
{
    SidsReport report;
    report.noradId = 20442;
    report.source = QStringLiteral("DL0TEST");
    report.receivedUtcMs = receivedUtcMs;
    report.frame = MakeFrame(seed);
    report.longitudeDeg = -8.95564;
    report.latitudeDeg = 49.73145;
    return report;
}

SharingSettings TestSettings(const QStringList& urls, const QString& spoolDir)
{
    SharingSettings settings;
    settings.urls = urls;
    settings.noradId = 20442;
    settings.callsign = QStringLiteral("DL0TEST");
    settings.latitudeDeg = 49.73145;
    settings.longitudeDeg = -8.95564;
    settings.spoolDir = spoolDir;
    return settings;
}

void RecordingSharingNotices::ShowSharingNotice(Level level, const QString& text)
{
    lines << text;
    levels.push_back(level);
}

QStringList RecordingSharingNotices::With(const QString& part) const { return lines.filter(part); }

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    QDeadlineTimer deadline(patience.count());
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace sharingtest
