/*
 * Gives the bytes an unprivileged user may still write on the file system that holds a path,
 * through statvfs. When the path cannot be queried, for example a file not yet created, it walks
 * up to the nearest ancestor that can be. A test value set through SetFreeDiskBytesForTesting
 * replaces the measurement while it is zero or more.
 */
#include "DiskSpace.h"

#include <atomic>
#include <sys/statvfs.h>

namespace {

// -1 means no test value; any value of zero or more, zero included, is returned as it stands.
std::atomic<int64_t> g_injectedFreeBytes{-1};

std::string ParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "name" gives ".", "/x" gives "/" and "a/b" gives "a"; "." gives "." again, which ends the
    // walk below.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

int64_t FreeDiskBytes(const std::string& path)
{
    const int64_t injected = g_injectedFreeBytes.load();
    if (injected >= 0) return injected;

    // An empty path measures the current directory.
    std::string probe = path.empty() ? std::string(".") : path;
    for (int depth = 0; depth < 256; ++depth) {
        struct statvfs info {};
        if (statvfs(probe.c_str(), &info) == 0) {
            // f_bavail counts only blocks an unprivileged user may take, in units of f_frsize;
            // both are widened before multiplying.
            return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
        }
        const std::string parent = ParentFolder(probe);
        // At "/" or "." the parent is the probe itself, so the walk stops rather than looping.
        if (parent == probe) break;
        probe = parent;
    }
    // When no ancestor can be queried the result is 0, the same as a full disk.
    return 0;
}

// Atomic, so any thread may set it; a negative value brings back the real measurement.
void SetFreeDiskBytesForTesting(int64_t bytes) { g_injectedFreeBytes.store(bytes); }
