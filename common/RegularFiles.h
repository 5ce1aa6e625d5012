#pragma once

#include <cstddef>
#include <sys/types.h>

// File steps shared by the wave files, the logs and the history, in POSIX calls so that
// every failure keeps its errno for the message.
namespace regularfiles {

// Opens path only when it is a regular file, and never waits in open: a FIFO or a
// device named as a recording, log, replay or history file would hold the program
// there (or act on the device). The descriptor is blocking and closed on exec. -1
// otherwise, with errno set (EINVAL for a file that is no regular file). With
// O_NOFOLLOW in flags a symbolic link at the last component is refused with ELOOP.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0);

// Writes all bytes; 0 or the errno of the failure.
int WriteAll(int fd, const void* data, size_t length);

// Cuts the file to `length` bytes; 0 or the errno of the failure.
int TruncateTo(int fd, off_t length);

} // namespace regularfiles
