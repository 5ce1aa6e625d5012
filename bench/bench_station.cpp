// telvar-station's share of a core while it receives 48 kHz UDP audio with each
// detector: the real program, sent a minute of a synthesized pass at ten times real
// time, its CPU time read from the system when it has ended. The goal is under 1 % of
// one core per second of audio with the standard detector.
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kAudioSeconds = 60.0;
constexpr double kSpeed = 10.0;
constexpr int kFramesPerDatagram = 736; // 1472 bytes

std::vector<int16_t> Pass()
{
    TestSignalSettings s;
    s.sampleRateHz = kRate;
    s.noise = true;
    s.ebN0Db = 12;
    CSampleBlockMaker maker(1, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(maker.Make("AEK"[i % 3], 11.0 * i));
    std::vector<int16_t> pcm;
    for (double x : CTestSignal(s, blocks).RenderAll()) pcm.push_back(static_cast<int16_t>(std::lround(x)));
    pcm.resize(static_cast<size_t>(kAudioSeconds * kRate));
    return pcm;
}

int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The station's CPU seconds for the pass, or a negative number when it did not run.
double StationCpuSeconds(const std::vector<int16_t>& pcm, const char* detector)
{
    const int port = FreeUdpPort();
    const int pid = testsupport::SpawnProgram({TELVAR_STATION, "--udp", "127.0.0.1:" + std::to_string(port), "--rate",
                                               std::to_string(kRate), "--detector", detector});
    if (pid < 0) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(1)); // listening

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0, n = 0; at < pcm.size(); at += kFramesPerDatagram, ++n) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(n * kFramesPerDatagram / (kRate * kSpeed)));
        const size_t frames = std::min<size_t>(kFramesPerDatagram, pcm.size() - at);
        ::sendto(fd, pcm.data() + at, frames * 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void BM_StationCpuPerSecondOfUdpAudio(benchmark::State& state, const char* detector)
{
    const std::vector<int16_t> pcm = Pass();
    double cpu = 0;
    for (auto _ : state) {
        cpu = StationCpuSeconds(pcm, detector);
        if (cpu < 0) {
            state.SkipWithError("telvar-station did not run");
            return;
        }
        state.SetIterationTime(cpu);
    }
    state.counters["percent_of_a_core"] = 100.0 * cpu / kAudioSeconds;
    state.counters["audio_s"] = kAudioSeconds;
}

BENCHMARK_CAPTURE(BM_StationCpuPerSecondOfUdpAudio, standard, "standard")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_StationCpuPerSecondOfUdpAudio, coherent, "coherent")->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
