// The outbox: what is stored stays, in order, once; damage is moved or set aside.
#include "Outbox.h"
#include "QtPrinters.h"
#include "SharingTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace sharingtest;
using testsupport::TempDir;

namespace {

constexpr int64_t kMs = 1797330093560;

class OutboxTest : public ::testing::Test {
protected:
    QString Path() const { return QString::fromStdString(dir_.File("outbox.sqlite")); }

    std::unique_ptr<COutbox> OpenOutbox(int maxReports = 1000)
    {
        auto outbox = std::make_unique<COutbox>(maxReports);
        outbox->SetNoticeHandler([this](const QString& text) { notices_ << text; });
        QString error;
        EXPECT_TRUE(outbox->Open(Path(), &error)) << qPrintable(error);
        return outbox;
    }

    void Store(COutbox& outbox, const SidsReport& report)
    {
        QString error;
        ASSERT_EQ(outbox.Store(report, &error), COutbox::Stored::kStored) << qPrintable(error);
    }

    // Runs SQL on the closed outbox's file as another program might.
    void Sql(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << sql;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The reports the outbox gives, sending each.
    std::vector<SidsReport> Drain(COutbox& outbox)
    {
        std::vector<SidsReport> reports;
        COutbox::Entry entry;
        while (outbox.Oldest(&entry)) {
            EXPECT_EQ(entry.report.Problem(), QString());
            reports.push_back(entry.report);
            if (!outbox.MarkSent(entry.id)) break;
        }
        return reports;
    }

    QStringList AsideFiles() const
    {
        return QDir(QString::fromStdString(dir_.Path())).entryList({"outbox.sqlite.damaged-*"}, QDir::Files);
    }

    TempDir dir_;
    QStringList notices_;
};

TEST_F(OutboxTest, StoredReportsComeBackInReceptionOrderAfterReopening)
{
    std::vector<SidsReport> stored;
    {
        auto outbox = OpenOutbox();
        for (int i = 0; i < 5; ++i) {
            SidsReport report = MakeReport(i, kMs + 10000 * i);
            if (i % 2 == 1) {
                report.downlinkHz = 145825000 + i;
                report.azimuthDeg = 10.25 * i;
                report.elevationDeg = -1.5 + i;
            }
            Store(*outbox, report);
            stored.push_back(report);
        }
        EXPECT_EQ(outbox->GetCounts().waiting, 5);
    }
    auto outbox = OpenOutbox();
    EXPECT_EQ(outbox->GetCounts().waiting, 5);
    const std::vector<SidsReport> back = Drain(*outbox);
    ASSERT_EQ(back.size(), stored.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].FormBody(), stored[i].FormBody()) << i;
    EXPECT_EQ(outbox->GetCounts().waiting, 0);
}

TEST_F(OutboxTest, HoldsAReportOnceAndNeverTakesBackOneSent)
{
    const SidsReport report = MakeReport(1, kMs);
    QString error;
    {
        auto outbox = OpenOutbox();
        Store(*outbox, report);
        EXPECT_EQ(outbox->Store(report, &error), COutbox::Stored::kHeld);
        EXPECT_EQ(outbox->GetCounts().waiting, 1);
        EXPECT_EQ(Drain(*outbox).size(), 1u);
        EXPECT_EQ(outbox->Store(report, &error), COutbox::Stored::kAlreadySent);
    }
    auto outbox = OpenOutbox();
    EXPECT_EQ(outbox->Store(report, &error), COutbox::Stored::kAlreadySent);
    Store(*outbox, MakeReport(1, kMs + 1)); // the same frame received again later is news
    EXPECT_EQ(outbox->GetCounts().waiting, 1);
}

TEST_F(OutboxTest, AFullOutboxSetsAsideTheOldestAndKeepsAsManySetAside)
{
    auto outbox = OpenOutbox(3);
    for (int i = 0; i < 5; ++i) Store(*outbox, MakeReport(i, kMs + i));
    EXPECT_EQ(outbox->GetCounts().waiting, 3);
    EXPECT_EQ(outbox->GetCounts().setAside, 2);
    EXPECT_EQ(notices_.filter("is full").size(), 2) << qPrintable(notices_.join('\n'));
    EXPECT_TRUE(notices_[0].contains(IsoTimestamp(kMs))) << qPrintable(notices_[0]);

    COutbox::Entry entry;
    ASSERT_TRUE(outbox->Oldest(&entry));
    EXPECT_EQ(entry.report.receivedUtcMs, kMs + 2);
    for (int i = 5; i < 7; ++i) Store(*outbox, MakeReport(i, kMs + i));
    EXPECT_EQ(outbox->GetCounts().waiting, 3);
    EXPECT_EQ(outbox->GetCounts().setAside, 3);
    EXPECT_EQ(notices_.filter("deleted").size(), 1) << qPrintable(notices_.join('\n'));
    ASSERT_TRUE(outbox->Oldest(&entry));
    EXPECT_EQ(entry.report.receivedUtcMs, kMs + 4);
}

TEST_F(OutboxTest, SetAsideReportsAreKeptWithTheirReason)
{
    {
        auto outbox = OpenOutbox();
        Store(*outbox, MakeReport(1, kMs));
        Store(*outbox, MakeReport(2, kMs + 1));
        COutbox::Entry entry;
        ASSERT_TRUE(outbox->Oldest(&entry));
        ASSERT_TRUE(outbox->SetAside(entry.id, "400 Bad Request: no such satellite"));
        EXPECT_EQ(outbox->GetCounts().waiting, 1);
        EXPECT_EQ(outbox->GetCounts().setAside, 1);
    }
    auto outbox = OpenOutbox();
    EXPECT_EQ(outbox->GetCounts().setAside, 1);
    const auto sent = Drain(*outbox);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receivedUtcMs, kMs + 1);
    outbox.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "SELECT note FROM reports WHERE aside = 1", -1, &row, nullptr);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)), "400 Bad Request: no such satellite");
    sqlite3_finalize(row);
    sqlite3_close(db);
}

