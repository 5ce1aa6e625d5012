// telvar-synth: writes a wave file of the satellite's telemetry signal, to check a
// receiving set-up or to test the decoder.
#include "CommandLine.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "WaveFile.h"
#include "WaveFormat.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kProgram = "telvar-synth";

// The rates of the wave file reader, through which every file written is checked.
constexpr int kLowestRateHz = 5000;
constexpr int kHighestRateHz = 44100;

const char* const kUsage = "Usage: telvar-synth [options] OUT.wav\n"
                           "Writes a wave file of the satellite's 400 bit/s telemetry signal.\n"
                           "\n"
                           "Signal:\n"
                           "  --tone HZ          audio frequency of the tone (default 1600)\n"
                           "  --offset HZ        frequency offset added to the tone (default 0)\n"
                           "  --drift HZ/S       drift rate of the tone (default 0)\n"
                           "  --amplitude A      peak amplitude on the 16-bit scale (default 8000)\n"
                           "  --ebn0 DB          add white noise at this Eb/N0 in dB (default: no noise)\n"
                           "  --seed N           seed for the noise and the generated blocks (default 1)\n"
                           "  --clock-ppm PPM    bit-clock error in parts per million (default 0)\n"
                           "  --lead-in S        seconds of idle bytes 0x50 before the first block (default 1)\n"
                           "  --gap S            seconds of idle bytes 0x50 between blocks and after the last\n"
                           "                     (default 0.5)\n"
                           "Blocks:\n"
                           "  --blocks LETTERS   block types in order, e.g. AEK or A,E,K,L (default AEK):\n"
                           "                     A main status, E event status, K to N mailbox, other letters text\n"
                           "  --repeat N         send the sequence N times (default 1)\n"
                           "  --payload FILE     send the 512-byte records of a .raw or .tlm log file instead\n"
                           "  --start-time T     UTC date and time at the start of the file, \"YYYY-MM-DD HH:MM:SS\";\n"
                           "                     A and E blocks carry it plus their time in the file\n"
                           "                     (default 2001-06-16 14:36:45)\n"
                           "  --orbit            measurements of A and E blocks rise and fall with a 16-hour\n"
                           "                     orbit (the same for every seed), so that recordings of\n"
                           "                     several passes make a history with courses; without, they\n"
                           "                     are drawn at random for each block\n"
                           "  --corrupt N        flip one bit of block N (1 = the first) after its CRC, so that\n"
                           "                     it arrives bad; may be given more than once\n"
                           "Output:\n"
                           "  --rate HZ          samples per second, 5000 to 44100 (default 8000; the receiver\n"
                           "                     takes 8000 to 192000 and resamples to 8000)\n"
                           "  --bits 8|16        bits per sample (default 16)\n"
                           "  --channels 1|2     mono or stereo (default 1; the receiver takes the channel\n"
                           "                     chosen, the first by default)\n"
                           "\n"
                           "  --help             show this text\n"
                           "  --version          show the version\n";

// Returns ReportUsageError's status, so a caller can return it straight as the exit status.
int UsageError(const std::string& message) { return ReportUsageError(kProgram, message); }

// blockTypesGiven is separate from blockTypes because blockTypes starts as "AEK", and only an
// explicit --blocks may clash with --payload.
struct SynthOptions {
    TestSignalSettings signal;
    std::string blockTypes = "AEK";
    bool blockTypesGiven = false;
    long long repeat = 1;
    bool followOrbit = false;
    std::string payloadPath;
    std::time_t startUtc = CSampleBlockMaker::DefaultStartUtc();
    long long bits = 16;
    long long channels = 1;
    std::vector<long long> corruptBlocks; // 1-based
    std::string outPath;
};

