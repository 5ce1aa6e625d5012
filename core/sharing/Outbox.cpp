/*
 * Keeps a bounded queue of reports in an SQLite file that one process holds under an exclusive
 * lock. Store adds a report unless its key is already in the sent table or already queued. Oldest
 * hands the oldest waiting report to a sender, which then calls MarkSent to delete it and remember
 * its key, or SetAside to park it with a note. Counts of waiting and set-aside reports are kept in
 * counts_ beside the file and restored whenever a transaction rolls back; TrimToBound keeps both
 * counts at or below maxReports_. Results that mark the file corrupt are recorded by NoteDamage,
 * and Recover then moves the file aside, opens a fresh one and lets Salvage copy in what can still
 * be read. Open must succeed first: Store, Oldest, MarkSent and SetAside check db_.
 */
#include "Outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <set>

namespace {

// kSchema writes this id into the header, and OpenFile compares it on open: a file whose id
// differs is treated as damaged and moved aside rather than written into.
constexpr int kApplicationId = 1414744388; // "TSID"
// A file with a higher user_version is refused and left untouched; any other mismatch counts as
// damage.
constexpr int kSchemaVersion = 1;
// Another program that has the file is told at once, not after a wait.
constexpr int kBusyTimeoutMs = 250;
// Free pages an empty outbox keeps for the next reports (1 MB) rather than giving
// them back to the file system at the cost of a write.
constexpr int64_t kFreePagesKept = 256;

const char* const kSchema = "CREATE TABLE reports("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " key BLOB NOT NULL UNIQUE,"
                            " norad_id INTEGER NOT NULL,"
                            " source TEXT NOT NULL,"
                            " received_ms INTEGER NOT NULL,"
                            " frame BLOB NOT NULL,"
                            " longitude REAL NOT NULL,"
                            " latitude REAL NOT NULL,"
                            " fdown_hz INTEGER,"
                            " azimuth REAL,"
                            " elevation REAL,"
                            " aside INTEGER NOT NULL DEFAULT 0,"
                            " note TEXT);"
                            "CREATE INDEX reports_waiting ON reports(aside, id);"
                            "CREATE TABLE sent(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE);"
                            "PRAGMA application_id = 1414744388;"
                            "PRAGMA user_version = 1;";

// The columns ReadRow reads, in this order, then aside and note for a salvage.
#define REPORT_COLUMNS "id, norad_id, source, received_ms, frame, longitude, latitude, fdown_hz, azimuth, elevation"

// rc may be an extended result code whose low byte is the primary code, so the value is masked.
// Only corruption and not-a-database mark a running outbox as damaged.
bool IsDamage(int rc)
{
    const int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// At open, anything but a fault of the system (a lock, the disk, memory, permissions)
// is the file's: an unsupported format in its header is damage too.
bool IsFileFault(int rc)
{
    // Masked for the same reason as in IsDamage. SQLITE_OK is listed so that a success never reads
    // as a file fault.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
        return false;
    default:
        return true;
    }
}

// A required numeric field may hold either storage class; text or a blob is rejected.
bool IsNumber(sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// A step to the end, for statements that return nothing or whose rows are not wanted.
int StepToEnd(sqlite3_stmt* statement)
{
    // Returns SQLITE_DONE on success, or the first error, which callers pass to NoteDamage. A
    // statement with RETURNING must be stepped to the end before its change is complete.
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    return rc;
}

// Resets a statement when it goes out of scope, so that no read stays open.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit()
    {
        sqlite3_reset(statement_);
        // Resetting ends the statement's read. Clearing bindings turns every parameter back to
        // NULL, which Insert relies on: without it, a report with no azimuth would take the
        // previous report's value.
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

// A file that cannot be moved is removed: the new outbox must not take it for its own.
void MoveAside(const QString& from, const QString& to)
{
    // If the source does not exist, nothing is done.
    if (QFile::exists(from) && !QFile::rename(from, to)) QFile::remove(from);
}

} // namespace

// The note stored with reports that TrimToBound sets aside because too many are waiting.
const char* const COutbox::kOutboxFull = "outbox full";

// maxReports_ bounds the waiting count and the set-aside count, and it also sets how many sent
// keys are kept.
COutbox::COutbox(int maxReports) : maxReports_(maxReports) {}

COutbox::~COutbox() { Close(); }

// When notice_ is unset, notices are dropped.
void COutbox::Notice(const QString& text) const
{
    if (notice_) notice_(text);
}

// Returns true only for a damage code on an open connection. Only the first message is kept until
// OpenFile clears damaged_, so the errors that follow from the damage do not replace the cause
// passed to Recover.
bool COutbox::NoteDamage(int rc)
{
    if (!IsDamage(rc) || db_ == nullptr) return false;
    if (!damaged_) damage_ = QString::fromUtf8(sqlite3_errmsg(db_));
    damaged_ = true;
    return true;
}

// Any failure other than damage, a busy lock for example, returns false without marking the file
// damaged.
bool COutbox::Exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    NoteDamage(rc);
    return rc == SQLITE_OK;
}

// Close comes first, so a reopen releases the previous file and its statements. Only content
// damage leads to Recover. A lock held by another program, a newer version or a folder that cannot
// be made returns false with *error set and the file untouched.
bool COutbox::Open(const QString& path, QString* error)
{
    Close();
    path_ = path;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot make the outbox folder %1").arg(info.absolutePath());
        return false;
    }
    bool damaged = false;
    QString damage;
    if (OpenFile(error, &damaged, &damage)) return true;
    if (!damaged) return false;
    return Recover(damage, error);
}

