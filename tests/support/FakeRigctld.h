#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A rigctld of the test's own on a free port of 127.0.0.1, over real sockets: it
// answers as Hamlib's "NET rigctl" model expects, for a radio of 150 kHz to 1.5 GHz,
// or misbehaves as told. Every connection is served on a thread of its own; all
// end with the object.
class FakeRigctld {
public:
    enum class Answer {
        kWhole,
        kDribble, // one byte every kDribblePause, and the answer never ends
        kSilent,  // none at all; the connection stays open
        kHangUp,  // the connection closed instead of an answer
    };
    struct Behaviour {
        std::string frequency = "145000000"; // the answer to "f"
        Answer opening = Answer::kWhole;     // to every command but the frequency's
        Answer reading = Answer::kWhole;     // to "f"
        Answer setting = Answer::kWhole;     // to "F": after "RPRT 0", to the reading back that follows
    };
    static constexpr std::chrono::milliseconds kDribblePause{100};

    explicit FakeRigctld(const Behaviour& behaviour);
    ~FakeRigctld();
    FakeRigctld(const FakeRigctld&) = delete;
    FakeRigctld& operator=(const FakeRigctld&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Every command received, in order, over all connections.
    std::vector<std::string> Commands() const;
    bool Received(const std::string& commandStart) const;
    // How many commands began so.
    int Count(const std::string& commandStart) const;
    int Connections() const { return connections_; }
    // Connections the client has closed (this end saw their end).
    int ClosedByClient() const { return closedByClient_; }

private:
    void Accept();
    void Serve(int fd);
    // False when the client went or the server is ending.
    bool Send(int fd, const std::string& text, Answer how);

    const Behaviour behaviour_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> ending_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closedByClient_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_; // under mutex_
    std::vector<std::thread> threads_;  // under mutex_
    std::thread acceptor_;
};

} // namespace testsupport
