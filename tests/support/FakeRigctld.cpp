/*
 * Runs a fake rigctld server on a loopback port that the kernel chooses. An accept thread polls
 * every kPoll and starts one Serve thread per connection. Serve splits incoming bytes into lines,
 * records each command under mutex_, and picks a canned reply. Behaviour then decides through Send
 * whether that reply goes out whole, dribbles forever, never comes, or closes the connection. The
 * destructor sets ending_ and joins the acceptor, then every Serve thread; because all loops poll
 * or sleep in kPoll steps, they notice ending_ within one step or so.
 */
#include "FakeRigctld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

// What rigctld tells a client that opens it, in its oldest form (protocol 0): the
// radio's bands, 150 kHz to 1.5 GHz, then its steps, filters and abilities.
const char* const kDumpState = "0\n1\n0\n"
                               "150000.000000 1500000000.000000 0x1ff -1 -1 0x77e00007 0xf\n"
                               "0 0 0 0 0 0 0\n"
                               "150000.000000 1500000000.000000 0x1ff 5000 100000 0x77e00007 0xf\n"
                               "0 0 0 0 0 0 0\n"
                               "0x1ff 1\n0 0\n"
                               "0xc 2400\n0 0\n"
                               "9990\n9990\n10000\n0\n10 \n10 20 30 \n0\n0\n0\n0\n0\n0\n";

constexpr auto kPoll = std::chrono::milliseconds(20);

} // namespace

FakeRigctld::FakeRigctld(const Behaviour& behaviour) : behaviour_(behaviour)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address has port 0, so bind takes a free port and getsockname reads it back. If
    // any step fails, port_ stays 0.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listenFd_, 8) == 0 &&
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
    acceptor_ = std::thread(&FakeRigctld::Accept, this);
}

FakeRigctld::~FakeRigctld()
{
    // ending_ is set before joining because every loop checks it between kPoll waits.
    ending_ = true;
    acceptor_.join();
    // The acceptor is already joined, so no new threads can appear. They are swapped out under the
    // lock and joined outside it, since Serve itself takes mutex_ to record commands.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
    close(listenFd_);
}

std::vector<std::string> FakeRigctld::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

bool FakeRigctld::Received(const std::string& commandStart) const { return Count(commandStart) > 0; }

int FakeRigctld::Count(const std::string& commandStart) const
{
    int count = 0;
    // Counts commands that begin with commandStart, using a snapshot copied by Commands.
    for (const std::string& command : Commands()) count += command.rfind(commandStart, 0) == 0 ? 1 : 0;
    return count;
}

void FakeRigctld::Accept()
{
    while (!ending_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The timeout makes the loop recheck ending_ at least every kPoll.
        if (poll(&p, 1, int(kPoll.count())) != 1) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back(&FakeRigctld::Serve, this, fd);
    }
}

void FakeRigctld::Serve(int fd)
{
    std::string pending;
    // After an "F ..." command, the next command is answered according to behaviour_.setting,
    // whatever its kind.
    bool set = false; // an "F" was answered: the next command reads it back
    bool open = true;
    while (open && !ending_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(kPoll.count())) != 1) continue;
        char bytes[512];
        const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        // recv returns 0 on an orderly close and a negative value on an error. Both end this
        // connection and count as closed by the client.
        if (n <= 0) {
            ++closedByClient_;
            break;
        }
        pending.append(bytes, size_t(n));
        // One recv may hold several lines, and each is answered in turn. An incomplete tail stays
        // in pending for the next read.
        for (size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(command);
            }
            std::string answer = "RPRT 0\n";
            // behaviour_.opening applies to every command unless one of the cases below overrides
            // it.
            Answer how = behaviour_.opening;
            if (command.rfind("\\chk_vfo", 0) == 0) answer = "0\n";
            if (command.rfind("\\dump_state", 0) == 0) answer = kDumpState;
            if (command == "v") answer = "VFOA\n";
            if (command == "s") answer = "0\nVFOA\n";
            if (command == "m") answer = "FM\n15000\n";
            if (command.rfind("\\get_powerstat", 0) == 0) answer = "1\n";
            if (command == "f") {
                answer = behaviour_.frequency + "\n";
                how = behaviour_.reading;
            }
            // For example, "F 145000000" gets "RPRT 0" under opening, and the following "f" is
            // then sent under setting instead of reading.
            if (set) how = behaviour_.setting;
            set = command.rfind("F ", 0) == 0;
            // A false result stops the loop and closes the socket.
            open = Send(fd, answer, how);
        }
    }
    close(fd);
}

bool FakeRigctld::Send(int fd, const std::string& text, Answer how)
{
    switch (how) {
    case Answer::kWhole:
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    case Answer::kHangUp:
        return false;
    case Answer::kSilent:
        return true;
    case Answer::kDribble:
        break;
    }
    // the answer's bytes one at a time, over and over, and never a line's end
    std::string bytes;
    // Newlines are stripped, so the client never receives a complete line.
    for (char c : text) {
        if (c != '\n') bytes += c;
    }
    for (size_t i = 0; !ending_; ++i) {
        // The index wraps around the answer, repeating its bytes until the server ends or a send
        // fails.
        if (send(fd, &bytes[i % bytes.size()], 1, MSG_NOSIGNAL) != 1) {
            ++closedByClient_;
            return false;
        }
        // waited starts as a zero duration of kPoll's type.
        for (auto waited = kPoll - kPoll; waited < kDribblePause && !ending_; waited += kPoll) {
            std::this_thread::sleep_for(kPoll);
            char b;
            // A non-blocking peek detects that the client has gone without consuming any data it
            // sent. A result of 0 means the peer has closed.
            const ssize_t peeked = recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ++closedByClient_;
                return false;
            }
        }
    }
    return false;
}

} // namespace testsupport
