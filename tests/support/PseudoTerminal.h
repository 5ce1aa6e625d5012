#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A real pseudo-terminal: the code under test opens its near side by device path,
// as it would a USB serial adapter; the test reads what arrives on the far side.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return path_; } // empty when none could be made
    int Near() const { return near_; }

    // Reads until count bytes have come or the timeout passes.
    std::vector<uint8_t> Read(size_t count, std::chrono::milliseconds timeout) const;

private:
    int far_ = -1;
    int near_ = -1;
    std::string path_;
};
