/*
 * Runs a real rigctld as a child process for tests and checks it through a second client, rigctl.
 * The constructor picks the port once through FreePort, so every Start after the first listens on
 * the same port again. Start first kills any earlier child, then polls Answers (a bare TCP
 * connect) until the server listens or the child exits. Kill sends SIGKILL and reaps the child,
 * and the destructor calls it, so the child is gone when the object is. ReadFrequency and
 * SetFrequency run rigctl through RunCommand against Address.
 */
#include "RigctldProcess.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// Hamlib 4.5 keeps 752 bytes of every rig_open after a process's first, past rig_close
// and rig_cleanup; a test that reconnects to rigctld opens twice.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libhamlib.so\n";
}
#endif

namespace testsupport {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now: the system's choice for port 0.
int FreePort()
{
    // Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The
    // socket closes before the return, so the port is free only at that moment. Returns 0 when
    // bind or getsockname fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

} // namespace

// Zero only when both lookups succeed, since && stops at the first failing command.
bool RigctldProcess::Installed() { return RunCommand("command -v rigctld && command -v rigctl") == 0; }

RigctldProcess::RigctldProcess() : port_(FreePort()) {}

RigctldProcess::~RigctldProcess() { Kill(); }

bool RigctldProcess::Start()
{
    // Reaps a still-running earlier child before spawning again on the same port.
    Kill();
    const std::string port = std::to_string(port_);
    // "-m 1" is Hamlib's dummy model, "-T" the listen address and "-t" the port.
    std::vector<std::string> args{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the spawn call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH and returns an error number, not -1, when it fails.
    const int spawned = posix_spawnp(&pid_, "rigctld", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    // Up to 20 s for a busy machine; a rigctld that exits (its port was taken) ends the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (Answers()) return true;
        int status = 0;
        // With WNOHANG this returns the pid only once the child has exited, and that also reaps
        // it. Clearing pid_ stops Kill from signalling a pid the system may reuse.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the child keeps running with pid_ set, so Kill or the destructor still ends it.
    return false;
}

void RigctldProcess::Kill()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Waiting after SIGKILL reaps the child, so no zombie is left.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool RigctldProcess::Answers() const
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port_);
    // A successful connect means something listens on the port. Each call uses a new socket and
    // closes it at once.
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

long long RigctldProcess::ReadFrequency() const
{
    std::string out;
    // "-m 2" is Hamlib's network client model, and "f" reads the frequency.
    if (RunCommand("rigctl -m 2 -r " + Address() + " f", &out) != 0) return -1;
    char* end = nullptr;
    const long long hz = std::strtoll(out.c_str(), &end, 10);
    // strtoll reads the leading digits, so "145800000\n" gives 145800000. Output with no number
    // leaves end at the start, which gives -1.
    return end != out.c_str() ? hz : -1;
}

bool RigctldProcess::SetFrequency(long long hz) const
{
    // "F" sets the frequency; success is judged by rigctl's exit status alone.
    return RunCommand("rigctl -m 2 -r " + Address() + " F " + std::to_string(hz)) == 0;
}

} // namespace testsupport
