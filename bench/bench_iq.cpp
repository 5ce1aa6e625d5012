// SDR input at an RTL-SDR's usual 2.048 MS/s of cu8: the front end on its own, the
// whole chain from a file to decoded blocks (telvar-decode's work, CPU time of every
// thread together), and an hour of input through the block source and the receive
// cycle with the memory it holds at the start and at the end.
#include "CoherentDemodulator.h"
#include "IqBlockSource.h"
#include "ReceiveCycle.h"
#include "ReceiveSession.h"
#include "SampleBlocks.h"
#include "SoftwareRig.h"
#include "TestSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kRate = 2048000.0;
constexpr double kOffsetHz = 150000.0;
constexpr double kTwoPi = 6.283185307179586;

// A pass of two blocks as an RTL-SDR records it: cu8, the carrier 2 kHz above the
// expected offset and drifting at 20 Hz/s, noise at an Eb/N0 of 16 dB over the whole band.
std::vector<uint8_t> Cu8Pass(double* seconds)
{
    TestSignalSettings s;
    s.sampleRateHz = kRate;
    s.toneHz = kOffsetHz + 2000;
    s.driftHzPerS = 20;
    s.amplitude = 0.2;
    s.leadInS = 0.5;
    s.gapS = 0.3;
    CSampleBlockMaker maker(2, CSampleBlockMaker::DefaultStartUtc());
    const std::vector<TelemetryBlock> blocks = {maker.Make('A', 0.5), maker.Make('E', 11.5)};
    TestSignalSettings quadrature = s;
    quadrature.steps.push_back({0.0, 0.0, -kTwoPi / 4});
    CTestSignal i(s, blocks);
    CTestSignal q(quadrature, blocks);
    *seconds = i.DurationS();
    // Eb/N0 of 16 dB is 10^1.6 ≈ 39.8 as a ratio, and the noise spreads over the whole sample
    // rate, so sigma grows with the square root of kRate: 0.2 * sqrt(2048000 / (4 * 400 * 39.8)) ≈
    // 0.2 * 5.67 ≈ 1.13 per channel.
    const double sigma = s.amplitude * std::sqrt(kRate / (4.0 * 400.0 * std::pow(10.0, 1.6)));
    CGaussianNoise noise(9);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(2 * i.TotalSamples()));
    std::vector<double> re(65536), im(65536);
    int n;
    // Render returns how many samples it produced and 0 once the pass is over; Q is asked for
    // exactly the same count, so both channels end together.
    while ((n = i.Render(re.data(), 65536)) > 0) {
        q.Render(im.data(), n);
        for (int k = 0; k < n; ++k) {
            // Maps -1..1 onto 0..255 around 127.5: a value of 0 becomes 127.5 and rounds to 128,
            // while 1.2 would be 280.5.
            const double x = 127.5 + 127.5 * (re[k] + sigma * noise.Next());
            const double y = 127.5 + 127.5 * (im[k] + sigma * noise.Next());
            // Clamped before the cast so the conversion to uint8_t only ever sees 0..255, such as
            // 280.5 becoming 255.
            bytes.push_back(static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, x)))));
            bytes.push_back(static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, y)))));
        }
    }
    return bytes;
}

// The recording is built once, on the first call, and then shared by every benchmark in this
// binary; its duration is filled by that same first call and reported on each later one.
const std::vector<uint8_t>& Pass(double* seconds)
{
    static double duration = 0;
    static const std::vector<uint8_t> bytes = Cu8Pass(&duration);
    *seconds = duration;
    return bytes;
}

