#pragma once

#include "moravel.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>

// The daily .raw and .tlm log files and the replay of such files: plain sequences of
// 512-byte records (a block without its CRC), no header. A log file is opened and
// closed for every record, so other programs can read it while receiving goes on.
class LogFiles {
public:
    static constexpr int kRecordBytes = MV_BLOCK_DATA_BYTES;

    enum class AppendResult {
        Written,
        Skipped,    // the file exists but could not be opened for writing
        CannotOpen, // the file could neither be opened nor created
        WriteFailed // nothing of the record stays in the file; see the error text
    };

    // What an append found besides its result.
    struct AppendReport {
        QString path;            // the file, folder included
        QString errorText;       // why a write failed or the file was refused, naming it
        qint64 tailBytesCut = 0; // a partial record found at the end and cut off first
    };

    using DateSource = std::function<QDate()>;

    // Today's local date, taken anew for every record so a new pair of files
    // begins at local midnight.
    LogFiles();
    void SetDateSource(DateSource today) { today_ = std::move(today); }
    QDate Today() const { return today_(); }

    // "T%y%m%d@" + call sign + extension, for example T010616@CallNotSet.raw.
    static QString FileName(const QDate& date, const QString& callsign, const QString& extension);

    // A call sign that holds a path separator or a character common file systems
    // refuse never reaches the file system.
    static bool IsUsableInFileName(const QString& callsign);

    // Appends one record to folder + today's file name, making the folder first when it
    // is missing. Records stay aligned: a partial record at the end of the file (left by a
    // crash or a file-size limit) is cut off before the append, and a write that fails
    // part-way cuts the file back to its last whole record. A symbolic link at the
    // file's name is refused (CannotOpen, with the reason in the report).
    AppendResult Append(const QString& folder, const QString& callsign, const QString& extension, const uint8_t* record,
                        AppendReport* report) const;

    // Whole records in a file (a trailing partial record does not count); -1 when it
    // cannot be opened for reading.
    static int CountRecords(const QString& path);
    // Why the file is no log of block records, or empty when it may be one: an audio
    // file's header, or a first byte that is no block type letter (with or without the
    // bad-CRC marker) in most records. A partial record at the end alone is no reason: a
    // crash or a file-size limit leaves one.
    static QString WhyNotABlockLog(const QString& path);
    // Reads record `index`; false when the file cannot be read or has no such record.
    static bool ReadRecord(const QString& path, int index, uint8_t* record);

    // The message for a failed write, naming the file.
    static QString WriteErrorText(int error, const QString& path);
    // Why a day's file behind a symbolic link is not written.
    static QString SymbolicLinkText(const QString& path);

private:
    DateSource today_;
};
