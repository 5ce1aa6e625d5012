/*
 * Test helpers: temporary folders, polling, shell commands and spawned programs, wave files built
 * byte by byte, and UDP sent on loopback. MessageQueueWindow is the part with shared state. The
 * library calls the post pointer in window_.base from its own threads. PostThunk finds the object
 * through the Slot, appends under mutex_ and wakes WaitFor. Readers copy the vector under the same
 * lock. The free functions OfType, ReceiveStates, HasTick and Stopped filter such a copy and serve
 * as predicates for WaitFor.
 */
#include "TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/telvar-test-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it gets a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

// The folder is removed through the shell, with the path in single quotes.
TempDir::~TempDir() { RunCommand("rm -rf '" + path_ + "'"); }

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    // done is tested before the deadline, so a condition that already holds returns true even with
    // zero patience. Polls every 2 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int RunCommand(const std::string& command, std::string* output)
{
    // "2>&1" merges standard error into the captured text.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // pclose waits for the shell and returns its wait status.
    const int status = pclose(pipe);
    if (output) *output = text;
    // -1 when the shell was killed by a signal; otherwise its exit code, e.g. 127 when the shell
    // cannot find the command.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SpawnProgram(const std::vector<std::string>& args, const std::string& stdoutPath, const std::string& stderrPath,
                 const std::string& homeFolder)
{
    if (args.empty()) return -1;
    // Copies the arguments because argv needs non-const char pointers.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // With homeFolder set, the new HOME comes first and the loop skips every inherited HOME=
    // entry; rfind(..., 0) is a prefix test.
    if (!homeFolder.empty()) environment.push_back("HOME=" + homeFolder);
    for (char** e = environ; *e; ++e) {
        if (homeFolder.empty() || std::string(*e).rfind("HOME=", 0) != 0) environment.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so args[0] must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? static_cast<int>(pid) : -1;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AppendLe16(std::vector<uint8_t>& out, uint16_t v)
{
    // Little-endian: low byte first, e.g. 0x1234 is appended as 34 12.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t v)
{
    AppendLe16(out, static_cast<uint16_t>(v));
    AppendLe16(out, static_cast<uint16_t>(v >> 16));
}

void AppendTag(std::vector<uint8_t>& out, const char tag[4]) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> MakeWaveBytes(const WaveContent& content)
{
    std::vector<uint8_t> out;
    AppendTag(out, "RIFF");
    // Placeholder for the RIFF size, written once the whole file is built.
    AppendLe32(out, 0); // patched below
    AppendTag(out, "WAVE");
    AppendTag(out, "fmt ");
    AppendLe32(out, 16);
    // Frame (block align) size, e.g. 2 channels of 16 bits gives 4 bytes. The byte rate is rate
    // times frame, e.g. 8000 × 2 = 16000 for mono 16-bit.
    const uint16_t frame = static_cast<uint16_t>(content.channels * (content.bits / 8));
    AppendLe16(out, content.formatTag);
    AppendLe16(out, content.channels);
    AppendLe32(out, content.rate);
    AppendLe32(out, content.rate * frame);
    AppendLe16(out, frame);
    AppendLe16(out, content.bits);
    AppendTag(out, "data");
    // A non-negative dataSizeField replaces the real size, for building files whose header lies.
    AppendLe32(out, content.dataSizeField >= 0 ? static_cast<uint32_t>(content.dataSizeField)
                                               : static_cast<uint32_t>(content.data.size()));
    out.insert(out.end(), content.data.begin(), content.data.end());
    // RIFF chunks are padded to an even length; the pad byte is not counted in the data size.
    if (content.data.size() & 1) out.push_back(0);
    out.insert(out.end(), content.trailingChunk.begin(), content.trailingChunk.end());
    // Counts everything after the 8-byte RIFF header. Example: mono 16-bit with 4 data bytes and
    // no trailing chunk is 48 bytes, giving 40.
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 4, &riffSize, 4); // little-endian host
    return out;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    // The cast keeps the two's-complement bits, so -2 becomes FE FF.
    for (int16_t s : samples) AppendLe16(out, static_cast<uint16_t>(s));
    return out;
}

// If socket fails, fd_ is -1 and every Send returns false.
UdpSender::UdpSender(int port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), port_(port) {}

UdpSender::~UdpSender()
{
    if (fd_ >= 0) close(fd_);
}

bool UdpSender::Send(const uint8_t* data, size_t bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when the whole datagram was sent.
    return sendto(fd_, data, bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes);
}

TakenUdpPort::TakenUdpPort() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    // The port is left 0, so bind lets the kernel choose one, which getsockname then reads back.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw std::runtime_error("no UDP port");
    }
    port_ = ntohs(local.sin_port);
}

