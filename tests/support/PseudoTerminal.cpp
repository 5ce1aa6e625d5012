/*
 * Opens a pty pair, gives the near side's path to the code under test, and reads what that code
 * writes by polling the far side.
 */
#include "PseudoTerminal.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>

PseudoTerminal::PseudoTerminal()
{
    // On failure both descriptors stay -1 and path_ stays empty.
    if (openpty(&far_, &near_, nullptr, nullptr, nullptr) == 0) path_ = ttyname(near_);
}

PseudoTerminal::~PseudoTerminal()
{
    if (far_ >= 0) close(far_);
    if (near_ >= 0) close(near_);
}

std::vector<uint8_t> PseudoTerminal::Read(size_t count, std::chrono::milliseconds timeout) const
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> out;
    const auto until = Clock::now() + timeout;
    while (out.size() < count && Clock::now() < until) {
        pollfd p{far_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buffer[256];
        // Asks only for the bytes still wanted, so no more than count are ever returned; on
        // timeout, whatever has arrived is returned.
        const ssize_t n = read(far_, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0) out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}