// *damaged is set only when the file's content is at fault, which tells Open to move it aside.
// System faults and a newer-version file fail without it.
bool COutbox::OpenFile(QString* error, bool* damaged, QString* damage)
{
    *damaged = false;
    damaged_ = false;
    const QByteArray name = QFile::encodeName(path_);
    int rc = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // fail closes the connection, so after any failure db_ is null and every statement prepared so
    // far is finalized.
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("outbox %1: %2").arg(path_, why);
        Close();
        return false;
    };
    // Even when opening fails, db_ is usually set and carries the message; fail still closes it.
    if (rc != SQLITE_OK) return fail(db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory"));
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // The lock is held from the first read until the file is closed. Pages freed as
    // reports leave go back to the file system once the outbox is empty: a new file
    // takes that setting before its first write, an old one keeps its own.
    rc = sqlite3_exec(db_,
                      "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL;"
                      " PRAGMA synchronous = FULL",
                      nullptr, nullptr, nullptr);
    // An empty write transaction takes the exclusive lock and enters WAL mode now. A second sender
    // is refused here, and a corrupt header shows up before any report is touched.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        return fail(QStringLiteral("in use by another program (one outbox, one sender)"));
    }
    if (IsFileFault(rc)) {
        *damaged = true;
        *damage = QString::fromUtf8(sqlite3_errmsg(db_));
        return fail(*damage);
    }
    if (rc != SQLITE_OK) return fail(QString::fromUtf8(sqlite3_errmsg(db_)));

    // One row with the header id, the header version and the number of schema objects.
    sqlite3_stmt* header = nullptr;
    rc = sqlite3_prepare_v2(db_,
                            "SELECT (SELECT application_id FROM pragma_application_id),"
                            " (SELECT user_version FROM pragma_user_version),"
                            " (SELECT count(*) FROM sqlite_master)",
                            -1, &header, nullptr);
    int applicationId = 0;
    int version = 0;
    int objects = 0;
    if (rc == SQLITE_OK) rc = sqlite3_step(header);
    if (rc == SQLITE_ROW) {
        applicationId = sqlite3_column_int(header, 0);
        version = sqlite3_column_int(header, 1);
        objects = sqlite3_column_int(header, 2);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(header);
    if (rc != SQLITE_OK) {
        *damaged = IsFileFault(rc);
        *damage = QString::fromUtf8(sqlite3_errmsg(db_));
        return fail(*damage);
    }
    // All three zero means a new or empty file. The schema is made under BEGIN IMMEDIATE, so a
    // failure leaves no half-made tables.
    if (applicationId == 0 && version == 0 && objects == 0) {
        const QString why = QStringLiteral("cannot make its tables: ");
        rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(why + QString::fromUtf8(sqlite3_errmsg(db_)));
    } else if (applicationId != kApplicationId) {
        *damaged = true;
        *damage = QStringLiteral("not an outbox");
        return fail(*damage);
    } else if (version > kSchemaVersion) {
        return fail(QStringLiteral("made by a newer version of the program (outbox version %1)").arg(version));
    } else if (version != kSchemaVersion) {
        *damaged = true;
        *damage = QStringLiteral("outbox version %1 unknown").arg(version);
        return fail(*damage);
    }
    // If the statements will not prepare or the counts disagree, the tables are not what kSchema
    // made, so the file goes to Recover.
    if (!Prepare(damage) || !CountReports(damage)) {
        *damaged = true;
        return fail(*damage);
    }
    return true;
}

