/*
 * Connects to a TCP server and moves bytes over a non-blocking socket, with every wait done by
 * poll under a timeout. Connect resolves the host and tries each address in turn, all of them
 * under one shared deadline. ReadWithin waits once and then reads. ReadExactly and WriteAll loop
 * against an overall deadline, and each wait gets only the time left. fd_ is -1 whenever nothing
 * is connected, and reason_ holds the text of the latest failure.
 */
#include "TcpClient.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, because a negative poll timeout would wait forever.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

TcpClient::~TcpClient() { Close(); }

void TcpClient::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool TcpClient::Connect(const std::string& host, int port, std::chrono::milliseconds timeout)
{
    // Any earlier connection is dropped before a new one is made.
    Close();
    reason_.clear();
    if (port < 1 || port > 65535) {
        reason_ = "no such port";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        reason_ = gai_strerror(lookup);
        return false;
    }
    // One deadline covers every address, so a slow first address shortens the time left for the
    // next.
    const auto deadline = Clock::now() + timeout;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS instead of waiting without bound.
        fd_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd_ < 0) {
            reason_ = std::strerror(errno);
            continue;
        }
        // A connect may complete at once, for example on loopback.
        if (connect(fd_, a->ai_addr, a->ai_addrlen) == 0) break;
        if (errno != EINPROGRESS) {
            reason_ = std::strerror(errno);
        } else if (WaitFor(POLLOUT, std::chrono::milliseconds(MsLeft(deadline))) == Wait::kReady) {
            int error = 0;
            socklen_t length = sizeof error;
            // Once the socket is writable, SO_ERROR tells whether the connect succeeded.
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) break;
            reason_ = std::strerror(error);
        } else if (reason_.empty()) {
            char text[48];
            std::snprintf(text, sizeof text, "no answer within %.1f s", timeout.count() / 1000.0);
            reason_ = text;
        }
        // The failed attempt's socket is closed, which puts fd_ back to -1 for the next address.
        Close();
    }
    freeaddrinfo(found);
    if (fd_ < 0) return false;
    // Clears the failures of addresses tried before the one that connected.
    reason_.clear();
    return true;
}

TcpClient::Wait TcpClient::WaitFor(short events, std::chrono::milliseconds timeout)
{
    pollfd wanted{fd_, events, 0};
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // After EINTR, poll is called again with only the time left.
        const int ready = poll(&wanted, 1, MsLeft(deadline));
        if (ready > 0) return Wait::kReady;
        if (ready == 0) return Wait::kTimedOut;
        if (errno != EINTR) {
            reason_ = std::strerror(errno);
            return Wait::kFailed;
        }
    }
}

int TcpClient::ReadWithin(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout)
{
    if (fd_ < 0) {
        reason_ = "not connected";
        return -1;
    }
    switch (WaitFor(POLLIN, timeout)) {
    case Wait::kReady:
        break;
    case Wait::kTimedOut:
        return kNothing;
    case Wait::kFailed:
        return -1;
    }
    // A recv of 0 bytes means the server closed the connection.
    const ssize_t got = recv(fd_, buffer, size, 0);
    if (got >= 0) return static_cast<int>(got);
    // A wakeup with no data after all counts as nothing rather than a failure.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kNothing;
    reason_ = std::strerror(errno);
    return -1;
}

bool TcpClient::ReadExactly(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    size_t done = 0;
    while (done < size) {
        // Each piece waits only the time left. Once the deadline has passed that is 0, and a
        // kNothing then ends the loop below.
        const int got = ReadWithin(buffer + done, size - done, std::chrono::milliseconds(MsLeft(deadline)));
        if (got == 0) {
            reason_ = "the server closed the connection";
            return false;
        }
        if (got == kNothing && Clock::now() >= deadline) {
            // Whole seconds, so 1500 ms reads "1 s".
            reason_ = "nothing came within " + std::to_string(timeout.count() / 1000) + " s";
            return false;
        }
        // ReadWithin has already set reason_ for -1.
        if (got < 0 && got != kNothing) return false;
        if (got > 0) done += static_cast<size_t>(got);
    }
    return true;
}

bool TcpClient::WriteAll(const uint8_t* bytes, size_t size, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a broken connection fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = send(fd_, bytes + done, size - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            reason_ = std::strerror(errno);
            return false;
        }
        // A zero or would-block send waits for the socket to become writable again, within the
        // time left.
        const Wait wait = WaitFor(POLLOUT, std::chrono::milliseconds(MsLeft(deadline)));
        if (wait == Wait::kTimedOut) reason_ = "the server takes nothing";
        // A failed wait has already set its reason.
        if (wait != Wait::kReady) return false;
    }
    return true;
}
