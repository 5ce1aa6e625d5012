// What an rtl_tcp server may send: the input is every byte the server sends before it
// closes the connection. A greeting that is not rtl_tcp's ("RTL0" and 8 bytes more) is
// refused as no rtl_tcp server, whatever follows; after rtl_tcp's greeting the server
// is told the rate, the frequency, the gain mode and the gain, in that order, and the
// bytes after the greeting come out as samples, two bytes each, within full scale,
// until the closed connection fails the input.
#include "FuzzSupport.h"
#include "RtlTcpInput.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxInputBytes = 65536;

int Listener(int* port)
{
    static int fd = -1;
    static int boundPort = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        FUZZ_CHECK(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                   "no listening socket: %d", errno);
        boundPort = ntohs(address.sin_port);
    }
    *port = boundPort;
    return fd;
}

// The server's side of one connection: the input's bytes, then the end of its
// sending; what the client sent, read until it closes.
void Serve(int listener, const uint8_t* data, size_t size, std::vector<uint8_t>* commands)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "accept: %d", errno);
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break; // the client has gone
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    uint8_t bytes[256];
    ssize_t n;
    while ((n = ::recv(fd, bytes, sizeof bytes, 0)) > 0) commands->insert(commands->end(), bytes, bytes + n);
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    int port = 0;
    const int listener = Listener(&port);
    std::vector<uint8_t> commands;
    std::thread server([&] { Serve(listener, data, size, &commands); });

    RtlTcpSettings settings;
    settings.port = port;
    settings.sampleRateHz = 2048000;
    settings.centreHz = 145.8e6;
    settings.automaticGain = false;
    settings.gainDb = 20.7;
    CRtlTcpInput input(settings);
    const bool greeted = size >= 12 && std::memcmp(data, "RTL0", 4) == 0;
    const int opened = input.Open();
    long long samples = 0;
    if (greeted) {
        FUZZ_CHECK(opened == 0, "rtl_tcp's greeting refused: %d %s", opened, input.Reason().c_str());
        std::vector<IqSample> out(CRtlTcpInput::kMaxSamplesPerRead);
        int n;
        while ((n = input.Read(out.data(), static_cast<int>(out.size()))) != -1) {
            if (n == IqInput::kWaiting) continue;
            FUZZ_CHECK(n > 0 && n <= static_cast<int>(out.size()), "read %d", n);
            for (int i = 0; i < n; ++i) {
                FUZZ_CHECK(std::fabs(out[i].real()) <= 1.0f && std::fabs(out[i].imag()) <= 1.0f, "sample %g %g",
                           out[i].real(), out[i].imag());
            }
            samples += n;
        }
        FUZZ_CHECK(input.LastError() == kIqConnectionLost, "ended with %d", input.LastError());
    } else {
        FUZZ_CHECK(opened == kIqNotRtlTcp, "not rtl_tcp's greeting, yet %d", opened);
    }
    input.Close();
    server.join();
    if (!greeted) return 0;
    FUZZ_CHECK(samples == static_cast<long long>(size - 12) / 2, "%lld samples of %zu bytes", samples, size - 12);
    const uint8_t told[] = {0x02, 0x00, 0x1F, 0x40, 0x00, 0x01, 0x08, 0xB0, 0xBB, 0x40,
                            0x03, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0xCF};
    FUZZ_CHECK(commands.size() == sizeof told && std::memcmp(commands.data(), told, sizeof told) == 0,
               "%zu bytes of commands", commands.size());
    return 0;
}
