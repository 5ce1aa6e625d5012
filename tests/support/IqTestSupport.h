#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// The tests' independent writer of SDR recordings (iq_from_audio.py, numpy): the
// receiver's audio in wavePath turned into IQ samples at out. arguments: the
// script's options ("--rate 250000 --format cu8 --carrier 104800 --sigmf 145.8e6").
// Returns the script's exit status; its output in *output.
int WriteIqFromAudio(const std::string& wavePath, const std::string& out, const std::string& arguments,
                     std::string* output = nullptr);

// The folder of the tests' SoapySDR module (a device that plays a recording, driver
// "telvarfile"), made SoapySDR's plugin path for this process.
void UseSoapyTestModule();
std::string SoapyTestModuleFolder();

// An rtl_tcp server of the test's own: it greets as rtl_tcp does (or with the bytes it
// is given), records every command it receives, and streams its samples as fast as the
// client takes them. After the samples it keeps the connection open, as a receiver
// does, or closes it; it takes one connection or many.
class RtlTcpTestServer {
public:
    struct Options {
        std::vector<uint8_t> greeting; // empty: "RTL0", an R820T with 29 gain steps
        bool greet = true;             // false: says nothing at all
        std::vector<uint8_t> samples;  // cu8
        bool closeAfterSamples = false;
        bool oneConnectionOnly = false;
        int port = 0; // 0: any free one
    };

    explicit RtlTcpTestServer(Options options);
    ~RtlTcpTestServer();
    RtlTcpTestServer(const RtlTcpTestServer&) = delete;
    RtlTcpTestServer& operator=(const RtlTcpTestServer&) = delete;

    int Port() const { return port_; }
    // The commands received, in order: (command, value).
    std::vector<std::pair<int, uint32_t>> Commands() const;
    int Connections() const { return connections_; }

private:
    void Serve();
    void ServeConnection(int fd);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, uint32_t>> commands_; // under mutex_
    std::thread thread_;
};

} // namespace testsupport