TakenUdpPort::~TakenUdpPort() { Release(); }

void TakenUdpPort::Release()
{
    if (fd_ >= 0) close(fd_);
    // Setting -1 makes a second Release, or the destructor after Release, close nothing.
    fd_ = -1;
}

bool SendInDatagrams(int port, const std::vector<uint8_t>& bytes, size_t datagramBytes,
                     const std::function<bool()>& mayGoOn)
{
    UdpSender sender(port);
    // datagramBytes must be non-zero, or at never advances. Example: 10 bytes in datagrams of 4
    // gives 4, 4, 2. Before each datagram, mayGoOn is polled every 1 ms until it allows the send.
    for (size_t at = 0; at < bytes.size(); at += datagramBytes) {
        while (mayGoOn && !mayGoOn()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!sender.Send(bytes.data() + at, std::min(datagramBytes, bytes.size() - at))) return false;
    }
    return true;
}

MessageQueueWindow::MessageQueueWindow()
{
    // base is Slot's first member, so the MvWindow pointer handed to the library is also the
    // Slot's address, which PostThunk casts back.
    window_.base.post = &PostThunk;
    window_.owner = this;
}

void MessageQueueWindow::PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam)
{
    auto* self = reinterpret_cast<Slot*>(window)->owner;
    const Message m{message, wParam, lParam, std::chrono::steady_clock::now()};
    // onPost runs on the poster's thread, outside the lock, before the message is queued.
    if (self->onPost) self->onPost(m);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.push_back(m);
    }
    // Waiters are woken after the lock is released, so they can take it at once.
    self->changed_.notify_all();
}

std::vector<MessageQueueWindow::Message> MessageQueueWindow::Messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool MessageQueueWindow::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                                 std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for tests pred first and after each wake, always under mutex_, and returns pred's final
    // value. pred must not call Messages or any other member that takes mutex_.
    return changed_.wait_for(lock, timeout, [&] { return pred(messages_); });
}

bool MessageQueueWindow::WaitForState(int state, std::chrono::milliseconds timeout)
{
    return WaitFor(
        [state](const std::vector<Message>& ms) {
            for (const auto& m : ms) {
                // Any queued state message counts, not only the latest one.
                if (m.message == MV_MSG_RECEIVE_STATE && m.wParam == state) return true;
            }
            return false;
        },
        timeout);
}

std::vector<MessageQueueWindow::Message> MessageQueueWindow::OfType(unsigned int type) const
{
    return testsupport::OfType(Messages(), type);
}

// Clearing does not wake waiters; they see the empty list at the next post.
void MessageQueueWindow::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

std::vector<MessageQueueWindow::Message> OfType(const std::vector<MessageQueueWindow::Message>& messages,
                                                unsigned int type)
{
    std::vector<MessageQueueWindow::Message> out;
    for (const auto& m : messages) {
        if (m.message == type) out.push_back(m);
    }
    return out;
}

std::vector<intptr_t> ReceiveStates(const std::vector<MessageQueueWindow::Message>& messages)
{
    std::vector<intptr_t> out;
    for (const auto& m : OfType(messages, MV_MSG_RECEIVE_STATE)) out.push_back(m.wParam);
    return out;
}

bool HasTick(const std::vector<MessageQueueWindow::Message>& messages)
{
    return std::any_of(messages.begin(), messages.end(),
                       [](const MessageQueueWindow::Message& m) { return m.message == MV_MSG_DISPLAY_TICK; });
}

bool Stopped(const std::vector<MessageQueueWindow::Message>& messages)
{
    // Only the last message counts, so any later message of any kind makes this false.
    return !messages.empty() && messages.back().message == MV_MSG_RECEIVE_STATE && messages.back().wParam == -1;
}

} // namespace testsupport
