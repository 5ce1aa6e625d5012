#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A TCP connection to a server, every wait bounded.
class TcpClient {
public:
    // ReadWithin's result when nothing came in time.
    static constexpr int kNothing = -2;

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // host: a name or a numeric IPv4 or IPv6 address (a name is looked up, which the
    // system bounds). False with Reason() when no connection was made within timeout.
    bool Connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    // Waits at most timeout for bytes: how many were read (at most size), 0 when the
    // server closed the connection, kNothing, or -1 on failure (Reason()).
    int ReadWithin(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout);
    // Exactly size bytes within timeout; false with Reason() otherwise (closed: "the
    // server closed the connection").
    bool ReadExactly(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout);
    // All bytes, or false with Reason().
    bool WriteAll(const uint8_t* bytes, size_t size, std::chrono::milliseconds timeout);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    const std::string& Reason() const { return reason_; }

private:
    enum class Wait { kReady, kTimedOut, kFailed };
    Wait WaitFor(short events, std::chrono::milliseconds timeout);

    int fd_ = -1;
    std::string reason_;
};