bool COutbox::Prepare(QString* damage)
{
    // Each statement is prepared once per open with the persistent flag and finalized by
    // FinalizeStatements, whose list must match this one. remove_ returns whether the row was
    // waiting, so that MarkSent can lower the right count, and also the row's key. setAsideOldest_
    // returns received_ms for the full-outbox notice.
    const struct {
        sqlite3_stmt** statement;
        const char* sql;
    } statements[] = {
        {&insert_,
         "INSERT OR IGNORE INTO reports(key, norad_id, source, received_ms, frame, longitude, latitude,"
         " fdown_hz, azimuth, elevation, aside, note) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"},
        {&wasSent_, "SELECT 1 FROM sent WHERE key = ?1"},
        {&oldest_, "SELECT " REPORT_COLUMNS " FROM reports WHERE aside = 0 ORDER BY id LIMIT 1"},
        {&remove_, "DELETE FROM reports WHERE id = ?1 RETURNING aside = 0, key"},
        {&rememberSent_, "INSERT OR IGNORE INTO sent(key) VALUES(?1)"},
        {&forgetOldSent_, "DELETE FROM sent WHERE id <= (SELECT max(id) FROM sent) - ?1"},
        {&setAside_, "UPDATE reports SET aside = 1, note = ?2 WHERE id = ?1 AND aside = 0"},
        {&setAsideOldest_,
         "UPDATE reports SET aside = 1, note = ?1"
         " WHERE id = (SELECT id FROM reports WHERE aside = 0 ORDER BY id LIMIT 1) RETURNING received_ms"},
        {&dropOldestAside_,
         "DELETE FROM reports WHERE id = (SELECT id FROM reports WHERE aside IS NOT 0 ORDER BY id LIMIT 1)"},
    };
    for (const auto& s : statements) {
        if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.statement, nullptr) != SQLITE_OK) {
            *damage = QStringLiteral("its tables are not an outbox's: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_)));
            return false;
        }
    }
    return true;
}