// A number option within [low, high]; false with a message printed.
bool TakeNumber(CArgumentReader& args, const std::string& name, double low, double high, double* value)
{
    std::string text;
    double v = 0;
    // The range is inclusive; a failure prints, for example, "--tone needs a number from 100 to
    // 3900" and leaves *value untouched.
    if (!args.Value(&text) || !ParseNumber(text, &v) || v < low || v > high) {
        char message[160];
        std::snprintf(message, sizeof message, "%s needs a number from %g to %g", name.c_str(), low, high);
        UsageError(message);
        return false;
    }
    *value = v;
    return true;
}

bool TakeInteger(CArgumentReader& args, const std::string& name, long long low, long long high, long long* value)
{
    std::string text;
    // The bounds go to ParseInteger, so one call refuses both non-numbers and values out of range.
    if (!args.Value(&text) || !ParseInteger(text, low, high, value)) {
        UsageError(name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    return true;
}

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, SynthOptions* o)
{
    CArgumentReader args(argc, argv);
    TestSignalSettings& s = o->signal;
    // Options and the one output path may come in any order. A branch either sets ok, with any
    // message already printed, or returns an exit status itself.
    while (!args.AtEnd()) {
        const std::string arg = args.Next();
        std::string text;
        bool ok = true;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            return PrintVersion(kProgram);
        } else if (arg == "--tone") {
            ok = TakeNumber(args, arg, 100, 3900, &s.toneHz);
        } else if (arg == "--offset") {
            ok = TakeNumber(args, arg, -1000, 1000, &s.offsetHz);
        } else if (arg == "--drift") {
            ok = TakeNumber(args, arg, -100, 100, &s.driftHzPerS);
        } else if (arg == "--amplitude") {
            ok = TakeNumber(args, arg, 0, 32767, &s.amplitude);
        } else if (arg == "--ebn0") {
            // Giving --ebn0 is what turns noise on; without it, ebN0Db is ignored.
            ok = TakeNumber(args, arg, -20, 80, &s.ebN0Db);
            s.noise = true;
        } else if (arg == "--seed") {
            long long seed = 0;
            // The lower bound of 0 makes the cast to uint64_t keep the value unchanged.
            ok = TakeInteger(args, arg, 0, LLONG_MAX, &seed);
            s.seed = static_cast<uint64_t>(seed);
        } else if (arg == "--clock-ppm") {
            ok = TakeNumber(args, arg, -10000, 10000, &s.clockErrorPpm);
        } else if (arg == "--lead-in") {
            ok = TakeNumber(args, arg, 0, 3600, &s.leadInS);
        } else if (arg == "--gap") {
            ok = TakeNumber(args, arg, 0, 3600, &s.gapS);
        } else if (arg == "--blocks") {
            if (!args.Value(&text)) return UsageError("--blocks needs the block letters");
            o->blockTypes.clear();
            // Commas and spaces are skipped, so "A,E,K" and "AEK" give the same plan. Lower case
            // is refused: "A,e" stops at 'e'.
            for (char c : text) {
                if (c == ',' || c == ' ') continue;
                if (c < 'A' || c > 'Z')
                    return UsageError(std::string("--blocks: '") + c + "' is no block type (A to Z)");
                o->blockTypes += c;
            }
            if (o->blockTypes.empty()) return UsageError("--blocks needs at least one block letter");
            o->blockTypesGiven = true;
        } else if (arg == "--repeat") {
            ok = TakeInteger(args, arg, 1, 10000, &o->repeat);
        } else if (arg == "--payload") {
            if (!args.Value(&o->payloadPath) || o->payloadPath.empty()) return UsageError("--payload needs a file");
        } else if (arg == "--start-time") {
            if (!args.Value(&text) || !CSampleBlockMaker::ParseUtc(text, &o->startUtc)) {
                return UsageError("--start-time needs a date and time as \"YYYY-MM-DD HH:MM:SS\"");
            }
        } else if (arg == "--orbit") {
            o->followOrbit = true;
        } else if (arg == "--corrupt") {
            long long n = 0;
            // The block count is not known yet, so main checks N against the real number of
            // blocks.
            ok = TakeInteger(args, arg, 1, 1000000, &n);
            if (ok) o->corruptBlocks.push_back(n);
        } else if (arg == "--rate") {
            ok = TakeNumber(args, arg, kLowestRateHz, kHighestRateHz, &s.sampleRateHz);
            // The rate goes into the wave header as a whole number, so 8000.5 is refused here
            // rather than truncated.
            if (ok && s.sampleRateHz != std::floor(s.sampleRateHz)) return UsageError("--rate needs a whole number");
        } else if (arg == "--bits") {
            ok = TakeInteger(args, arg, 8, 16, &o->bits);
            // TakeInteger only bounds the value to 8 to 16; this narrows it to the two widths
            // allowed.
            if (ok && o->bits != 8 && o->bits != 16) return UsageError("--bits takes 8 or 16");
        } else if (arg == "--channels") {
            ok = TakeInteger(args, arg, 1, 2, &o->channels);
        } else if (arg.rfind("-", 0) == 0 && arg != "-") {
            return UsageError("unknown option " + arg);
        } else if (o->outPath.empty()) {
            o->outPath = arg;
        } else {
            return UsageError("only one output file, please");
        }
        // The message has already been printed by TakeNumber or TakeInteger.
        if (!ok) return 1;
    }
    if (o->outPath.empty()) return UsageError("no output file given");
    if (!o->payloadPath.empty() && o->blockTypesGiven) return UsageError("--payload and --blocks exclude each other");
    const double frequency = s.toneHz + s.offsetHz;
    // Drift is not included in this check. For example, tone 3900 with offset 1000 at rate 8000
    // gives 4900, which is not below 4000, so it is refused.
    if (frequency <= 0 || frequency >= s.sampleRateHz / 2)
        return UsageError("the tone must lie between 0 Hz and half the rate");
    return -1;
}

