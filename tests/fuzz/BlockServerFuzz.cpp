// Whatever a network client sends to the block server. Input: one byte of options (bits
// 0-1: net format, 0 and 3 frame, 1 frequency, 2 P3T with its pause; bit 2: a second
// client knocks meanwhile; bits 3-4: the client then stays, half-closes, closes or
// resets), one byte of piece size less one, then the bytes it sends, in pieces of that
// size. The server reads and drops them, refuses the second client with its message,
// delivers a whole frame to a client that stays, keeps nothing buffered once a client
// is served or gone, and takes a new client after the old one has gone.
#include "BlockServer.h"
#include "FuzzSupport.h"
#include "QtFuzzSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr size_t kMaxInputBytes = kHeaderBytes + 8192;
// Only ends a run that would otherwise hang; far beyond what a busy machine needs.
constexpr qint64 kHangMs = 60000;
const std::string kTooMany = "Too many connections";

enum class ClientEnd { Stays, HalfCloses, Closes, Resets };
// P3T's pause makes its runs slow: one in four
const int kNetFormats[4] = {BlockServer::kFrameFormat, BlockServer::kFrequencyFormat, BlockServer::kP3TFormat,
                            BlockServer::kFrameFormat};

class CountingNotices : public UserNotices {
public:
    void ShowError(const QString&) override {}
    void ShowStatusNotice(const QString&) override {}
    void ShowNetNotice(const QString& text) override
    {
        if (text == QStringLiteral("Got Recv")) ++received;
    }
    int received = 0;
};

CountingNotices& Notices()
{
    static CountingNotices notices;
    return notices;
}

BlockServer& Server()
{
    static BlockServer* const server = new BlockServer(Notices());
    if (!server->IsListening()) {
        server->StartServer(0); // a free port
        FUZZ_CHECK(server->IsListening(), "the block server does not listen");
    }
    return *server;
}

// Lets the server handle what has come, for a millisecond.
void RunEventLoopOnce()
{
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds; false when the run would hang.
bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kHangMs) return false;
        RunEventLoopOnce();
    }
    return true;
}

int Connect()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0, "no socket: %d", errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Server().ListeningPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "cannot connect: %d", errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void SendAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            RunEventLoopOnce(); // let the server read
            continue;
        }
        FUZZ_CHECK(n > 0, "send failed: %d", errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Reads what has arrived; true once the peer has closed.
bool ReadAvailable(int fd, std::string* into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
            continue;
        }
        return n == 0 || (errno != EAGAIN && errno != EINTR);
    }
}

// What a client gets for one block (or frequency report) in the net format.
std::string Frame(int netFormat)
{
    if (netFormat == BlockServer::kFrequencyFormat) return std::string("F=\x06\x40", 4); // 1600 Hz
    std::string block(514, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13);
    if (netFormat == BlockServer::kFrameFormat) return std::string("\x39\x15\xED\x30", 4) + block;
    return std::string("\x2F\x8F\x6E\x4D\x28\x86\x75\x60", 8) + block;
}

void SendFrame(int netFormat)
{
    const std::string frame = Frame(netFormat);
    if (netFormat == BlockServer::kFrequencyFormat) Server().SendFrequency(1600, netFormat);
    else Server().SendBlock(reinterpret_cast<const uint8_t*>(frame.data() + frame.size() - 514), netFormat, true);
}

void CheckServed(int fd, int netFormat)
{
    const std::string expected = Frame(netFormat);
    std::string received;
    SendFrame(netFormat);
    FUZZ_CHECK(RunUntil([&] { return ReadAvailable(fd, &received) || received.size() >= expected.size(); }),
               "the client waits for its frame");
    FUZZ_CHECK(received == expected, "the client got %zu bytes, not its %zu-byte frame", received.size(),
               expected.size());
    FUZZ_CHECK(RunUntil([] { return Server().BufferedBytes() == 0; }), "the server keeps bytes buffered");
}

void CheckRefused()
{
    const int fd = Connect();
    std::string received;
    FUZZ_CHECK(RunUntil([&] { return ReadAvailable(fd, &received); }), "the second client is not closed");
    FUZZ_CHECK(received == kTooMany, "the second client got \"%s\"", received.c_str());
    ::close(fd);
}

void EndClient(int fd, ClientEnd end)
{
    if (end == ClientEnd::HalfCloses) {
        ::shutdown(fd, SHUT_WR);
    } else if (end == ClientEnd::Resets) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    if (end != ClientEnd::HalfCloses) ::close(fd);
    FUZZ_CHECK(RunUntil([] { return !Server().HasClient(); }), "a client that has gone is kept");
    FUZZ_CHECK(Server().BufferedBytes() == 0, "%lld bytes kept for a client that has gone",
               static_cast<long long>(Server().BufferedBytes()));
    if (end == ClientEnd::HalfCloses) ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::EnsureQtApplication(fuzzsupport::QtLevel::Core);
    Server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes || size > kMaxInputBytes) return 0;
    const int netFormat = kNetFormats[data[0] & 3];
    const bool secondClient = (data[0] & 4) != 0;
    const ClientEnd end = static_cast<ClientEnd>((data[0] >> 3) & 3);
    const size_t pieceBytes = data[1] + 1u;
    const uint8_t* payload = data + kHeaderBytes;
    const size_t payloadBytes = size - kHeaderBytes;

    BlockServer& server = Server();
    FUZZ_CHECK(RunUntil([&] { return !server.HasClient(); }), "the last run's client is kept");
    const int before = Notices().received;
    const int fd = Connect();
    FUZZ_CHECK(RunUntil([&] { return server.HasClient(); }), "the client is not taken");

    for (size_t at = 0; at < payloadBytes; at += pieceBytes) {
        SendAll(fd, payload + at, std::min(pieceBytes, payloadBytes - at));
        RunEventLoopOnce();
    }
    if (secondClient) CheckRefused();
    if (payloadBytes > 0) {
        FUZZ_CHECK(RunUntil([&] { return Notices().received > before; }), "what the client sent is not read");
    }

    if (end == ClientEnd::Stays) {
        CheckServed(fd, netFormat);
        EndClient(fd, ClientEnd::Closes);
        return 0;
    }
    SendFrame(netFormat); // still on its way, or in its pause, when the client goes
    EndClient(fd, end);
    // the next client is served
    const int next = Connect();
    FUZZ_CHECK(RunUntil([&] { return server.HasClient(); }), "no client is taken after one has gone");
    CheckServed(next, netFormat);
    EndClient(next, ClientEnd::Closes);
    return 0;
}
