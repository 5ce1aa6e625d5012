/*
 * Helpers for SDR tests: they run the IQ-writing script, point SoapySDR at the test module, and
 * provide RtlTcpTestServer, a loopback server. The constructor binds the server, and a background
 * thread then serves it. Serve accepts one client at a time and hands it to ServeConnection, which
 * sends the greeting and then the samples while parsing five-byte commands into commands_ under
 * mutex_. stopping_ is checked on every 20 ms poll, so the destructor's join returns shortly after
 * stopping_ is set.
 */
#include "IqTestSupport.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kPollMs = 20;
constexpr size_t kChunkBytes = 65536;

} // namespace

int WriteIqFromAudio(const std::string& wavePath, const std::string& out, const std::string& arguments,
                     std::string* output)
{
    // Both paths are single-quoted for the shell so that spaces in them survive. arguments is left
    // bare so the shell splits it into separate options.
    return RunCommand(std::string(TELVAR_SOURCE_DIR) + "/tests/support/iq_from_audio.py '" + wavePath + "' '" + out +
                          "' " + arguments,
                      output);
}

std::string SoapyTestModuleFolder() { return TELVAR_SOAPY_MODULE_DIR; }

// The final 1 overwrites any plugin path already set for this process.
void UseSoapyTestModule() { setenv("SOAPY_SDR_PLUGIN_PATH", TELVAR_SOAPY_MODULE_DIR, 1); }

RtlTcpTestServer::RtlTcpTestServer(Options options) : options_(std::move(options))
{
    if (options_.greeting.empty()) options_.greeting = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(options_.port));
    socklen_t length = sizeof address;
    const int reuse = 1;
    if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Without a listening socket no test could go on, so any setup failure ends the process.
        std::abort();
    }
    // The port is read back from getsockname, so a requested port 0 yields the port the system
    // chose.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RtlTcpTestServer::~RtlTcpTestServer()
{
    stopping_ = true;
    thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::vector<std::pair<int, uint32_t>> RtlTcpTestServer::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void RtlTcpTestServer::Serve()
{
    while (!stopping_) {
        pollfd wanted{listener_, POLLIN, 0};
        if (poll(&wanted, 1, kPollMs) <= 0) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // A second client waits in the listen backlog until this connection ends.
        ServeConnection(fd);
        close(fd);
        if (options_.oneConnectionOnly) {
            // no one else gets through: connecting is refused from now on
            close(listener_);
            listener_ = -1;
            return;
        }
    }
}

// Writes the greeting and the samples as the client takes them, reading commands all the while.
void RtlTcpTestServer::ServeConnection(int fd)
{
    std::vector<uint8_t> out;
    if (options_.greet) out = options_.greeting;
    size_t sent = 0;
    bool samplesQueued = false;
    std::vector<uint8_t> pending; // a command's bytes not yet whole
    while (!stopping_) {
        // Samples are queued only once the greeting is fully sent, so with greet off nothing at
        // all is ever sent.
        if (options_.greet && sent == out.size() && !samplesQueued) {
            out.insert(out.end(), options_.samples.begin(), options_.samples.end());
            samplesQueued = true;
        }
        const bool writing = sent < out.size();
        if (!writing && samplesQueued && options_.closeAfterSamples) return;
        pollfd wanted{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (poll(&wanted, 1, kPollMs) <= 0) continue;
        if (wanted.revents & POLLIN) {
            uint8_t bytes[256];
            const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got <= 0) return; // the client went away
            pending.insert(pending.end(), bytes, bytes + got);
            std::lock_guard<std::mutex> lock(mutex_);
            // Each command is five bytes: a command byte, then a big-endian 32-bit value, so 01 00
            // 00 00 0A gives (1, 10). When seven bytes have arrived, five are parsed and two wait
            // in pending for the rest.
            while (pending.size() >= 5) {
                const uint32_t value = (uint32_t(pending[1]) << 24) | (uint32_t(pending[2]) << 16) |
                                       (uint32_t(pending[3]) << 8) | pending[4];
                commands_.emplace_back(pending[0], value);
                pending.erase(pending.begin(), pending.begin() + 5);
            }
        }
        if (writing && (wanted.revents & POLLOUT)) {
            const size_t chunk = std::min(kChunkBytes, out.size() - sent);
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            // MSG_DONTWAIT makes a full socket give EAGAIN, and the send is simply retried on the
            // next poll.
            const ssize_t wrote = send(fd, out.data() + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (wrote > 0) sent += static_cast<size_t>(wrote);
        }
        if (wanted.revents & (POLLHUP | POLLERR)) return;
    }
}

} // namespace testsupport
