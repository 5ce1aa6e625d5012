/*
 * Reads a small configuration file of "key = value" lines and turns each line into the
 * command-line arguments it stands for. ReadWhole loads the whole file up to kMaxConfigBytes.
 * ReadConfigFile splits it into numbered entries, and ConfigLineArguments then maps one entry to
 * "--key value", "--key" or nothing, given the list of options that take no value.
 */
#include "ConfigFile.h"

#include "RegularFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxConfigBytes = 1 << 20; // far beyond any configuration

std::string Trimmed(const std::string& text)
{
    // Spaces, tabs and carriage returns are trimmed, so files with CRLF endings read like plain
    // ones; an all-blank line gives an empty string.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ReadWhole(const std::string& path, std::string* text, std::string* error)
{
    const int fd = regularfiles::OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = path + ": " + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        // A read interrupted by a signal is retried. The size check comes before appending, so the
        // text never grows past kMaxConfigBytes.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text->size() + size_t(n) > kMaxConfigBytes) {
            *error = path + ": " + (n < 0 ? std::strerror(errno) : "too large for a configuration file");
            ::close(fd);
            return false;
        }
        text->append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

} // namespace

bool ReadConfigFile(const std::string& path, std::vector<ConfigLine>* lines, std::string* error)
{
    std::string text;
    if (!ReadWhole(path, &text, error)) return false;
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Line numbers count every line from 1, blank and comment lines included, so errors point
        // at the file's own lines; a final newline ends the loop without adding an empty line.
        at = end + 1;
        ++number;
        const size_t hash = line.find('#');
        // '#' cuts the line wherever it stands, so a value cannot hold one.
        if (hash != std::string::npos) line.resize(hash);
        line = Trimmed(line);
        if (line.empty()) continue;
        const auto fail = [&](const std::string& reason) {
            *error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        };
        if (line.find('\0') != std::string::npos) return fail("not a text file");
        // The first '=' splits key from value, so the value may hold more: "a = b=c" gives key "a"
        // and value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return fail("expected \"key = value\", found \"" + line + "\"");
        ConfigLine entry;
        entry.number = number;
        entry.key = Trimmed(line.substr(0, equals));
        entry.value = Trimmed(line.substr(equals + 1));
        if (entry.key.empty()) return fail("a value without a key");
        if (entry.key.rfind("-", 0) == 0) return fail("keys have no dashes: \"" + entry.key + "\"");
        lines->push_back(entry);
    }
    return true;
}

bool ConfigLineArguments(const ConfigLine& line, const std::vector<std::string>& flags,
                         std::vector<std::string>* arguments, std::string* error)
{
    const std::string option = "--" + line.key;
    arguments->clear();
    // A key not in flags takes its value as the next argument: "freq = 1600" gives {"--freq",
    // "1600"}.
    if (std::find(flags.begin(), flags.end(), option) == flags.end()) {
        *arguments = {option, line.value};
        return true;
    }
    const std::string& v = line.value;
    // The yes and no words must match exactly, so "Yes" is refused; a no leaves the arguments
    // empty and still succeeds.
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        *arguments = {option};
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") return true;
    *error = line.key + " takes yes or no";
    return false;
}
