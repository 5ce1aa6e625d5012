// Sharing: a report stored in the outbox (one transaction with its sync to disk), a
// report through the outbox (stored, read back, sent and let go), and reports through
// the whole of sharing to an HTTP server on this machine; and the outbox's size on
// disk per 10,000 reports.
#include "Outbox.h"
#include "Sharing.h"
#include "SidsTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A fixed base time in milliseconds; each report is 10240 ms after the one before it.
constexpr int64_t kMs = 1797330093560;

SidsReport Report(int64_t index)
{
    SidsReport report;
    report.noradId = 20442;
    report.source = QStringLiteral("DL0ABC");
    report.receivedUtcMs = kMs + index * 10240;
    // Each byte depends on both its position and the report's index, wrapping modulo 256: i = 9 at
    // index 0 gives 279, stored as 23.
    for (int i = 0; i < MV_BLOCK_DATA_BYTES; ++i) report.frame[i] = static_cast<uint8_t>(i * 31 + index);
    const unsigned crc = mvBlockCrc(report.frame.data(), MV_BLOCK_DATA_BYTES);
    // The CRC is stored high byte first: 0xABCD gives 0xAB at 512 and 0xCD at 513.
    report.frame[512] = static_cast<uint8_t>(crc >> 8);
    report.frame[513] = static_cast<uint8_t>(crc);
    report.longitudeDeg = -8.95564;
    report.latitudeDeg = 49.73145;
    report.downlinkHz = 145825000 + index;
    report.azimuthDeg = 123.4;
    report.elevationDeg = 12.5;
    return report;
}

void OutboxStore(benchmark::State& state)
{
    QTemporaryDir dir;
    COutbox outbox(SharingSettings::kDefaultMaxReports);
    QString error;
    // Each Store is one transaction with its sync to disk, so real time is measured here, not CPU
    // time.
    if (!outbox.Open(dir.filePath("outbox.sqlite"), &error)) state.SkipWithError(qPrintable(error));
    int64_t index = 0;
    for (auto _ : state) {
        if (outbox.Store(Report(index++), &error) != COutbox::Stored::kStored) state.SkipWithError(qPrintable(error));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OutboxStore)->Unit(benchmark::kMillisecond)->UseRealTime();

void OutboxThrough(benchmark::State& state)
{
    QTemporaryDir dir;
    COutbox outbox(SharingSettings::kDefaultMaxReports);
    QString error;
    if (!outbox.Open(dir.filePath("outbox.sqlite"), &error)) state.SkipWithError(qPrintable(error));
    int64_t index = 0;
    for (auto _ : state) {
        outbox.Store(Report(index++), &error);
        COutbox::Entry entry;
        // The outbox is drained every iteration, so the oldest entry is the report stored just
        // above; if that store failed, Oldest finds nothing and the run is marked failed.
        if (!outbox.Oldest(&entry) || !outbox.MarkSent(entry.id)) state.SkipWithError("a report did not go through");
        // Building the request body is part of each report's cost.
        benchmark::DoNotOptimize(entry.report.FormBody());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OutboxThrough)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reports through sharing to a server that takes each at once, batches of 100.
void SharingToLocalServer(benchmark::State& state)
{
    QTemporaryDir dir;
    SidsTestServer server;
    server.Listen();
    SharingSettings settings;
    settings.urls = {server.Url()};
    settings.noradId = 20442;
    settings.callsign = QStringLiteral("DL0ABC");
    settings.latitudeDeg = 49.73145;
    settings.longitudeDeg = -8.95564;
    settings.spoolDir = dir.path();
    QString error;
    // Start returns null and fills error when sharing cannot begin.
    auto sharing = CSharing::Start(settings, nullptr, &error);
    if (!sharing) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    constexpr int kBatch = 100;
    int64_t index = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const SidsReport report = Report(index++);
            ReceivedFrame frame;
            frame.bytes = report.frame.data();
            frame.crcGood = true;
            frame.receivedUtcMs = report.receivedUtcMs;
            sharing->Share(frame);
        }
        while (!sharing->AllSent()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Each iteration carries a batch of 100, so items processed counts reports, not iterations.
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(SharingToLocalServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outbox's file after 10,000 reports (with a receive frequency and look angles)
// have been stored, and after they have been sent (their keys are kept).
void OutboxSizePer10000(benchmark::State& state)
{
    constexpr int kReports = 10000;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath("outbox.sqlite");
        QString error;
        {
            COutbox outbox(SharingSettings::kDefaultMaxReports);
            outbox.Open(path, &error);
            for (int i = 0; i < kReports; ++i) outbox.Store(Report(i), &error);
        }
        state.counters["stored_bytes"] = static_cast<double>(QFileInfo(path).size());
        {
            COutbox outbox(SharingSettings::kDefaultMaxReports);
            outbox.Open(path, &error);
            COutbox::Entry entry;
            while (outbox.Oldest(&entry)) outbox.MarkSent(entry.id);
        }
        state.counters["sent_bytes"] = static_cast<double>(QFileInfo(path).size());
    }
}
BENCHMARK(OutboxSizePer10000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark runs, since sharing is driven by
    // processing Qt events.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library did not take are reported, and the run stops with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
