// The decoder's sensitivity: for Eb/N0 from 6 to 13 dB, the share of telemetry
// blocks that each detector delivers with a good CRC and the bytes that were sent,
// beside the limit of each way of detection for the sync word and block (4144
// bits), and the implementation loss of each detector at 50 % and 90 % of blocks.
// Both detectors see the same noise.
//
// Ideal differential detection: bit error rate 0.5·exp(-Eb/N0), the bits taken as
// independent. Ideal coherent detection with differential decoding: each bit's
// phase is decided wrongly with p = Q(√(2·Eb/N0)), and a block comes through only
// when all 4145 phases behind its 4144 bits are right, (1 - p)^4145. (One wrong
// phase spoils two bits, so the bit error rate 2p(1 - p) with the bits taken as
// independent would count most lost blocks twice and put the limit 0.35 dB too
// high: 50 % at 8.50 dB instead of 8.08.)
//
// Two conditions: the tone on the receive frequency (one long signal of all the
// blocks), and a "worked" pass: each block sent alone after half a second of idle
// bytes, starting 20 Hz above the receive frequency and drifting at 3 Hz/s.
//
// --clock-ppm P gives each signal (the long one of each level, each worked block)
// a bit clock off by an error drawn evenly from -P to +P ppm; --amplitude A sets the
// tone's peak on the 16-bit scale (default 4000), the samples rounded as a
// recording holds them. Each detector runs in the receive cycle the library's
// worker runs (CReceiveCycle); --afc turns its signal search on.
//
// --iq RATE sends every signal as an SDR gives it instead: complex samples at RATE,
// the carrier 8 kHz from the SDR's centre, with complex noise of the same Eb/N0
// (Eb = A²·Tb, N0 = 2σ²/fs for each of I and Q), through the SDR front end tuned to
// put the carrier where the audio has its tone. The rows then show what the front
// end costs against the audio table of the same seeds. --iq-delay N puts N samples of
// silence ahead of each signal: its chips then fall N/RATE seconds later against the
// audio's samples (a real stream puts them anywhere), with the same noise. The
// coherent detector is told then, as the receiver tells it for an SDR, that the
// front end's filters round the chips' edges.
//
// --sound-card sends every signal as audio the way a sound card samples it instead:
// the chips pass an anti-alias filter before the samples are taken, so that their
// edges are rounded as any real audio rounds them. --rounded-edges tells the
// coherent detector so for audio too.
//
// With --tracking, instead: both detectors on blocks at 11 dB whose carrier drifts
// fast, steps as a rig following the drift makes it step, or jumps in phase.
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "FirDecimator.h"
#include "IqFrontEnd.h"
#include "ReceiveCycle.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 2048;
constexpr int kBitsPerBlock = 4144; // sync word and 514 bytes
constexpr double kLowestDb = 6.0;
constexpr double kHighestDb = 13.0;
constexpr double kStepDb = 0.5;
constexpr int kLevels = static_cast<int>((kHighestDb - kLowestDb) / kStepDb) + 1;
constexpr double kWorkedOffsetHz = 20.0;
constexpr double kWorkedDriftHzPerS = 3.0;

double gClockPpm = 0.0;
double gAmplitude = 4000.0; // leaves room for the noise at 6 dB
bool gAfc = false;
double gIqRateHz = 0.0; // 0: audio
int gIqDelaySamples = 0;
bool gSoundCard = false;
bool gRoundedEdges = false; // the coherent detector told the audio rounds the chips' edges
// The levels measured, as indices from kLowestDb; a level keeps its seed whatever the range.
int gFirstLevel = 0;
int gLastLevel = kLevels - 1;
constexpr double kIqCarrierHz = 8000.0; // from the SDR's centre, where the audio has 1600 Hz

double LevelDb(int level) { return kLowestDb + kStepDb * level; }

double DifferentialShare(double ebN0Db)
{
    const double bitErrorRate = 0.5 * std::exp(-std::pow(10.0, ebN0Db / 10.0));
    return std::pow(1.0 - bitErrorRate, kBitsPerBlock);
}

