/*
 * Opens, writes and truncates files with plain POSIX calls, retrying each step a signal interrupts
 * (EINTR) and handing back errno so that callers can name the failure. OpenRegularFile checks the
 * file type by path before opening and again on the descriptor afterwards, so a name replaced
 * between the two looks is still refused.
 */
#include "RegularFiles.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfiles {
namespace {

// Loops only on EINTR; O_CLOEXEC is always added so a program started by exec does not inherit the
// descriptor.
int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int OpenRegularFile(const char* path, int flags, mode_t mode)
{
    // Looked at before opening too: opening some devices already does something.
    const bool noFollow = (flags & O_NOFOLLOW) != 0;
    struct stat before {};
    if ((noFollow ? ::lstat(path, &before) : ::stat(path, &before)) == 0 && !S_ISREG(before.st_mode)) {
        errno = S_ISLNK(before.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; non-blocking mode is cleared once the type is
    // confirmed.
    const int fd = OpenRetrying(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int WriteAll(int fd, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write of zero bytes would otherwise loop forever, so it is reported as EIO.
        if (n == 0) return EIO;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

int TruncateTo(int fd, off_t length)
{
    while (::ftruncate(fd, length) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

} // namespace regularfiles
