#pragma once

#include "SidsReport.h"

#include <QString>

#include <cstdint>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One warehouse's durable queue of reports: an SQLite file (write-ahead log, a sync
// on every commit) into which each report is stored in one transaction before it is
// sent, and from which it leaves only when the server has accepted it. A kill or a
// power cut at any moment leaves every committed report in place and the file whole.
// Reports wait in reception order; a report the server refuses is set aside (kept
// and counted, never sent again). The file stays locked while open, so a second
// program cannot send the same reports.
class COutbox {
public:
    struct Counts {
        int64_t waiting = 0;
        int64_t setAside = 0;
    };
    struct Entry {
        int64_t id = 0;
        SidsReport report;
    };
    enum class Stored {
        kStored,
        kHeld,        // the same report waits or is set aside already
        kAlreadySent, // the server has accepted the same report before
        kFailed
    };
    // Reasons a report is set aside, as stored with it
    static const char* const kOutboxFull;

    // At most maxReports wait (beyond, the oldest is set aside) and at most as many are
    // kept set aside (beyond, the oldest of those is deleted).
    explicit COutbox(int maxReports);
    ~COutbox();
    COutbox(const COutbox&) = delete;
    COutbox& operator=(const COutbox&) = delete;

    // Where notices go (a damaged file moved aside, a report set aside or dropped).
    void SetNoticeHandler(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

    // Opens the outbox at `path` or makes it (and its folder). A file that is no
    // outbox, or whose pages are damaged, is renamed to PATH.damaged-TIME after the
    // reports that can still be read are copied into a new outbox, with a notice.
    // False with a message when the file cannot be used at all: another program has
    // it open, or the folder cannot be written.
    bool Open(const QString& path, QString* error);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const QString& Path() const { return path_; }

    // One transaction: the report is on disk when this returns kStored.
    Stored Store(const SidsReport& report, QString* error);
    // The oldest waiting report; false when none waits. A stored report that cannot be
    // read back as a sound report is set aside on the way, with a notice.
    bool Oldest(Entry* entry);
    // The server has accepted report `id`: it leaves the outbox and its key is
    // remembered, so the same report is never stored (and sent) again.
    bool MarkSent(int64_t id);
    // Sets report `id` aside with the reason (such as the server's answer).
    bool SetAside(int64_t id, const QString& reason);

    Counts GetCounts() const { return counts_; }

private:
    bool OpenFile(QString* error, bool* damaged, QString* damage);
    bool Prepare(QString* damage);
    void FinalizeStatements();
    bool CountReports(QString* damage);
    bool Recover(const QString& reason, QString* error);
    int Salvage(const QString& damagedPath);
    bool Exec(const char* sql);
    void Notice(const QString& text) const;
    // Notes damage that the file's own checks report; true when rc is such a code.
    bool NoteDamage(int rc);
    void RecoverIfDamaged();
    bool ReadRow(sqlite3_stmt* row, Entry* entry, QString* problem) const;
    bool Insert(const SidsReport& report, bool aside, const QString& note, bool* inserted);
    Stored StoreOnce(const SidsReport& report, QString* error);
    void RollBack(const Counts& before);
    bool TrimToBound();
    void ReleaseFreePages();

    int maxReports_;
    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* wasSent_ = nullptr;
    sqlite3_stmt* oldest_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* rememberSent_ = nullptr;
    sqlite3_stmt* forgetOldSent_ = nullptr;
    sqlite3_stmt* setAside_ = nullptr;
    sqlite3_stmt* setAsideOldest_ = nullptr;
    sqlite3_stmt* dropOldestAside_ = nullptr;
    Counts counts_;
    bool damaged_ = false;
    QString damage_;
    std::function<void(const QString&)> notice_;
};
