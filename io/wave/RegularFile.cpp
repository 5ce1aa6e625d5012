/*
 * Opens a descriptor through regularfiles::OpenRegularFile and, for Open, wraps it in a stdio
 * stream whose mode matches the access; each failure leaves the user's reason in reason_.
 */
#include "RegularFile.h"

#include "RegularFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kNotRegular = "not a regular file";

} // namespace

std::FILE* RegularFile::Open(const char* path, Access access)
{
    const int fd = OpenDescriptor(path, access);
    if (fd < 0) return nullptr;
    const char* mode = access == Access::Read ? "rb" : access == Access::Update ? "r+b" : "w+b";
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        reason_ = std::strerror(errno);
        // The descriptor is closed here because no stream owns it yet.
        close(fd);
    }
    return file;
}

int RegularFile::OpenDescriptor(const char* path, Access access)
{
    reason_.clear();
    if (!path || !*path) {
        reason_ = std::strerror(ENOENT);
        return -1;
    }
    int flags = 0;
    switch (access) {
    case Access::Read:
        flags = O_RDONLY;
        break;
    case Access::Update:
        flags = O_RDWR;
        break;
    case Access::Create:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    const int fd = regularfiles::OpenRegularFile(path, flags, 0666);
    // EINVAL is reported as kNotRegular; any other errno as the system's text.
    if (fd < 0) reason_ = errno == EINVAL ? kNotRegular : std::strerror(errno);
    return fd;
}