// Rounds to the nearest step of the 16-bit scale and holds the value at its limits.
double Quantise(double x, int64_t* clipped)
{
    const double v = std::nearbyint(x);
    if (v > 32767.0) {
        ++*clipped;
        return 32767.0;
    }
    if (v < -32768.0) {
        ++*clipped;
        return -32768.0;
    }
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    SynthOptions o;
    const int parsed = ParseOptions(argc, argv, &o);
    // Zero after --help or --version, a non-zero value after an error, and -1 to go on.
    if (parsed >= 0) return parsed;

    std::vector<TelemetryBlock> blocks;
    if (!o.payloadPath.empty()) {
        std::string error;
        if (!ReadLogRecords(o.payloadPath, &blocks, &error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return 1;
        }
        // The copy is needed because inserting a vector's own range into itself while it grows is
        // undefined.
        std::vector<TelemetryBlock> once = blocks;
        for (long long r = 1; r < o.repeat; ++r) blocks.insert(blocks.end(), once.begin(), once.end());
    } else {
        std::string types;
        // The letters are repeated whole: AEK with --repeat 2 gives AEKAEK.
        for (long long r = 0; r < o.repeat; ++r) types += o.blockTypes;
        // Block lengths do not depend on their contents, so an empty plan gives the
        // times to write into the blocks.
        const CTestSignal plan(o.signal, std::vector<TelemetryBlock>(types.size()));
        // The blocks use the same seed as the noise, so one --seed reproduces the whole file.
        CSampleBlockMaker maker(o.signal.seed, o.startUtc);
        maker.FollowOrbit(o.followOrbit);
        for (size_t i = 0; i < types.size(); ++i) blocks.push_back(maker.Make(types[i], plan.BlockStartS(i)));
    }

    // Flips are applied after the CRCs are in place, so the block arrives bad. Giving the same N
    // twice flips the bit back.
    for (long long n : o.corruptBlocks) {
        if (n > static_cast<long long>(blocks.size()))
            return UsageError("--corrupt: there is no block " + std::to_string(n));
        blocks[static_cast<size_t>(n - 1)][100] ^= 0x10; // a data byte: the type letter stays readable
    }

    CTestSignal signal(o.signal, blocks);
    // The widest frame, 16-bit stereo, is 4 bytes, so this keeps the sample data below INT_MAX
    // bytes.
    if (signal.TotalSamples() >= INT_MAX / 4) return UsageError("that file would be too long");

    WaveFormat format;
    format.channels = static_cast<uint16_t>(o.channels);
    format.samplesPerSecond = static_cast<uint32_t>(o.signal.sampleRateHz);
    format.bitsPerSample = static_cast<uint16_t>(o.bits);
    // For example, 16-bit stereo gives 4 bytes a frame, and at 8000 samples/s that is 32000 bytes
    // a second.
    format.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    format.averageBytesPerSecond = format.samplesPerSecond * format.blockAlign;

    constexpr int kFrames = 2048;
    CWaveFile wave;
    if (wave.OpenForRecord(o.outPath.c_str(), format, kFrames, INT_MAX, true) != 0) {
        const std::string& reason = wave.LastSystemReason();
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, o.outPath.c_str(),
                     reason.empty() ? "the file could not be made" : reason.c_str());
        return 1;
    }
    // frames has room for two channels per sample so that stereo fits.
    std::vector<double> samples(kFrames), frames(kFrames * 2);
    int64_t clipped = 0;
    int n;
    // Render returns 0 at the end of the signal. A short write breaks out with n still positive,
    // which the check below treats as a failure.
    while ((n = signal.Render(samples.data(), kFrames)) > 0) {
        for (int i = 0; i < n; ++i) {
            const double v = Quantise(samples[i], &clipped);
            // The same sample goes to every channel, interleaved frame by frame.
            for (int c = 0; c < o.channels; ++c) frames[i * o.channels + c] = v;
        }
        if (wave.WriteBlock(frames.data(), n) != n) break;
    }
    wave.CloseRecord();

    // Read back what is on disk: a full disk must not pass for a good file.
    CWaveFile check;
    WaveFormat written;
    int writtenFrames = 0;
    // The file counts as good only if the loop ran to the end, the file opens again, and it holds
    // exactly the frames that were rendered.
    if (n != 0 || check.OpenForRead(o.outPath.c_str(), &written, 0, &writtenFrames, 0) != 0 ||
        writtenFrames != signal.TotalSamples()) {
        std::fprintf(stderr, "%s: writing %s failed\n", kProgram, o.outPath.c_str());
        std::remove(o.outPath.c_str()); // a broken file must not pass for a test signal later
        return 1;
    }

    std::printf("wrote %s: %zu blocks, %.2f s, %u samples/s, %d-bit %s\n", o.outPath.c_str(), blocks.size(),
                signal.DurationS(), format.samplesPerSecond, format.bitsPerSample,
                format.channels == 1 ? "mono" : "stereo");
    char noise[40] = "no noise";
    if (o.signal.noise) std::snprintf(noise, sizeof noise, "Eb/N0 %.1f dB", o.signal.ebN0Db);
    std::printf("tone %.1f Hz, drift %+.2f Hz/s, amplitude %.0f, %s\n", o.signal.toneHz + o.signal.offsetHz,
                o.signal.driftHzPerS, o.signal.amplitude, noise);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The two bytes after the 512 data bytes are the CRC, high byte first.
        std::printf("block %zu at %.2f s: type %c, CRC %02X%02X\n", i + 1, signal.BlockStartS(i),
                    TypeLetter(blocks[i][0]), blocks[i][512], blocks[i][513]);
    }
    // Clipping only warns: the file is kept and the exit status stays 0.
    if (clipped > 0) {
        std::fprintf(stderr, "%s: warning: %lld samples clipped at the 16-bit limits; lower --amplitude\n", kProgram,
                     static_cast<long long>(clipped));
    }
    return 0;
}
