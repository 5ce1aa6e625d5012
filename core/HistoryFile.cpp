/*
 * Appends one CSV row under a fixed header, choosing the first of the given name or its numbered
 * variants whose file is new or already starts with that header. Each candidate is opened without
 * following a symbolic link and locked exclusively, then its start is compared with the header; on
 * a mismatch it is closed and the next name is tried. Before writing, a trailing partial row is
 * cut back to the last line end, never into the header. A write that fails truncates back, so only
 * whole rows remain.
 */
#include "HistoryFile.h"

#include "LogFiles.h"
#include "RegularFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using regularfiles::OpenRegularFile;
using regularfiles::TruncateTo;
using regularfiles::WriteAll;

namespace {

// Empty means the header is written before the row; Different sends the row on to the next
// numbered name.
enum class HeaderCheck { Empty, Same, Different };

// Reads up to `length` bytes at `offset`; the count read, or -1 with errno.
ssize_t ReadAt(int fd, char* data, size_t length, off_t offset)
{
    // Loops until length bytes are in or the file ends, retrying reads interrupted by a signal;
    // near the end of the file the count can be short.
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Whether the file of `size` bytes begins with the header. A file holding only the start
// of the header, without its line end, was cut short while being made: it counts as empty.
int CheckHeader(int fd, off_t size, const std::string& header, HeaderCheck* check)
{
    if (size == 0) {
        *check = HeaderCheck::Empty;
        return 0;
    }
    // Reads at most the header's length, fewer when the file is shorter.
    std::string start(std::min<size_t>(header.size(), static_cast<size_t>(size)), '\0');
    const ssize_t n = ReadAt(fd, start.data(), start.size(), 0);
    if (n < 0) return errno;
    start.resize(static_cast<size_t>(n));
    // For example, with a 100-byte header and a 40-byte file matching its first 40 bytes, the
    // check gives Empty, so the remnant is replaced by a whole header.
    if (start == header) *check = HeaderCheck::Same;
    else if (static_cast<size_t>(size) < header.size() && header.compare(0, start.size(), start) == 0)
        *check = HeaderCheck::Empty;
    else *check = HeaderCheck::Different;
    return 0;
}

// The length of the file up to and including its last line end, at least `floor`.
int LastLineEnd(int fd, off_t size, off_t floor, off_t* end)
{
    char chunk[4096];
    off_t at = size;
    while (at > floor) {
        // Scans backward in chunks, never below floor: with a size of 10000 and a floor of 50 it
        // reads 5904..10000, then 50..5904.
        const off_t from = std::max<off_t>(floor, at - static_cast<off_t>(sizeof chunk));
        const ssize_t n = ReadAt(fd, chunk, static_cast<size_t>(at - from), from);
        if (n < 0) return errno;
        // A short read here means the file shrank under the scan.
        if (n != at - from) return EIO;
        for (ssize_t i = n; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                *end = from + i;
                return 0;
            }
        }
        at = from;
    }
    *end = floor;
    return 0;
}

} // namespace

QString HistoryFile::NumberedName(const QString& path, int number)
{
    const QFileInfo info(path);
    // Keeps the trailing separator, so "/logs/all.csv" gives the folder "/logs/".
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The complete base name keeps inner dots: "a.b.csv" with 3 gives "a.b-3.csv".
    return folder + info.completeBaseName() + QStringLiteral("-%1").arg(number) + suffix;
}

HistoryFile::AppendResult HistoryFile::Append(const QString& path, const std::string& header, const std::string& row,
                                              AppendReport* report)
{
    AppendReport unused;
    AppendReport& r = report ? *report : unused;
    r = AppendReport();

    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        r.path = number == 1 ? path : NumberedName(path, number);
        // never through a symbolic link, as the logs
        const int fd = OpenRegularFile(QFile::encodeName(r.path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == ELOOP) r.errorText = LogFiles::SymbolicLinkText(r.path);
        if (fd < 0) return AppendResult::CannotOpen;
        // another program appending to the same file waits for this row, and this for its
        while (::flock(fd, LOCK_EX) < 0 && errno == EINTR) {
        }

        struct stat st {};
        // An error from fstat or the header check skips the later steps and is reported as
        // WriteFailed, without trying another name.
        int error = ::fstat(fd, &st) == 0 ? 0 : errno;
        off_t end = st.st_size;
        HeaderCheck check = HeaderCheck::Different;
        if (error == 0) error = CheckHeader(fd, end, header, &check);
        if (error == 0 && check == HeaderCheck::Different) {
            ::close(fd);
            r.otherColumns << r.path;
            continue;
        }

        std::string text = row;
        if (error == 0 && check == HeaderCheck::Empty) {
            // A file holding only a cut-off header counts all its bytes as cut.
            r.tailBytesCut = end;
            end = 0;
            text = header + row;
        } else if (error == 0) {
            off_t lastWholeRow = end;
            // The header's length as the floor keeps the header line itself.
            error = LastLineEnd(fd, end, static_cast<off_t>(header.size()), &lastWholeRow);
            if (error == 0) r.tailBytesCut = end - lastWholeRow;
            end = lastWholeRow;
        }
        if (error == 0 && r.tailBytesCut > 0) error = TruncateTo(fd, end);
        if (error == 0 && ::lseek(fd, end, SEEK_SET) < 0) error = errno;
        if (error == 0) {
            error = WriteAll(fd, text.data(), text.size());
            if (error != 0) TruncateTo(fd, end); // keep whole rows only
        }
        // An interrupted close is not counted as a failure.
        if (::close(fd) < 0 && error == 0 && errno != EINTR) error = errno;
        if (error != 0) {
            r.errorText = LogFiles::WriteErrorText(error, r.path);
            return AppendResult::WriteFailed;
        }
        return AppendResult::Written;
    }
    // Every numbered name up to kMaxNumberedNames had another header.
    return AppendResult::CannotOpen;
}
