// A sharing outbox file of any content, opened as sharing opens it at start. It opens
// (a damaged file moved aside with a notice and a new outbox made), unless it is an
// outbox of a newer version, which is left alone; every report it gives is sound and
// goes out with exactly the SIDS fields; sending or setting aside each in turn empties
// it, each report once; and a report stored afterwards comes back the same after a
// reopening.
#include "FuzzSupport.h"
#include "Outbox.h"
#include "SidsReport.h"

#include <QDir>
#include <QStringList>
#include <QUrlQuery>

#include <cstring>
#include <string>

using fuzzsupport::ScratchPath;

namespace {

constexpr size_t kMaxInputBytes = 65536;
constexpr int kMaxReports = 50;

SidsReport NewReport()
{
    SidsReport report;
    report.noradId = 20442;
    report.source = QStringLiteral("DL0FUZZ");
    report.receivedUtcMs = 1797330093560;
    for (int i = 0; i < MV_BLOCK_DATA_BYTES; ++i) report.frame[i] = static_cast<uint8_t>(i * 7);
    const unsigned crc = mvBlockCrc(report.frame.data(), MV_BLOCK_DATA_BYTES);
    report.frame[512] = static_cast<uint8_t>(crc >> 8);
    report.frame[513] = static_cast<uint8_t>(crc);
    report.longitudeDeg = -8.95564;
    report.latitudeDeg = 49.73145;
    report.downlinkHz = 145825000;
    return report;
}

void CheckFields(const SidsReport& report)
{
    const QUrlQuery body(QString::fromLatin1(report.FormBody()));
    QStringList names;
    for (const auto& item : body.queryItems()) names << item.first;
    const QStringList required{"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude"};
    FUZZ_CHECK(names.mid(0, required.size()) == required, "fields %s", qPrintable(names.join(',')));
    for (const QString& name : names.mid(required.size())) {
        FUZZ_CHECK(name == "fDown" || name == "azimuth" || name == "elevation", "field %s", qPrintable(name));
    }
    const QString frame = body.queryItemValue("frame");
    FUZZ_CHECK(frame.size() == 2 * MV_BLOCK_BYTES && frame == frame.toUpper(), "frame of %d digits",
               static_cast<int>(frame.size()));
    FUZZ_CHECK(body.queryItemValue("timestamp", QUrl::FullyDecoded) == IsoTimestamp(report.receivedUtcMs) &&
                   IsoTimestamp(report.receivedUtcMs).size() == 24,
               "timestamp %s", qPrintable(body.queryItemValue("timestamp")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    static int run = 0;
    ++run;
    const QString folder = QString::fromStdString(ScratchPath("outbox-" + std::to_string(run)));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/outbox.sqlite");
    fuzzsupport::WriteFile(path.toStdString(), data, size);

    QStringList notices;
    COutbox::Stored stored = COutbox::Stored::kFailed;
    {
        COutbox outbox(kMaxReports);
        outbox.SetNoticeHandler([&notices](const QString& text) { notices << text; });
        QString error;
        if (!outbox.Open(path, &error)) {
            FUZZ_CHECK(error.contains("newer version"), "refused: %s", qPrintable(error));
            FUZZ_CHECK(QDir(folder).entryList(QDir::Files).filter("damaged").isEmpty(), "a newer outbox moved aside");
            QDir(folder).removeRecursively();
            return 0;
        }
        const bool movedAside = !QDir(folder).entryList({"outbox.sqlite.damaged-*"}, QDir::Files).isEmpty();
        FUZZ_CHECK(movedAside == !notices.filter("was damaged").isEmpty(), "moved aside %d, notices: %s", movedAside,
                   qPrintable(notices.join('\n')));

        // Damage found on the way moves the file aside: what could be read of it comes
        // back, renumbered, from a new one, which must not fail again.
        COutbox::Entry entry;
        int64_t previousId = -1;
        int given = 0;
        int failures = 0;
        while (outbox.Oldest(&entry)) {
            FUZZ_CHECK(entry.report.Problem().isEmpty(), "a report with %s", qPrintable(entry.report.Problem()));
            FUZZ_CHECK(entry.id != previousId, "report %lld given twice", static_cast<long long>(entry.id));
            CheckFields(entry.report);
            previousId = entry.id;
            const bool done =
                ++given % 2 == 0 ? outbox.SetAside(entry.id, QStringLiteral("fuzz")) : outbox.MarkSent(entry.id);
            if (!done) {
                FUZZ_CHECK(++failures == 1 && outbox.IsOpen(), "report %lld neither sent nor set aside; notices:\n%s",
                           static_cast<long long>(entry.id), qPrintable(notices.join('\n')));
                previousId = -1;
            }
        }
        FUZZ_CHECK(outbox.GetCounts().waiting == 0, "%lld still waiting after %d given",
                   static_cast<long long>(outbox.GetCounts().waiting), given);

        QString storeError;
        stored = outbox.Store(NewReport(), &storeError);
        FUZZ_CHECK(stored != COutbox::Stored::kFailed, "store: %s", qPrintable(storeError));
    }
    COutbox again(kMaxReports);
    again.SetNoticeHandler([&notices](const QString& text) { notices << text; });
    QString error;
    FUZZ_CHECK(again.Open(path, &error), "reopening: %s", qPrintable(error));
    // The new report comes back once, unless the file held the same report (sent or set
    // aside) already; storing it may have found damage the first reading did not, and
    // what could be saved from the damaged file comes back with it.
    COutbox::Entry entry;
    int newOnes = 0;
    int given = 0;
    while (again.Oldest(&entry)) {
        FUZZ_CHECK(entry.report.Problem().isEmpty(), "a report with %s", qPrintable(entry.report.Problem()));
        FUZZ_CHECK(++given <= kMaxReports + 1, "more reports than the outbox holds");
        if (entry.report.FormBody() == NewReport().FormBody()) ++newOnes;
        if (!again.MarkSent(entry.id)) break;
    }
    FUZZ_CHECK(newOnes == (stored == COutbox::Stored::kStored ? 1 : 0),
               "the new report came back %d times; notices:\n%s", newOnes, qPrintable(notices.join('\n')));
    again.Close();
    QDir(folder).removeRecursively();
    return 0;
}
