#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the fuzz targets share. Each target's body is LLVMFuzzerTestOneInput in its own
// file; libFuzzer calls it in the fuzzing build, ReplayMain.cpp in the normal one.

// A property that does not hold ends the process, so that libFuzzer keeps the input
// and the replay test fails. The message is a printf format with its arguments.
#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) fuzzsupport::Fail(__FILE__, __LINE__, #condition, __VA_ARGS__);                              \
    } while (0)

namespace fuzzsupport {

[[noreturn]] void Fail(const char* file, int line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A file of this process's own scratch folder (made at first use, removed at exit).
std::string ScratchPath(const std::string& name);

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFile(const std::string& path);

} // namespace fuzzsupport