bool COutbox::CountReports(QString* damage)
{
    // The waiting reports are found through the index, so an index that lost some
    // would hide them: its counts must add up to the table's.
    sqlite3_stmt* count = nullptr;
    int rc = sqlite3_prepare_v2(db_,
                                "SELECT (SELECT count(*) FROM reports INDEXED BY reports_waiting WHERE aside = 0),"
                                " (SELECT count(*) FROM reports WHERE aside IS NOT 0),"
                                " (SELECT count(*) FROM reports NOT INDEXED)",
                                -1, &count, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(count);
    if (rc == SQLITE_ROW) {
        counts_.waiting = sqlite3_column_int64(count, 0);
        counts_.setAside = sqlite3_column_int64(count, 1);
        const int64_t total = sqlite3_column_int64(count, 2);
        rc = SQLITE_OK;
        // Example: the index finds 3 waiting and 2 set aside, but the table holds 6. One report
        // would then never be offered by Oldest, so the file counts as damaged.
        if (counts_.waiting + counts_.setAside != total) {
            *damage = QStringLiteral("its index does not match its reports");
            sqlite3_finalize(count);
            return false;
        }
    }
    // This also covers a query that failed to prepare or to step.
    if (rc != SQLITE_OK) *damage = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(count);
    return rc == SQLITE_OK;
}

void COutbox::FinalizeStatements()
{
    // Finalizing a null statement does nothing, so Close also works after Prepare stopped partway.
    for (sqlite3_stmt** statement : {&insert_, &wasSent_, &oldest_, &remove_, &rememberSent_, &forgetOldSent_,
                                     &setAside_, &setAsideOldest_, &dropOldestAside_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

void COutbox::Close()
{
    FinalizeStatements();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    // A closed outbox reports zero counts.
    counts_ = Counts();
}

bool COutbox::Recover(const QString& reason, QString* error)
{
    Close();
    damaged_ = false;
    // The UTC timestamp, down to milliseconds, keeps an earlier damaged copy from being
    // overwritten.
    const QString aside = path_ + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // If the rename fails, the damaged file stays where it is and nothing new is opened.
    if (!QFile::rename(path_, aside)) {
        *error = QStringLiteral("outbox %1 is damaged (%2) and cannot be moved aside").arg(path_, reason);
        return false;
    }
    // the log of the last commits belongs to the file it was written for
    MoveAside(path_ + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    MoveAside(path_ + QStringLiteral("-journal"), aside + QStringLiteral("-journal"));
    // The shared-memory file is not kept, because Salvage reads the old file under exclusive
    // locking.
    QFile::remove(path_ + QStringLiteral("-shm"));
    bool damaged = false;
    QString damage;
    // OpenFile now finds no file at path_ and makes a fresh schema. Damage in that new file is not
    // recovered again here.
    if (!OpenFile(error, &damaged, &damage)) return false;
    // Salvage has to wait until the fresh file is open, because it writes through that file's
    // insert_ and rememberSent_.
    const int recovered = Salvage(aside);
    Notice(QStringLiteral("outbox %1 was damaged (%2): moved aside to %3; %4 report%5 recovered from it")
               .arg(path_, reason, aside)
               .arg(recovered)
               .arg(recovered == 1 ? "" : "s"));
    return true;
}

// Returns how many reports were newly added. It returns 0 when the old file cannot be opened or
// the copy does not commit.
int COutbox::Salvage(const QString& damagedPath)
{
    sqlite3* old = nullptr;
    const QByteArray name = QFile::encodeName(damagedPath);
    if (sqlite3_open_v2(name.constData(), &old, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(old);
        return 0;
    }
    // The damaged copy is read alone (its log without shared memory), and read even
    // when it is shorter than its header says.
    sqlite3_exec(old, "PRAGMA locking_mode = EXCLUSIVE; PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    // The reports' ids from the table and from the index, each as far as it can be
    // read: a damaged page of either loses only what both lost.
    std::set<int64_t> ids;
    // The set removes duplicates and sorts the ids in ascending order, so reports keep their old
    // queue order in the new file.
    for (const char* sql : {"SELECT id FROM reports NOT INDEXED",
                            "SELECT id FROM reports INDEXED BY reports_waiting ORDER BY aside, id"}) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(old, sql, -1, &rows, nullptr) == SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) ids.insert(sqlite3_column_int64(rows, 0));
        }
        sqlite3_finalize(rows);
    }
    int recovered = 0;
    // All copying happens in one transaction on the new file.
    if (!Exec("BEGIN IMMEDIATE")) {
        sqlite3_close_v2(old);
        return 0;
    }
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(old, "SELECT " REPORT_COLUMNS ", aside, note FROM reports WHERE id = ?1", -1, &row,
                           nullptr) == SQLITE_OK) {
        // A row that cannot be fetched, or that fails ReadRow's checks, is skipped and the rest
        // are still copied.
        for (const int64_t id : ids) {
            sqlite3_reset(row);
            sqlite3_bind_int64(row, 1, id);
            if (sqlite3_step(row) != SQLITE_ROW) continue;
            Entry entry;
            QString problem;
            if (!ReadRow(row, &entry, &problem)) continue;
            // Only an integer 0 counts as waiting. A null or damaged flag keeps the report set
            // aside, where Oldest will not offer it.
            const bool aside = !(sqlite3_column_type(row, 10) == SQLITE_INTEGER && sqlite3_column_int64(row, 10) == 0);
            QString note;
            if (sqlite3_column_type(row, 11) == SQLITE_TEXT) {
                note = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 11)),
                                         sqlite3_column_bytes(row, 11));
            }
            bool inserted = false;
            // An Insert error stops the loop. When a key repeats, only the first row with it is
            // inserted and counted.
            if (!Insert(entry.report, aside, note, &inserted)) break;
            if (inserted) ++recovered;
        }
    }
    sqlite3_finalize(row);
    sqlite3_stmt* keys = nullptr;
    if (sqlite3_prepare_v2(old, "SELECT key FROM sent ORDER BY id", -1, &keys, nullptr) == SQLITE_OK) {
        while (sqlite3_step(keys) == SQLITE_ROW) {
            // Keys are copied in id order, so the newest stay newest for forgetOldSent_. Keys that
            // are not blobs are skipped.
            if (sqlite3_column_type(keys, 0) != SQLITE_BLOB) continue;
            ResetOnExit reset(rememberSent_);
            sqlite3_bind_blob(rememberSent_, 1, sqlite3_column_blob(keys, 0), sqlite3_column_bytes(keys, 0),
                              SQLITE_TRANSIENT);
            if (StepToEnd(rememberSent_) != SQLITE_DONE) break;
        }
    }
    sqlite3_finalize(keys);
    sqlite3_close_v2(old);
    QString damage;
    // CountReports sets counts_ for the copied rows. If either step fails, the rollback and
    // recount leave the fresh file empty, with counts that match.
    if (!Exec("COMMIT") || !CountReports(&damage)) {
        Exec("ROLLBACK");
        CountReports(&damage);
        return 0;
    }
    return recovered;
}

