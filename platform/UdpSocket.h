#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A UDP socket that receives the datagrams sent to one local address and port.
class UdpSocket {
public:
    enum BindResult { kBound = 0, kBadAddress = 1, kCannotBind = 2 };
    // ReceiveWithin's result when no datagram came in time.
    static constexpr int kNothing = -2;

    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // address: a numeric IPv4 or IPv6 address, or "localhost"; port 0 lets the system
    // choose (LocalPort tells which). Never looks a name up, so it never waits.
    // kBound, or a failure with Reason().
    BindResult Bind(const std::string& address, int port, int receiveBufferBytes);
    int LocalPort() const { return localPort_; }
    // Waits at most timeout for one datagram: its length (whatever did not fit into
    // size is lost), kNothing, or -1 on failure (Reason()).
    int ReceiveWithin(uint8_t* buffer, int size, std::chrono::milliseconds timeout);
    void Close();

    const std::string& Reason() const { return reason_; }

private:
    int fd_ = -1;
    int localPort_ = 0;
    std::string reason_;
};
