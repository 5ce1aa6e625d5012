/*
 * Small helpers shared by the command-line tools: an argument walker that splits "--name=value",
 * number parsers that accept only whole text, and printers for usage errors and the version.
 */
#include "CommandLine.h"

#include "moravel.h"
#include "telvar_version.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string CArgumentReader::Next()
{
    havePending_ = false;
    std::string arg = argv_[next_++];
    const size_t equals = arg.find('=');
    // Only arguments starting with "--" are split, at the first '=': "--freq=1600" gives "--freq"
    // with "1600" pending, while "-x=1" comes back whole.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        pending_ = arg.substr(equals + 1);
        havePending_ = true;
        arg.resize(equals);
    }
    return arg;
}

bool CArgumentReader::Value(std::string* value)
{
    // A pending inline value comes first; otherwise the next argument becomes the value, whatever
    // it looks like.
    if (havePending_) {
        havePending_ = false;
        *value = pending_;
        return true;
    }
    if (AtEnd()) return false;
    *value = argv_[next_++];
    return true;
}

bool ParseNumber(const std::string& text, double* value)
{
    // Empty text is refused first because strtod would consume nothing, leave end at the
    // terminator and pass with 0. errno is cleared so that a leftover ERANGE is not taken for
    // overflow, and isfinite rejects "inf" and "nan".
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseInteger(const std::string& text, long long low, long long high, long long* value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

int ReportUsageError(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
    return 1;
}

int PrintVersion(const char* program)
{
    // The library version is an integer in hundredths: 128 prints as 1.28 and 105 as 1.05.
    std::printf("%s %s (Moravel %d.%02d)\n", program, TELVAR_VERSION_TEXT, MORAVEL_VERSION / 100,
                MORAVEL_VERSION % 100);
    return 0;
}