// Columns are read by position, 0 id through 9 elevation, as in REPORT_COLUMNS. entry->id is set
// before any check, so Oldest can set aside a row that fails them.
bool COutbox::ReadRow(sqlite3_stmt* row, Entry* entry, QString* problem) const
{
    entry->id = sqlite3_column_int64(row, 0);
    SidsReport& r = entry->report;
    r = SidsReport();
    // Each required column must have exactly its storage class; nothing is converted.
    if (sqlite3_column_type(row, 1) != SQLITE_INTEGER || sqlite3_column_type(row, 2) != SQLITE_TEXT ||
        sqlite3_column_type(row, 3) != SQLITE_INTEGER || sqlite3_column_type(row, 4) != SQLITE_BLOB ||
        !IsNumber(row, 5) || !IsNumber(row, 6)) {
        *problem = QStringLiteral("a field of the wrong kind");
        return false;
    }
    for (const int optional : {7, 8, 9}) {
        if (sqlite3_column_type(row, optional) != SQLITE_NULL && !IsNumber(row, optional)) {
            *problem = QStringLiteral("an optional field of the wrong kind");
            return false;
        }
    }
    if (sqlite3_column_type(row, 7) == SQLITE_FLOAT) {
        *problem = QStringLiteral("a receive frequency that is not a whole number");
        return false;
    }
    const sqlite3_int64 norad = sqlite3_column_int64(row, 1);
    if (norad < 1 || norad > INT32_MAX) {
        *problem = QStringLiteral("norad ID %1 out of range").arg(norad);
        return false;
    }
    r.noradId = static_cast<int>(norad);
    const int sourceBytes = sqlite3_column_bytes(row, 2);
    // UTF-8 uses at most 4 bytes per character, so a longer byte count cannot fit kMaxSourceLength
    // characters; this check runs before the text is converted.
    if (sourceBytes > 4 * SidsReport::kMaxSourceLength) {
        *problem = QStringLiteral("a source too long");
        return false;
    }
    r.source = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)), sourceBytes);
    r.receivedUtcMs = sqlite3_column_int64(row, 3);
    // The size must be exactly MV_BLOCK_BYTES, because memcpy fills the fixed-size frame from it.
    if (sqlite3_column_bytes(row, 4) != MV_BLOCK_BYTES) {
        *problem = QStringLiteral("a frame of %1 bytes").arg(sqlite3_column_bytes(row, 4));
        return false;
    }
    std::memcpy(r.frame.data(), sqlite3_column_blob(row, 4), MV_BLOCK_BYTES);
    r.longitudeDeg = sqlite3_column_double(row, 5);
    r.latitudeDeg = sqlite3_column_double(row, 6);
    if (sqlite3_column_type(row, 7) != SQLITE_NULL) r.downlinkHz = sqlite3_column_int64(row, 7);
    if (sqlite3_column_type(row, 8) != SQLITE_NULL) r.azimuthDeg = sqlite3_column_double(row, 8);
    if (sqlite3_column_type(row, 9) != SQLITE_NULL) r.elevationDeg = sqlite3_column_double(row, 9);
    *problem = r.Problem();
    return problem->isEmpty();
}

