/*
 * Failure reports and scratch files for the fuzz targets: Fail prints the failed condition and its
 * printf-style message to stderr, then aborts, and the file helpers work inside one scratch
 * folder.
 */
#include "FuzzSupport.h"

#include "TestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void Fail(const char* file, int line, const char* condition, const char* format, ...)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n  ", file, line, condition);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    // Flushed before abort, so the message is out before the process ends.
    std::fflush(stderr);
    std::abort();
}

namespace {

const testsupport::TempDir& Scratch()
{
    // A function-local static, so the folder is made at the first call only.
    static const testsupport::TempDir folder;
    return folder;
}

} // namespace

std::string ScratchPath(const std::string& name) { return Scratch().File(name); }

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot create %s", path.c_str());
    // An empty write counts as written without calling fwrite.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The file is closed even when the write failed, and a failing close fails the check too.
    FUZZ_CHECK(std::fclose(file) == 0 && written, "cannot write %s", path.c_str());
}

std::vector<uint8_t> ReadFile(const std::string& path) { return testsupport::ReadFileBytes(path); }

} // namespace fuzzsupport