TEST_F(OutboxTest, ASecondOpenIsRefusedWhileTheFirstHasIt)
{
    auto first = OpenOutbox();
    Store(*first, MakeReport(1, kMs));
    COutbox second(1000);
    QString error;
    EXPECT_FALSE(second.Open(Path(), &error));
    EXPECT_TRUE(error.contains("in use by another program")) << qPrintable(error);
    EXPECT_TRUE(AsideFiles().isEmpty());
    first.reset();
    EXPECT_TRUE(second.Open(Path(), &error)) << qPrintable(error);
    EXPECT_EQ(second.GetCounts().waiting, 1);
}

TEST_F(OutboxTest, AnOutboxOfANewerVersionIsLeftAlone)
{
    OpenOutbox().reset();
    Sql("PRAGMA user_version = 2");
    COutbox outbox(1000);
    QString error;
    EXPECT_FALSE(outbox.Open(Path(), &error));
    EXPECT_TRUE(error.contains("newer version")) << qPrintable(error);
    EXPECT_TRUE(AsideFiles().isEmpty());
}

TEST_F(OutboxTest, DamagedRecordsAreSetAsideAndTheRestGoes)
{
    {
        auto outbox = OpenOutbox();
        for (int i = 1; i <= 7; ++i) Store(*outbox, MakeReport(i, kMs + i));
    }
    Sql("UPDATE reports SET frame = substr(frame, 1, 100) || x'FF' || substr(frame, 102) WHERE id = 2;"
        "UPDATE reports SET source = x'00' WHERE id = 3;"
        "UPDATE reports SET frame = x'0102' WHERE id = 4;"
        "UPDATE reports SET latitude = 'north' WHERE id = 5;"
        "UPDATE reports SET received_ms = -5 WHERE id = 6;");
    auto outbox = OpenOutbox();
    const auto sent = Drain(*outbox);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].receivedUtcMs, kMs + 1);
    EXPECT_EQ(sent[1].receivedUtcMs, kMs + 7);
    EXPECT_EQ(outbox->GetCounts().setAside, 5);
    EXPECT_EQ(notices_.filter("damaged").size(), 5) << qPrintable(notices_.join('\n'));
}

// Overwrites the cells of the middle one of the pages that hold reports (b-tree table
// leaves, type 13, beyond the first pages that hold the tables' roots).
void OverwriteAReportPage(std::vector<uint8_t>& bytes)
{
    constexpr size_t kPage = 4096;
    std::vector<size_t> leaves;
    for (size_t page = 8; (page + 1) * kPage <= bytes.size(); ++page) {
        if (bytes[page * kPage] == 13) leaves.push_back(page);
    }
    ASSERT_GE(leaves.size(), 3u);
    const size_t page = leaves[leaves.size() / 2];
    std::fill(bytes.begin() + page * kPage + 8, bytes.begin() + (page + 1) * kPage, 0x5A);
}

TEST_F(OutboxTest, ADamagedFileIsMovedAsideWithWhatCanStillBeRead)
{
    const int kReports = 60;
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        size_t leastRecovered;
    };
    const Damage damages[] = {
        {"not a database", [](std::vector<uint8_t>& b) { b.assign(5000, 'x'); }, 0},
        {"header overwritten", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.begin() + 100, 0xA5); }, 0},
        // a page holds six or seven reports; those sent before the damage is found go too
        {"a page of reports overwritten", OverwriteAReportPage, kReports / 2},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, 1},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QDir(QString::fromStdString(dir_.Path())).removeRecursively();
        QDir().mkpath(QString::fromStdString(dir_.Path()));
        notices_.clear();
        {
            auto outbox = OpenOutbox();
            for (int i = 0; i < kReports; ++i) Store(*outbox, MakeReport(i, kMs + i));
        }
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(Path().toStdString());
        ASSERT_GT(bytes.size(), 8u * 4096);
        damage.apply(bytes);
        testsupport::WriteFileBytes(Path().toStdString(), bytes);

        auto outbox = OpenOutbox();
        ASSERT_TRUE(outbox->IsOpen());
        const auto sent = Drain(*outbox);
        ASSERT_EQ(AsideFiles().size(), 1) << qPrintable(notices_.join('\n'));
        ASSERT_EQ(notices_.filter("was damaged").size(), 1) << qPrintable(notices_.join('\n'));
        EXPECT_TRUE(notices_.filter("was damaged")[0].contains(AsideFiles()[0]));
        EXPECT_LT(sent.size(), static_cast<size_t>(kReports));
        EXPECT_GE(sent.size(), damage.leastRecovered) << qPrintable(notices_.join(QLatin1Char('\n')));
        for (size_t i = 1; i < sent.size(); ++i) EXPECT_GT(sent[i].receivedUtcMs, sent[i - 1].receivedUtcMs);
        // and the new outbox works
        Store(*outbox, MakeReport(1000, kMs + 1000));
        EXPECT_EQ(Drain(*outbox).size(), 1u);
    }
}

} // namespace
