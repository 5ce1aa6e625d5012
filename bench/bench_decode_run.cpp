// The wall time of a whole telvar-decode run on a one-second recording, beside that of
// `telvar-decode --version` (loading the program and its libraries): a batch user who
// decodes thousands of short files pays this for each. The goal is under 0.1 s on an
// idle machine, with no fixed waits on start or stop.
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kDecode = TELVAR_DECODE;

// A second of the satellite's idle signal as a 16-bit mono wave file at 8000/s.
std::string OneSecondFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/bench-decode-XXXXXX.wav";
        const int fd = ::mkstemps(name, 4);
        TestSignalSettings s;
        s.leadInS = 1.0;
        CTestSignal signal(s, {});
        std::vector<double> samples(8000);
        signal.Render(samples.data(), 8000);
        std::vector<int16_t> pcm;
        for (double v : samples) pcm.push_back(static_cast<int16_t>(std::lround(v)));
        const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        std::string header = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                             le32(16000) + le16(2) + le16(16) + "data" + le32(dataBytes);
        [[maybe_unused]] ssize_t written = ::write(fd, header.data(), header.size());
        written = ::write(fd, pcm.data(), dataBytes);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

void Run(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state) {
        std::vector<std::string> args{kDecode};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const int pid = testsupport::SpawnProgram(args);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("telvar-decode failed");
        }
    }
}

void BM_DecodeOneSecondFile(benchmark::State& state) { Run(state, {OneSecondFile()}); }
void BM_DecodeVersionOnly(benchmark::State& state) { Run(state, {"--version"}); }

} // namespace

BENCHMARK(BM_DecodeOneSecondFile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DecodeVersionOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
