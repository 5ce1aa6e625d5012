#include "LogFiles.h"

#include "RegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using regularfiles::OpenRegularFile;
using regularfiles::TruncateTo;
using regularfiles::WriteAll;

LogFiles::LogFiles() : today_([] { return QDate::currentDate(); }) {}

QString LogFiles::FileName(const QDate& date, const QString& callsign, const QString& extension)
{
    return QLatin1Char('T') + date.toString(QStringLiteral("yyMMdd")) + QLatin1Char('@') + callsign + extension;
}

bool LogFiles::IsUsableInFileName(const QString& callsign)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : callsign) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c)) return false;
    }
    return true;
}

QString LogFiles::WriteErrorText(int error, const QString& path)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Disk full while accessing %1.").arg(path);
    case EFBIG:
        // the disk may have room: the process is not allowed a larger file
        return QStringLiteral("File size limit reached while writing %1 (see ulimit -f).").arg(path);
    case EIO:
        return QStringLiteral("A hardware I/O error was reported while accessing %1.").arg(path);
    default:
        return QStringLiteral("An error occurred while accessing %1: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString LogFiles::SymbolicLinkText(const QString& path)
{
    return QStringLiteral("%1 is a symbolic link: it is not followed, only a file of its own is written.").arg(path);
}

LogFiles::AppendResult LogFiles::Append(const QString& folder, const QString& callsign, const QString& extension,
                                        const uint8_t* record, AppendReport* report) const
{
    AppendReport unused;
    AppendReport& r = report ? *report : unused;
    r = AppendReport();
    r.path = folder + FileName(Today(), callsign, extension);
    if (!IsUsableInFileName(callsign)) return AppendResult::CannotOpen;
    const QByteArray nativePath = QFile::encodeName(r.path);
    // a fresh account may not have its documents folder yet
    QDir().mkpath(QFileInfo(r.path).absolutePath());

    // A symbolic link at the day's name could point anywhere (a partial-tail repair
    // would cut that file): the logs are written only to files of their own. The
    // folder itself may be a link.
    const int noFollow = O_NOFOLLOW;
    // Make sure the file exists; never truncate one that is already there.
    bool cannotCreate = false;
    int fd = OpenRegularFile(nativePath.constData(), O_RDONLY | noFollow);
    if (fd < 0 && errno != ELOOP) fd = OpenRegularFile(nativePath.constData(), O_WRONLY | O_CREAT | noFollow, 0666);
    if (fd < 0) cannotCreate = true;
    else ::close(fd);

    fd = OpenRegularFile(nativePath.constData(), O_WRONLY | noFollow);
    if (fd < 0 && errno == ELOOP) {
        r.errorText = SymbolicLinkText(r.path);
        return AppendResult::CannotOpen;
    }
    if (fd < 0) return cannotCreate ? AppendResult::CannotOpen : AppendResult::Skipped;
    if (cannotCreate) {
        ::close(fd);
        return AppendResult::CannotOpen;
    }

    off_t end = ::lseek(fd, 0, SEEK_END);
    int error = end < 0 ? errno : 0;
    if (error == 0 && end % kRecordBytes != 0) {
        // A partial record holds no whole block, and every record after it would be
        // read off by its length.
        const off_t lastWholeRecord = end - end % kRecordBytes;
        error = TruncateTo(fd, lastWholeRecord);
        if (error == 0) {
            r.tailBytesCut = end - lastWholeRecord;
            end = ::lseek(fd, lastWholeRecord, SEEK_SET);
            if (end < 0) error = errno;
        }
    }
    if (error == 0) {
        error = WriteAll(fd, record, kRecordBytes);
        if (error != 0) TruncateTo(fd, end); // keep whole records only
    }
    if (::close(fd) < 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        r.errorText = WriteErrorText(error, r.path);
        return AppendResult::WriteFailed;
    }
    return AppendResult::Written;
}

int LogFiles::CountRecords(const QString& path)
{
    const int fd = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st {};
    const int result =
        ::fstat(fd, &st) == 0 ? static_cast<int>(qMin<qint64>(st.st_size / kRecordBytes, INT32_MAX)) : -1;
    ::close(fd);
    return result;
}

namespace {

// The formats a recording chosen by mistake most likely has. Those whose mark begins
// with a block type letter need a second mark, so that no block whose text happens to
// begin the same way is taken for one.
const char* AudioFormatOf(const char* start, size_t length)
{
    struct Magic {
        const char* first; // at offset 0, with its length (an Ogg page's version byte is 0)
        size_t firstBytes;
        const char* second; // at offset 8, or null
        const char* format;
    };
    static const Magic kMagics[] = {
        {"RIFF", 4, "WAVE", "a WAV recording (RIFF header)"},
        {"RF64", 4, "WAVE", "a WAV recording (RF64 header)"},
        {"fLaC", 4, nullptr, "a FLAC recording"},
        {"OggS\0", 5, nullptr, "an Ogg recording"},
        {"FORM", 4, "AIF", "an AIFF recording"},
        {".snd", 4, nullptr, "an AU recording"},
    };
    const auto at = [start, length](size_t offset, const char* bytes, size_t n) {
        return length >= offset + n && std::memcmp(start + offset, bytes, n) == 0;
    };
    for (const Magic& m : kMagics) {
        if (at(0, m.first, m.firstBytes) && (!m.second || at(8, m.second, std::strlen(m.second)))) return m.format;
    }
    return nullptr;
}

bool IsTypeLetter(uint8_t firstByte)
{
    const int letter = firstByte & 0x7F; // a bad block keeps its letter beneath the marker
    return letter >= 'A' && letter <= 'Z';
}

} // namespace

QString LogFiles::WhyNotABlockLog(const QString& path)
{
    const int fd = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return QString(); // the count says it cannot be read
    struct stat st {};
    const qint64 size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    char start[16] = {};
    const ssize_t startBytes = ::pread(fd, start, sizeof start, 0);
    if (const char* format = AudioFormatOf(start, startBytes > 0 ? static_cast<size_t>(startBytes) : 0)) {
        ::close(fd);
        return QStringLiteral("%1 is %2, not a log of %3-byte block records")
            .arg(path, QLatin1String(format))
            .arg(kRecordBytes);
    }

    // Enough records to judge, spread over the file.
    constexpr qint64 kMaxLooked = 4096;
    const qint64 records = size / kRecordBytes;
    const qint64 step = std::max<qint64>(1, records / kMaxLooked);
    qint64 looked = 0;
    qint64 lettered = 0;
    for (qint64 i = 0; i < records; i += step) {
        uint8_t first = 0;
        if (::pread(fd, &first, 1, static_cast<off_t>(i * kRecordBytes)) != 1) break;
        ++looked;
        if (IsTypeLetter(first)) ++lettered;
    }
    ::close(fd);
    // A real log, even of a weak signal, has a type letter in nearly every record; random
    // bytes have one in a fifth.
    if (looked == 0 || lettered * 2 > looked) return QString();
    QString reason = QStringLiteral("%1 is not a log of %2-byte block records: %3 of the %4 records looked at begin "
                                    "with no block type letter")
                         .arg(path)
                         .arg(kRecordBytes)
                         .arg(looked - lettered)
                         .arg(looked);
    if (size % kRecordBytes != 0)
        reason += QStringLiteral(", and its size is no multiple of %1 bytes").arg(kRecordBytes);
    return reason;
}

bool LogFiles::ReadRecord(const QString& path, int index, uint8_t* record)
{
    if (index < 0) return false;
    const int fd = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    const off_t offset = static_cast<off_t>(index) * kRecordBytes;
    size_t got = 0;
    while (got < kRecordBytes) {
        const ssize_t n = ::pread(fd, record + got, kRecordBytes - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == kRecordBytes;
}
