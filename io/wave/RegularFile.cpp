#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    // Looked at before opening too: opening some devices already does something.
    struct stat before {};
    if (stat(path, &before) == 0 && !S_ISREG(before.st_mode)) {
        reason_ = kNotRegular;
        return -1;
    }

    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (access) {
    case Access::Read:
        flags |= O_RDONLY;
        break;
    case Access::Update:
        flags |= O_RDWR;
        break;
    case Access::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    const int fd = open(path, flags, 0666);
    if (fd < 0) {
        reason_ = std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        reason_ = kNotRegular;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
