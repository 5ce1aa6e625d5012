#pragma once

#include <cstdio>
#include <string>

// Opens a stream on path only when it is a regular file. A FIFO or a device would
// hold the caller inside open until a peer came (or act on a device), so anything
// else is refused and the open itself never waits.
class RegularFile {
public:
    enum class Access { Read, Update, Create };

    // Read: "rb"; Update: read and write an existing file; Create: read and write a
    // file made empty or new. Null on failure, with Reason() saying why.
    std::FILE* Open(const char* path, Access access);
    // As Open, but the plain descriptor (blocking, close-on-exec); -1 on failure.
    int OpenDescriptor(const char* path, Access access);

    // Why the last Open failed, for the user: the system's reason, or
    // "not a regular file".
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};