double CoherentShare(double ebN0Db)
{
    const double p = 0.5 * std::erfc(std::sqrt(std::pow(10.0, ebN0Db / 10.0))); // Q(√(2·Eb/N0))
    return std::pow(1.0 - p, kBitsPerBlock + 1);
}

using Limit = double (*)(double ebN0Db);

// The Eb/N0 at which the limit delivers this share of blocks.
double LimitDbFor(Limit limit, double share)
{
    double low = 0.0;
    double high = 20.0;
    for (int i = 0; i < 60; ++i) {
        const double middle = 0.5 * (low + high);
        (limit(middle) < share ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// One detector's run over the blocks of one condition: which sent blocks came out
// good and intact, and how many good blocks matched nothing that was sent.
class CTally {
public:
    explicit CTally(std::function<std::unique_ptr<Detector>()> make) : make_(std::move(make)) {}

    void Begin(const std::vector<TelemetryBlock>* sent)
    {
        sent_ = sent;
        found_.assign(sent->size(), false);
        detector_ = make_();
        detector_->SetBlockListener([this](bool crcGood) {
            if (crcGood) Check();
        });
        cycle_.Start(*detector_);
    }
    // The worker's cycle: spectrum, input level, the search only with --afc, the detector.
    void Process(const double* samples) { cycle_.Process(samples, gAfc); }
    void Shift(int hz) { detector_->ShiftFrequency(hz); }
    void End()
    {
        for (bool f : found_) decoded_ += f ? 1 : 0;
        detector_.reset();
    }

    int Decoded() const { return decoded_; }
    int Wrong() const { return wrong_; }
    void Clear() { decoded_ = wrong_ = 0; }

private:
    void Check()
    {
        TelemetryBlock block;
        detector_->GetDataBlock(block.data());
        for (size_t i = 0; i < sent_->size(); ++i) {
            if ((*sent_)[i] == block) {
                found_[i] = true;
                return;
            }
        }
        ++wrong_;
    }

    std::function<std::unique_ptr<Detector>()> make_;
    std::unique_ptr<Detector> detector_;
    CSpectrumAnalyzer spectrum_;
    CReceiveCycle cycle_{spectrum_};
    const std::vector<TelemetryBlock>* sent_ = nullptr;
    std::vector<bool> found_;
    int decoded_ = 0;
    int wrong_ = 0;
};

// A step the rig reports: the detectors are told before audio block atBlock.
struct ReportedStep {
    size_t atBlock = 0;
    int hz = 0;
};

// The signal as an SDR's samples, through the front end, to the detectors in blocks.
void RunIq(const TestSignalSettings& audio, const std::vector<TelemetryBlock>& blocks,
           const std::vector<CTally*>& tallies)
{
    constexpr double kPi = 3.141592653589793;
    TestSignalSettings inPhase = audio;
    inPhase.sampleRateHz = gIqRateHz;
    inPhase.toneHz = audio.toneHz + kIqCarrierHz - MV_DEFAULT_RECEIVE_HZ;
    inPhase.amplitude = audio.amplitude / 32768.0;
    inPhase.noise = false;
    TestSignalSettings quadrature = inPhase;
    quadrature.steps.insert(quadrature.steps.begin(), ToneStep{0.0, 0.0, -kPi / 2}); // cos(x - 90°) = sin x
    CTestSignal i(inPhase, blocks);
    CTestSignal q(quadrature, blocks);
    const double ebN0 = std::pow(10.0, audio.ebN0Db / 10.0);
    const double sigma = inPhase.amplitude * std::sqrt(gIqRateHz / (2.0 * 400.0 * ebN0));
    CGaussianNoise noise(audio.seed);
    CIqFrontEnd frontEnd(gIqRateHz, 5000.0); // as planned for the default wide search
    frontEnd.SetTuningHz(kIqCarrierHz + CIqFrontEnd::kAudioCentreHz - MV_DEFAULT_RECEIVE_HZ);

    std::vector<double> re(CIqFrontEnd::kMaxInput), im(CIqFrontEnd::kMaxInput);
    std::vector<IqSample> samples(CIqFrontEnd::kMaxInput);
    std::vector<double> audioOut(CIqFrontEnd::MaxOutput(CIqFrontEnd::kMaxInput));
    std::vector<double> block(kBlock);
    size_t held = 0;
    const auto take = [&](const double* from, int count) {
        for (int k = 0; k < count; ++k) {
            block[held++] = from[k];
            if (held == block.size()) {
                for (CTally* t : tallies) t->Process(block.data());
                held = 0;
            }
        }
    };
    int n;
    // silence, during the filters' start-up, so that the noise on the signal stays the same
    std::fill(samples.begin(), samples.end(), IqSample());
    for (int delayed = 0; delayed < gIqDelaySamples; delayed += n) {
        n = std::min(gIqDelaySamples - delayed, CIqFrontEnd::kMaxInput);
        take(audioOut.data(), frontEnd.Process(samples.data(), n, audioOut.data()));
    }
    while ((n = i.Render(re.data(), CIqFrontEnd::kMaxInput)) > 0) {
        q.Render(im.data(), n);
        for (int k = 0; k < n; ++k) {
            const double x = re[k] + sigma * noise.Next();
            const double y = im[k] + sigma * noise.Next();
            samples[static_cast<size_t>(k)] = IqSample(static_cast<float>(x), static_cast<float>(y));
        }
        take(audioOut.data(), frontEnd.Process(samples.data(), n, audioOut.data()));
    }
    if (held > 0) {
        std::fill(block.begin() + static_cast<long>(held), block.end(), 0.0);
        for (CTally* t : tallies) t->Process(block.data());
    }
}

// The audio as a sound card samples it: the chips, rendered at six times the rate,
// pass a sharp anti-alias filter (flat to 3600 Hz, 80 dB down from 4000 Hz) before
// the samples are taken, so that each chip's edges are rounded as any real input
// rounds them; the noise is white at 8000 samples/s as before.
void RunSoundCard(const TestSignalSettings& audio, const std::vector<TelemetryBlock>& blocks,
                  const std::vector<CTally*>& tallies)
{
    constexpr int kOversampling = 6;
    TestSignalSettings fine = audio;
    fine.sampleRateHz = audio.sampleRateHz * kOversampling;
    fine.noise = false;
    CTestSignal signal(fine, blocks);
    const double ebN0 = std::pow(10.0, audio.ebN0Db / 10.0);
    const double sigma = audio.amplitude * std::sqrt(audio.sampleRateHz / (4.0 * 400.0 * ebN0));
    CGaussianNoise noise(audio.seed);
    const size_t fineBlock = static_cast<size_t>(kBlock) * kOversampling;
    CFirDecimator antiAlias(kOversampling, fine.sampleRateHz, 3600.0, 4000.0, 80.0, fineBlock);
    std::vector<double> rendered(fineBlock);
    std::vector<IqSample> in(fineBlock), out(fineBlock);
    std::vector<double> block(kBlock);
    size_t held = 0;
    int n;
    while ((n = signal.Render(rendered.data(), static_cast<int>(fineBlock))) > 0) {
        for (int k = 0; k < n; ++k) in[static_cast<size_t>(k)] = IqSample(static_cast<float>(rendered[k]), 0.0f);
        const size_t m = antiAlias.Process(in.data(), static_cast<size_t>(n), out.data());
        for (size_t k = 0; k < m; ++k) {
            block[held++] = out[k].real() + sigma * noise.Next();
            if (held == block.size()) {
                for (CTally* t : tallies) t->Process(block.data());
                held = 0;
            }
        }
    }
    if (held > 0) {
        std::fill(block.begin() + static_cast<long>(held), block.end(), 0.0);
        for (CTally* t : tallies) t->Process(block.data());
    }
}

// One signal through several detectors at once.
void Run(const TestSignalSettings& s, const std::vector<TelemetryBlock>& blocks, const std::vector<CTally*>& tallies,
         const ReportedStep& reported = {})
{
    for (CTally* t : tallies) t->Begin(&blocks);
    if (gIqRateHz > 0) {
        RunIq(s, blocks, tallies);
        for (CTally* t : tallies) t->End();
        return;
    }
    if (gSoundCard) {
        RunSoundCard(s, blocks, tallies);
        for (CTally* t : tallies) t->End();
        return;
    }
    CTestSignal signal(s, blocks);
    std::vector<double> samples(kBlock);
    int n;
    for (size_t block = 0; (n = signal.Render(samples.data(), kBlock)) > 0; ++block) {
        std::fill(samples.begin() + n, samples.end(), 0.0);
        if (gAmplitude != 4000.0) {
            for (double& x : samples) x = std::max(-32768.0, std::min(32767.0, std::round(x)));
        }
        for (CTally* t : tallies) {
            if (reported.hz != 0 && block == reported.atBlock) t->Shift(reported.hz);
            t->Process(samples.data());
        }
    }
    for (CTally* t : tallies) t->End();
}

std::unique_ptr<Detector> MakeStandard() { return std::make_unique<CDemodulator>(); }
// As the receiver sets it up for the source: an SDR's front end rounds the chips' edges.
std::unique_ptr<Detector> MakeCoherent()
{
    auto detector = std::make_unique<CCoherentDemodulator>();
    if (gIqRateHz > 0 || gRoundedEdges) detector->SetChipEdges(ChipEdges::kRounded);
    return detector;
}

// -1 to 1, the same for a seed on every machine.
double EvenFromSeed(uint64_t seed)
{
    uint64_t z = seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return 2.0 * static_cast<double>(z >> 11) / 9007199254740992.0 - 1.0;
}

TestSignalSettings Noisy(double ebN0Db, uint64_t seed)
{
    TestSignalSettings s;
    s.amplitude = gAmplitude;
    s.clockErrorPpm = gClockPpm * EvenFromSeed(seed);
    s.noise = true;
    s.ebN0Db = ebN0Db;
    s.seed = seed;
    s.leadInS = 0.5;
    s.gapS = 0.2;
    return s;
}

const char kTypes[] = "AEKLMN";

// All the blocks in one signal, the tone on the receive frequency.
void RunOnFrequency(double ebN0Db, int count, uint64_t seed, const std::vector<CTally*>& tallies)
{
    const TestSignalSettings s = Noisy(ebN0Db, seed);
    const CTestSignal plan(s, std::vector<TelemetryBlock>(static_cast<size_t>(count)));
    CSampleBlockMaker maker(seed, CSampleBlockMaker::DefaultStartUtc());
    std::vector<TelemetryBlock> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(maker.Make(kTypes[i % 6], plan.BlockStartS(static_cast<size_t>(i))));
    Run(s, blocks, tallies);
}

// Each block alone, 20 Hz off at the start and drifting; a new receive each time.
void RunWorked(double ebN0Db, int count, uint64_t seed, const std::vector<CTally*>& tallies)
{
    CSampleBlockMaker maker(seed, CSampleBlockMaker::DefaultStartUtc());
    for (int i = 0; i < count; ++i) {
        TestSignalSettings s = Noisy(ebN0Db, seed * 1000003 + static_cast<uint64_t>(i));
        s.offsetHz = kWorkedOffsetHz;
        s.driftHzPerS = kWorkedDriftHzPerS;
        Run(s, {maker.Make(kTypes[i % 6], s.leadInS)}, tallies);
    }
}

// Conditions that make the carrier loop work, each block sent alone at 11 dB.
struct TrackingCase {
    const char* name;
    double driftHzPerS;
    double stepHz;           // how far the tone steps; 0: no step
    double stepEveryS;       // 0: one step, in the middle of the block; else steps all along
    double phaseJumpDegrees; // with each step; -1: a different one for every block
    double reportedLagS;     // > 0: the rig reports the step, the audio follows this much later
};

const TrackingCase kTrackingCases[] = {
    {"drift 20 Hz/s", 20, 0, 0, 0, 0},
    {"drift 30 Hz/s", 30, 0, 0, 0, 0},
    {"drift -30 Hz/s", -30, 0, 0, 0, 0},
    {"rig following 5 Hz/s in 10 Hz steps", 5, -10, 2.0, 0, 0},
    {"rig following 30 Hz/s in 10 Hz steps", 30, -10, 1.0 / 3, 0, 0},
    {"rig following 5 Hz/s in 20 Hz steps", 5, -20, 4.0, 0, 0},
    {"rig following 30 Hz/s in 20 Hz steps", 30, -20, 2.0 / 3, 0, 0},
    {"one unreported 40 Hz step", 0, 40, 0, 0, 0},
    {"50 Hz step reported, the audio 0.3 s later", 0, 50, 0, 0, 0.3},
    {"-50 Hz step reported, the audio 0.6 s later", 0, -50, 0, 0, 0.6},
    {"10 Hz step with a phase jump, any angle", 0, 10, 0, -1, 0},
    {"phase jump of 60 degrees", 0, 0, 0, 60, 0},
    {"phase jump of 80 degrees", 0, 0, 0, 80, 0},
};
constexpr double kTrackingDb = 11.0;

void RunTracking(const TrackingCase& c, int count, uint64_t seed, const std::vector<CTally*>& tallies)
{
    CSampleBlockMaker maker(seed, CSampleBlockMaker::DefaultStartUtc());
    for (int i = 0; i < count; ++i) {
        TestSignalSettings s = Noisy(kTrackingDb, seed * 1000003 + static_cast<uint64_t>(i));
        s.driftHzPerS = c.driftHzPerS;
        // where the steps fall against the chips and the audio blocks differs from block to block
        const double spread = std::fmod(0.618034 * i, 1.0);
        const double degrees = c.phaseJumpDegrees >= 0 ? c.phaseJumpDegrees : 360.0 * spread;
        const ToneStep step{0.0, c.stepHz, degrees * 3.141592653589793 / 180.0};
        ReportedStep reported;
        if (c.stepEveryS > 0) {
            for (double at = c.stepEveryS * spread; at < 12.0; at += c.stepEveryS) {
                s.steps.push_back(step);
                s.steps.back().atS = at;
            }
        } else if (c.reportedLagS > 0) {
            reported.atBlock = static_cast<size_t>(5.0 * 8000 / kBlock + spread);
            reported.hz = static_cast<int>(c.stepHz);
            s.steps.push_back(step);
            s.steps.back().atS = static_cast<double>(reported.atBlock * kBlock) / 8000 + c.reportedLagS;
        } else {
            s.steps.push_back(step);
            s.steps.back().atS = 5.0 + spread;
        }
        Run(s, {maker.Make(kTypes[i % 6], s.leadInS)}, tallies, reported);
    }
}

int PrintTracking(int count, uint64_t seed)
{
    CTally standard(MakeStandard);
    CTally coherent(MakeCoherent);
    std::printf("Blocks decoded with a good CRC and the bytes sent, %d per condition, each block alone at an\n"
                "Eb/N0 of %.0f dB\n\n",
                count, kTrackingDb);
    std::printf("| condition | standard | coherent | wrong |\n|---|---:|---:|---:|\n");
    int totals[2] = {};
    for (const TrackingCase& c : kTrackingCases) {
        standard.Clear();
        coherent.Clear();
        RunTracking(c, count, seed, {&standard, &coherent});
        totals[0] += standard.Decoded();
        totals[1] += coherent.Decoded();
        std::printf("| %s | %d | %d | %d |\n", c.name, standard.Decoded(), coherent.Decoded(),
                    standard.Wrong() + coherent.Wrong());
        std::fflush(stdout);
    }
    std::printf("| all | %d | %d | |\n", totals[0], totals[1]);
    return 0;
}

// Where the measured shares (from gFirstLevel on) cross the given share, by linear
// interpolation in dB; NaN when they never do.
double MeasuredDbFor(const std::vector<double>& shares, double share)
{
    for (size_t i = 1; i < shares.size(); ++i) {
        if (shares[i - 1] < share && shares[i] >= share) {
            const double fraction = (share - shares[i - 1]) / (shares[i] - shares[i - 1]);
            return LevelDb(gFirstLevel + static_cast<int>(i) - 1) + kStepDb * fraction;
        }
    }
    return NAN;
}

std::string Percent(double share)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", 100.0 * share);
    return text;
}

std::string PercentOfLimit(double share)
{
    char text[16];
    std::snprintf(text, sizeof text, share > 0.0005 ? "%.1f %%" : "0 %%", 100.0 * share);
    return text;
}

struct Column {
    Column(const char* name, Limit limit, std::unique_ptr<Detector> (*make)()) : name(name), limit(limit), tally(make)
    {
    }

    const char* name;
    Limit limit;
    CTally tally;
    std::vector<double> shares;
    int wrong = 0;
};

void PrintLoss(const Column& c)
{
    for (double share : {0.5, 0.9}) {
        const double measured = MeasuredDbFor(c.shares, share);
        const double ideal = LimitDbFor(c.limit, share);
        if (std::isnan(measured)) {
            std::printf("- %s: %.0f %% of blocks not reached between %.1f and %.1f dB (limit %.2f dB)\n", c.name,
                        100 * share, LevelDb(gFirstLevel), LevelDb(gLastLevel), ideal);
        } else {
            std::printf("- %s: %.0f %% of blocks at %.2f dB, limit %.2f dB: implementation loss %.2f dB\n", c.name,
                        100 * share, measured, ideal, measured - ideal);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int count = 100;
    uint64_t seed = 1;
    bool tracking = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tracking") == 0) {
            tracking = true;
        } else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--clock-ppm") == 0 && i + 1 < argc) {
            gClockPpm = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--sound-card") == 0) {
            gSoundCard = true;
        } else if (std::strcmp(argv[i], "--rounded-edges") == 0) {
            gRoundedEdges = true;
        } else if (std::strcmp(argv[i], "--afc") == 0) {
            gAfc = true;
        } else if (std::strcmp(argv[i], "--amplitude") == 0 && i + 1 < argc) {
            gAmplitude = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--iq") == 0 && i + 1 < argc) {
            gIqRateHz = std::atof(argv[++i]);
            if (gIqRateHz < 8000) {
                std::fprintf(stderr, "sensitivity: --iq needs a sample rate of 8000 or more\n");
                return 1;
            }
        } else if ((std::strcmp(argv[i], "--from") == 0 || std::strcmp(argv[i], "--to") == 0) && i + 1 < argc) {
            const bool from = argv[i][2] == 'f';
            const double db = std::atof(argv[++i]);
            const int level = static_cast<int>(std::lround((db - kLowestDb) / kStepDb));
            if (level < 0 || level >= kLevels) {
                std::fprintf(stderr, "sensitivity: levels lie from %.1f to %.1f dB\n", kLowestDb, kHighestDb);
                return 1;
            }
            (from ? gFirstLevel : gLastLevel) = level;
        } else if (std::strcmp(argv[i], "--iq-delay") == 0 && i + 1 < argc) {
            gIqDelaySamples = std::atoi(argv[++i]);
            if (gIqDelaySamples < 0) {
                std::fprintf(stderr, "sensitivity: --iq-delay needs a count of samples, 0 or more\n");
                return 1;
            }
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(
                stderr,
                "Usage: sensitivity [--tracking] [--blocks N (at least 40, default 100)] [--seed S]\n"
                "                   [--clock-ppm P (each signal's bit clock off by up to P ppm)]\n"
                "                   [--amplitude A (the tone's peak on the 16-bit scale, default 4000)]\n"
                "                   [--afc (the signal search on, as a receive with AFC runs it)]\n"
                "                   [--iq RATE (each signal as an SDR's IQ samples at RATE, through\n"
                "                   the SDR front end)] [--iq-delay N (N samples of silence first)]\n"
                "                   [--sound-card (each signal as a sound card samples it)]\n"
                "                   [--rounded-edges (the coherent detector told the chips' edges are rounded)]\n"
                "                   [--from DB] [--to DB (only the levels between, each with its seed)]\n");
            return 1;
        }
    }
    if (gFirstLevel > gLastLevel) {
        std::fprintf(stderr, "sensitivity: --from lies above --to\n");
        return 1;
    }
    if (count < 40) {
        std::fprintf(stderr, "sensitivity: at least 40 blocks per level, please\n");
        return 1;
    }
    if (tracking && (gIqRateHz > 0 || gSoundCard || gRoundedEdges)) {
        std::fprintf(stderr, "sensitivity: --tracking is measured on the idealised audio alone\n");
        return 1;
    }
    if (gSoundCard && gIqRateHz > 0) {
        std::fprintf(stderr, "sensitivity: --sound-card and --iq are two kinds of input: one of them, please\n");
        return 1;
    }
    if (tracking) return PrintTracking(count, seed);

    Column columns[] = {
        {"standard", DifferentialShare, MakeStandard},
        {"coherent", CoherentShare, MakeCoherent},
        {"standard, worked", DifferentialShare, MakeStandard},
        {"coherent, worked", CoherentShare, MakeCoherent},
    };
    const std::vector<CTally*> onFrequency = {&columns[0].tally, &columns[1].tally};
    const std::vector<CTally*> worked = {&columns[2].tally, &columns[3].tally};

    if (gClockPpm != 0.0) std::printf("Bit clock off by up to %.0f ppm, drawn for each signal. ", gClockPpm);
    if (gAmplitude != 4000.0) std::printf("Amplitude %.0f. ", gAmplitude);
    if (gIqRateHz > 0) std::printf("IQ at %.0f samples/s through the SDR front end. ", gIqRateHz);
    if (gSoundCard) std::printf("Audio as a sound card samples it. ");
    if (gRoundedEdges) std::printf("The coherent detector told the edges are rounded. ");
    std::printf("Blocks decoded with a good CRC and the bytes sent, %d per level. On frequency: the tone on the\n"
                "receive frequency. Worked: each block alone, starting %.0f Hz off and drifting at %.0f Hz/s.\n"
                "Wrong: blocks reported good whose bytes were not sent, all columns.\n\n",
                count, kWorkedOffsetHz, kWorkedDriftHzPerS);
    std::printf("| Eb/N0 (dB) | ideal differential | standard | ideal coherent | coherent "
                "| standard, worked | coherent, worked | wrong |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int level = gFirstLevel; level <= gLastLevel; ++level) {
        const double db = LevelDb(level);
        const uint64_t levelSeed = seed + static_cast<uint64_t>(level);
        for (Column& c : columns) c.tally.Clear();
        RunOnFrequency(db, count, levelSeed, onFrequency);
        RunWorked(db, count, levelSeed, worked);

        int wrong = 0;
        for (Column& c : columns) {
            c.shares.push_back(static_cast<double>(c.tally.Decoded()) / count);
            c.wrong += c.tally.Wrong();
            wrong += c.tally.Wrong();
        }
        std::printf("| %.1f | %s | %s | %s | %s | %s | %s | %d |\n", db, PercentOfLimit(DifferentialShare(db)).c_str(),
                    Percent(columns[0].shares.back()).c_str(), PercentOfLimit(CoherentShare(db)).c_str(),
                    Percent(columns[1].shares.back()).c_str(), Percent(columns[2].shares.back()).c_str(),
                    Percent(columns[3].shares.back()).c_str(), wrong);
        std::fflush(stdout);
    }
    std::printf("\nImplementation loss against each detector's limit:\n\n");
    for (const Column& c : columns) PrintLoss(c);
    std::printf("\nBlocks reported good with wrong bytes:");
    for (const Column& c : columns) std::printf(" %s %d;", c.name, c.wrong);
    std::printf("\n");
    return 0;
}