void BM_FrontEndAt2048kSps(benchmark::State& state)
{
    double seconds = 0;
    const std::vector<uint8_t>& bytes = Pass(&seconds);
    CIqFrontEnd frontEnd(kRate, IqTuning::kDefaultSearchHalfWidthHz);
    frontEnd.SetTuningHz(kOffsetHz + 400);
    // Sized for the largest input the front end takes and the most audio that input can produce.
    std::vector<IqSample> samples(CIqFrontEnd::kMaxInput);
    std::vector<double> audio(CIqFrontEnd::MaxOutput(CIqFrontEnd::kMaxInput));
    const size_t total = bytes.size() / 2;
    size_t at = 0;
    for (auto _ : state) {
        ConvertIqSamples(IqFormat::kCu8, bytes.data() + 2 * at, CIqFrontEnd::kMaxInput, samples.data());
        benchmark::DoNotOptimize(frontEnd.Process(samples.data(), CIqFrontEnd::kMaxInput, audio.data()));
        // at counts samples, not bytes; it moves on only while the chunk after this one still lies
        // within the recording, so a read never runs past the end. With a total of 5 chunks, at
        // visits 0, 1, 2 and 3 chunks and then goes back to 0.
        at = at + 2 * CIqFrontEnd::kMaxInput < total ? at + CIqFrontEnd::kMaxInput : 0;
    }
    // As a rate this counter is divided by the time taken, so it reads as seconds of input handled
    // per second, a multiple of real time.
    const double inputSeconds = static_cast<double>(state.iterations()) * CIqFrontEnd::kMaxInput / kRate;
    state.counters["x_realtime"] = benchmark::Counter(inputSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrontEndAt2048kSps)->Unit(benchmark::kMicrosecond);

// telvar-decode --iq on the file: reading, front end, search, detector, software rig.
void BM_DecodeCu8FileAt2048kSps(benchmark::State& state)
{
    double seconds = 0;
    const std::vector<uint8_t>& bytes = Pass(&seconds);
    char path[] = "/tmp/telvar-bench-XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as a failure as well as a failed open.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    close(fd);
    IqSourceSettings settings;
    settings.source = path;
    settings.format = IqFormat::kCu8;
    settings.sampleRateHz = kRate;
    settings.tuning.offsetHz = kOffsetHz;
    int good = 0;
    for (auto _ : state) {
        // A new session each iteration, so every run opens the file and starts the detector from
        // the beginning.
        CReceiveSession session;
        session.SelectDetector(MV_DETECTOR_COHERENT);
        std::string error;
        if (!session.StartIq(settings, CReceiveSession::Tuning{}, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Reset here so the counter reports the good blocks of the last run alone.
        good = 0;
        for (CReceiveSession::Event e = session.Next(); e.kind != CReceiveSession::Event::kEnd; e = session.Next()) {
            if (e.kind == CReceiveSession::Event::kBlock && e.block.good) ++good;
        }
    }
    std::remove(path);
    state.counters["good_blocks"] = good;
    // Divided by the process's CPU time: three runs of a 24 s pass that take 0.72 s of CPU
    // together would read as 100x.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeCu8FileAt2048kSps)->MeasureProcessCPUTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The pass, played again and again, for as long as a live SDR would run.
class CReplayedInput final : public IqInput {
public:
    // left_ counts the samples still to deliver; an hour is 7,372,800,000 samples, beyond the
    // range of int. bytes_ refers to the vector passed in, which must outlive this input.
    CReplayedInput(const std::vector<uint8_t>& bytes, double seconds) : bytes_(bytes), left_(seconds * kRate) {}
    int Open() override { return 0; }
    int Read(IqSample* out, int count) override
    {
        const size_t samples = bytes_.size() / 2;
        // The smallest of the request, what is left and what remains before the end of the
        // recording, so one read never crosses the end; once left_ reaches 0 Read returns 0.
        const int n = static_cast<int>(std::min<double>({static_cast<double>(count), left_, double(samples - at_)}));
        ConvertIqSamples(IqFormat::kCu8, bytes_.data() + 2 * at_, static_cast<size_t>(n), out);
        // Back to the start of the recording when a read ends exactly at its end.
        at_ = (at_ + n) % samples;
        left_ -= n;
        return n;
    }
    void Close() override {}
    double SampleRateHz() const override { return kRate; }
    double CentreHz() const override { return 145.8e6; }
    bool IsLive() const override { return false; }
    std::string Name() const override { return "the pass, replayed"; }

private:
    const std::vector<uint8_t>& bytes_;
    double left_;
    size_t at_ = 0;
};

// The second field of /proc/self/statm is resident pages; with 4096-byte pages, 3000 pages give
// 12000 kB. If the file cannot be read the result is 0.
long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// An hour at 2.048 MS/s through the block source and the worker's cycle, as the
// worker runs them; the memory held after the first minute and at the end.
void BM_AnHourOfInput(benchmark::State& state)
{
    double seconds = 0;
    const std::vector<uint8_t>& bytes = Pass(&seconds);
    long afterAMinute = 0;
    long atTheEnd = 0;
    int good = 0;
    for (auto _ : state) {
        CIqBlockSource source(std::make_unique<CReplayedInput>(bytes, 3600.0), IqTuning{kOffsetHz, 5000, 1600, true});
        CSpectrumAnalyzer spectrum;
        CReceiveCycle cycle(spectrum);
        CCoherentDemodulator detector;
        detector.SetChipEdges(ChipEdges::kRounded); // as the receiver sets it for an SDR
        detector.SetBlockListener([&good](bool crcGood) { good += crcGood ? 1 : 0; });
        // The source is opened with the block size before the cycle and rig start.
        if (source.Open(CReceiveCycle::kSamplesPerBlock) != 0) {
            state.SkipWithError(source.Reason().c_str());
            break;
        }
        cycle.Start(detector);
        CSoftwareRig rig;
        rig.Begin(source, detector.ReceiveFrequency());
        std::vector<double> block(CReceiveCycle::kSamplesPerBlock);
        // The loop stops at the first short block, which comes once the replayed input has
        // delivered its hour.
        for (long n = 0; source.ReadBlock(block.data()) == CReceiveCycle::kSamplesPerBlock; ++n) {
            // The state the cycle returns feeds both the source and the rig; any state other than
            // reading or searching is passed to the rig as lost.
            const int blockState = cycle.Process(block.data(), true);
            source.AfterBlock(detector.ReceiveFrequency(), blockState, true);
            rig.Track(detector.ReceiveFrequency(), detector.DriftRate(),
                      blockState == MV_STATE_READING_BLOCK        ? RigSignal::kReadingBlock
                      : blockState == MV_STATE_SEARCHING_FOR_SYNC ? RigSignal::kSearchingForSync
                                                                  : RigSignal::kLost);
            // Blocks per minute at 8000 samples/s: with 2048-sample blocks, 480000 / 2048
            // truncates to 234.
            if (n == 60 * 8000 / CReceiveCycle::kSamplesPerBlock) afterAMinute = ResidentKilobytes();
        }
        // Measured while the source, cycle and detector are all still alive.
        atTheEnd = ResidentKilobytes();
    }
    state.counters["resident_after_1_min_kB"] = static_cast<double>(afterAMinute);
    state.counters["growth_in_59_min_kB"] = static_cast<double>(atTheEnd - afterAMinute);
    state.counters["good_blocks"] = good;
    state.counters["x_realtime"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// One iteration only, because a single run covers the whole hour.
BENCHMARK(BM_AnHourOfInput)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
