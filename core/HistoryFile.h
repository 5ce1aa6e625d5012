#pragma once

#include <QString>
#include <QStringList>

#include <string>

// Appends rows to a CSV file that starts with a given header line. A file with another
// header is never written into: the row goes to the first of the names with a number
// added (T010616@CALL-2.csv, -3, ...) that is new or has the header. Rows stay whole:
// a partial row at the end (left by a crash or a file-size limit) is cut off before
// the append, and a write that fails part-way cuts the file back to its last whole row.
// Several programs may append to one file at once: each append holds a lock on it.
class HistoryFile {
public:
    enum class AppendResult {
        Written,
        CannotOpen, // the file could not be opened or created for writing
        WriteFailed // nothing of the row stays in the file; see the error text
    };

    struct AppendReport {
        QString path;             // the file written, or tried last
        QString errorText;        // why it failed, naming the file
        QStringList otherColumns; // files passed over because their header differs
        qint64 tailBytesCut = 0;  // a partial row found at the end and cut off first
    };

    // The highest number added to a name before giving up.
    static constexpr int kMaxNumberedNames = 99;

    // header and row are whole lines, their line ends included.
    static AppendResult Append(const QString& path, const std::string& header, const std::string& row,
                               AppendReport* report);

    // path with "-n" before its extension: all.csv, 2 gives all-2.csv.
    static QString NumberedName(const QString& path, int number);
};