bool COutbox::Insert(const SidsReport& report, bool aside, const QString& note, bool* inserted)
{
    // Because ResetOnExit clears the bindings, optional fields left unbound below go in as NULL.
    ResetOnExit reset(insert_);
    const QByteArray key = report.Key();
    const QByteArray source = report.source.toUtf8();
    const QByteArray noteText = note.toUtf8();
    sqlite3_bind_blob(insert_, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 2, report.noradId);
    sqlite3_bind_text(insert_, 3, source.constData(), static_cast<int>(source.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 4, report.receivedUtcMs);
    // The frame is bound without a copy. The report outlives the step, and the reset clears the
    // binding before Insert returns.
    sqlite3_bind_blob(insert_, 5, report.frame.data(), static_cast<int>(report.frame.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert_, 6, report.longitudeDeg);
    sqlite3_bind_double(insert_, 7, report.latitudeDeg);
    if (report.downlinkHz) sqlite3_bind_int64(insert_, 8, *report.downlinkHz);
    if (report.azimuthDeg) sqlite3_bind_double(insert_, 9, *report.azimuthDeg);
    if (report.elevationDeg) sqlite3_bind_double(insert_, 10, *report.elevationDeg);
    sqlite3_bind_int(insert_, 11, aside ? 1 : 0);
    // Only set-aside reports carry a note; a waiting report's note stays NULL.
    if (aside)
        sqlite3_bind_text(insert_, 12, noteText.constData(), static_cast<int>(noteText.size()), SQLITE_TRANSIENT);
    const int rc = StepToEnd(insert_);
    NoteDamage(rc);
    if (rc != SQLITE_DONE) return false;
    *inserted = sqlite3_changes(db_) == 1;
    return true;
}

COutbox::Stored COutbox::Store(const SidsReport& report, QString* error)
{
    if (db_ == nullptr) {
        *error = QStringLiteral("outbox %1 is not open").arg(path_);
        return Stored::kFailed;
    }
    Stored stored = StoreOnce(report, error);
    // There is one retry only. If the failure marked damage and Recover gives a fresh file, the
    // report is stored again; if Recover fails, *error holds its message.
    if (stored == Stored::kFailed && damaged_ && Recover(damage_, error)) stored = StoreOnce(report, error);
    return stored;
}

COutbox::Stored COutbox::StoreOnce(const SidsReport& report, QString* error)
{
    // Snapshot of the counts, so that fail can restore them after the rollback.
    const Counts before = counts_;
    const auto fail = [&] {
        *error = QStringLiteral("cannot store a report in %1: %2").arg(path_, QString::fromUtf8(sqlite3_errmsg(db_)));
        RollBack(before);
        return Stored::kFailed;
    };
    // BEGIN IMMEDIATE takes the write lock before the sent check, so the check and the insert
    // commit or roll back together.
    if (!Exec("BEGIN IMMEDIATE")) return fail();
    const QByteArray key = report.Key();
    int rc = SQLITE_OK;
    {
        ResetOnExit reset(wasSent_);
        sqlite3_bind_blob(wasSent_, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(wasSent_);
        NoteDamage(rc);
    }
    // The report was already sent, so nothing is written.
    if (rc == SQLITE_ROW) {
        Exec("ROLLBACK");
        return Stored::kAlreadySent;
    }
    if (rc != SQLITE_DONE) return fail();
    bool inserted = false;
    if (!Insert(report, false, QString(), &inserted)) return fail();
    // A report with the same key is already waiting or set aside, so the file stays unchanged.
    if (!inserted) {
        Exec("ROLLBACK");
        return Stored::kHeld;
    }
    // The count rises before TrimToBound, which reads it; fail restores it.
    ++counts_.waiting;
    if (!TrimToBound() || !Exec("COMMIT")) return fail();
    return Stored::kStored;
}

// A transaction that failed half way: nothing of it stays, in the file or the counts.
void COutbox::RollBack(const Counts& before)
{
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    counts_ = before;
}

// Runs inside the caller's transaction, so its changes commit or roll back with it. Example, with
// maxReports_ 3: 4 waiting, so the oldest is set aside as "outbox full", leaving 3 waiting. If
// that brings the set-aside count to 4, the oldest set-aside report is deleted.
bool COutbox::TrimToBound()
{
    while (counts_.waiting > maxReports_) {
        ResetOnExit reset(setAsideOldest_);
        sqlite3_bind_text(setAsideOldest_, 1, kOutboxFull, -1, SQLITE_STATIC);
        int rc = sqlite3_step(setAsideOldest_);
        int64_t receivedMs = -1;
        if (rc == SQLITE_ROW) {
            receivedMs = sqlite3_column_int64(setAsideOldest_, 0);
            rc = StepToEnd(setAsideOldest_);
        }
        NoteDamage(rc);
        // No row means nothing was waiting even though the counts say otherwise; returning false
        // makes the caller roll back.
        if (rc != SQLITE_DONE || receivedMs < 0) return false;
        --counts_.waiting;
        ++counts_.setAside;
        Notice(QStringLiteral("outbox %1 is full (%2 reports waiting): the oldest, received %3, is set aside")
                   .arg(path_)
                   .arg(maxReports_)
                   .arg(IsoTimestamp(receivedMs)));
    }
    int dropped = 0;
    // Set-aside reports are deleted oldest first and reported together in one notice.
    while (counts_.setAside > maxReports_) {
        ResetOnExit reset(dropOldestAside_);
        const int rc = StepToEnd(dropOldestAside_);
        NoteDamage(rc);
        // Each pass must delete exactly one row, or the counts and the file no longer agree.
        if (rc != SQLITE_DONE || sqlite3_changes(db_) != 1) return false;
        --counts_.setAside;
        ++dropped;
    }
    if (dropped > 0) {
        Notice(QStringLiteral("outbox %1 keeps at most %2 reports set aside: the oldest %3 deleted")
                   .arg(path_)
                   .arg(maxReports_)
                   .arg(dropped));
    }
    return true;
}

// Recovery runs after the caller's rollback. Since callers return only a bool, a failed recovery
// becomes a notice.
void COutbox::RecoverIfDamaged()
{
    if (!damaged_) return;
    QString error;
    if (!Recover(damage_, &error)) Notice(error);
}

// Returns true with *entry filled. Returns false when nothing waits, when the outbox is closed, or
// when a second failure comes after the one recovery a call is allowed. Rows that fail ReadRow are
// set aside, and the loop tries the next.
bool COutbox::Oldest(Entry* entry)
{
    bool recovered = false;
    while (db_ != nullptr) {
        QString problem;
        bool sound = false;
        {
            ResetOnExit reset(oldest_);
            const int rc = sqlite3_step(oldest_);
            if (rc == SQLITE_DONE) return false;
            if (rc != SQLITE_ROW) {
                if (!NoteDamage(rc) || recovered) return false;
                recovered = true;
                RecoverIfDamaged();
                continue;
            }
            // This reads inside the scope, so oldest_ is reset before SetAside opens its write
            // transaction.
            sound = ReadRow(oldest_, entry, &problem);
        }
        if (sound) return true;
        const QString reason = QStringLiteral("damaged record: %1").arg(problem);
        // If SetAside fails, the loop stops rather than reading the same bad row again.
        if (!SetAside(entry->id, reason)) return false;
        Notice(QStringLiteral("outbox %1: a stored report is damaged (%2) and set aside").arg(path_, problem));
    }
    return false;
}

// id comes from Oldest. The row is deleted, its key remembered and old keys trimmed, all in one
// transaction.
bool COutbox::MarkSent(int64_t id)
{
    if (db_ == nullptr) return false;
    const Counts before = counts_;
    const auto fail = [&] {
        RollBack(before);
        RecoverIfDamaged();
        return false;
    };
    if (!Exec("BEGIN IMMEDIATE")) return fail();
    QByteArray key;
    {
        ResetOnExit reset(remove_);
        sqlite3_bind_int64(remove_, 1, id);
        int rc = sqlite3_step(remove_);
        if (rc == SQLITE_ROW) {
            (sqlite3_column_int(remove_, 0) != 0 ? counts_.waiting : counts_.setAside) -= 1;
            if (sqlite3_column_type(remove_, 1) == SQLITE_BLOB) {
                key = QByteArray(static_cast<const char*>(sqlite3_column_blob(remove_, 1)),
                                 sqlite3_column_bytes(remove_, 1));
            }
            // Stepping to the end finishes the RETURNING statement so that the delete completes.
            rc = StepToEnd(remove_);
        }
        NoteDamage(rc);
        if (rc != SQLITE_DONE) return fail();
    }
    // An id with no row deletes nothing, remembers no key, and MarkSent still returns true.
    if (!key.isEmpty()) {
        ResetOnExit reset(rememberSent_);
        sqlite3_bind_blob(rememberSent_, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const int rc = StepToEnd(rememberSent_);
        NoteDamage(rc);
        if (rc != SQLITE_DONE) return fail();
    }
    {
        ResetOnExit reset(forgetOldSent_);
        // Keeps about the newest maxReports_ keys. Example: with a largest id of 1500 and
        // maxReports_ 1000, ids up to 500 are deleted.
        sqlite3_bind_int64(forgetOldSent_, 1, maxReports_);
        const int rc = StepToEnd(forgetOldSent_);
        NoteDamage(rc);
        if (rc != SQLITE_DONE) return fail();
    }
    if (!Exec("COMMIT")) return fail();
    // Free pages are handed back only once the queue is empty.
    if (counts_.waiting == 0) ReleaseFreePages();
    return true;
}

void COutbox::ReleaseFreePages()
{
    sqlite3_stmt* free = nullptr;
    int64_t freePages = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA freelist_count", -1, &free, nullptr) == SQLITE_OK &&
        sqlite3_step(free) == SQLITE_ROW) {
        freePages = sqlite3_column_int64(free, 0);
    }
    sqlite3_finalize(free);
    // Runs only when more than kFreePagesKept pages are free. incremental_vacuum has an effect
    // only in a file made with incremental auto-vacuum.
    if (freePages > kFreePagesKept) Exec("PRAGMA incremental_vacuum");
}

// id must name a waiting report. An id that is already set aside or missing changes no row and
// fails.
bool COutbox::SetAside(int64_t id, const QString& reason)
{
    if (db_ == nullptr) return false;
    const Counts before = counts_;
    const auto fail = [&] {
        RollBack(before);
        RecoverIfDamaged();
        return false;
    };
    if (!Exec("BEGIN IMMEDIATE")) return fail();
    {
        ResetOnExit reset(setAside_);
        const QByteArray note = reason.toUtf8();
        sqlite3_bind_int64(setAside_, 1, id);
        sqlite3_bind_text(setAside_, 2, note.constData(), static_cast<int>(note.size()), SQLITE_TRANSIENT);
        const int rc = StepToEnd(setAside_);
        NoteDamage(rc);
        if (rc != SQLITE_DONE || sqlite3_changes(db_) != 1) return fail();
    }
    --counts_.waiting;
    ++counts_.setAside;
    // Setting a report aside raises setAside, so TrimToBound may delete the oldest set-aside
    // report.
    if (!TrimToBound() || !Exec("COMMIT")) return fail();
    return true;
}
