/*
 * Binds a UDP socket to a numeric local address and receives one datagram per call, with each wait
 * bounded by poll. Only "localhost" is mapped to the IPv4 loopback address, so no name is ever
 * looked up. Bind closes any earlier socket first and records the port the system actually gave.
 * Close resets fd_ and localPort_ together.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket address of a numeric address; false for anything else.
bool ParseAddress(const std::string& text, int port, sockaddr_storage* address, socklen_t* length)
{
    // Only the exact text "localhost" is mapped. Any other name fails both parses below.
    const std::string numeric = text == "localhost" ? "127.0.0.1" : text;
    // Zeroed first, so fields not set below, such as the IPv6 flow info, are zero.
    std::memset(address, 0, sizeof *address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(address);
    // IPv4 is tried first. "::1" fails here and is parsed as IPv6.
    if (inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        *length = sizeof *v4;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
    if (inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        *length = sizeof *v6;
        return true;
    }
    return false;
}

} // namespace

UdpSocket::~UdpSocket() { Close(); }

UdpSocket::BindResult UdpSocket::Bind(const std::string& address, int port, int receiveBufferBytes)
{
    Close();
    reason_.clear();
    sockaddr_storage local{};
    socklen_t length = 0;
    // Port 0 passes this check, so the system chooses the port.
    if (port < 0 || port > 65535 || !ParseAddress(address, port, &local, &length)) {
        reason_ = port < 0 || port > 65535 ? "no such port" : "not a numeric IPv4 or IPv6 address";
        return kBadAddress;
    }
    // The socket's family follows the parsed address.
    fd_ = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        reason_ = std::strerror(errno);
        return kCannotBind;
    }
    // A larger buffer carries bursts while the receiving thread is not scheduled; the
    // system may give less, which only costs that margin.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        reason_ = std::strerror(errno);
        Close();
        return kCannotBind;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // Reads back the real port, which is the system's choice when port 0 was asked for. If this
    // call fails, localPort_ stays at the 0 that Close set.
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        localPort_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    return kBound;
}

int UdpSocket::ReceiveWithin(uint8_t* buffer, int size, std::chrono::milliseconds timeout)
{
    if (fd_ < 0) {
        reason_ = "the socket is not open";
        return -1;
    }
    pollfd wanted{fd_, POLLIN, 0};
    const int ready = poll(&wanted, 1, static_cast<int>(timeout.count()));
    // An interrupted poll counts as nothing, so the caller simply calls again.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return kNothing;
    if (ready < 0) {
        reason_ = std::strerror(errno);
        return -1;
    }
    // MSG_DONTWAIT keeps recv from blocking if no datagram is there after all. The EAGAIN case
    // below handles that.
    const ssize_t got = recv(fd_, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (got >= 0) return static_cast<int>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kNothing;
    // an ICMP error of an earlier send is no failure of receiving
    if (errno == ECONNREFUSED) return kNothing;
    reason_ = std::strerror(errno);
    return -1;
}

void UdpSocket::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // localPort_ is reset so LocalPort reads 0 while nothing is bound.
    localPort_ = 0;
}
