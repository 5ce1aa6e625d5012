// telvar-decode: decodes a recording of the satellite's telemetry from the command
// line, through the same worker cycle as the library, as fast as the machine allows.
#include "CommandLine.h"
#include "FileDecoder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char* const kProgram = "telvar-decode";

const char* const kUsage =
    "Usage: telvar-decode [options] FILE.wav\n"
    "Decodes the telemetry blocks in a recording (8000 samples/s, mono).\n"
    "Prints one line per block: the time in the file when the block was complete,\n"
    "good or bad, block type, receive frequency and drift rate; then a summary.\n"
    "\n"
    "  --hex              instead, per block: good or bad and the 514 bytes in hex\n"
    "  --freq HZ          receive frequency to start from (200 to 3400, default 1600)\n"
    "  --no-afc           no signal search and no automatic tracking help\n"
    "  --pages            after each block, the pages it builds (not built yet)\n"
    "  --log-dir DIR      append the blocks to the day's .raw and .tlm files (not built yet)\n"
    "  --call CALL        call sign for the log file names (not built yet)\n"
    "  --device N|default decode live sound-card audio (not built yet)\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 when the file was read to its end, 1 when it could not be used.\n";

int UsageError(const std::string& message) { return ReportUsageError(kProgram, message); }

struct DecodeOptions {
    bool hex = false;
    long long startFrequencyHz = 1600;
    bool afc = true;
    std::string path;
};

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, DecodeOptions* o)
{
    CArgumentReader args(argc, argv);
    while (!args.AtEnd()) {
        const std::string arg = args.Next();
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s %d.%02d\n", kProgram, CReceiveController::kVersion / 100, CReceiveController::kVersion % 100);
            return 0;
        } else if (arg == "--hex") {
            o->hex = true;
        } else if (arg == "--no-afc") {
            o->afc = false;
        } else if (arg == "--freq") {
            if (!args.Value(&text) || !ParseInteger(text, 200, 3400, &o->startFrequencyHz)) {
                return UsageError("--freq needs a frequency from 200 to 3400 Hz");
            }
        } else if (arg == "--pages" || arg == "--log-dir" || arg == "--call" || arg == "--device") {
            std::fprintf(stderr, "%s: %s is not built yet\n", kProgram, arg.c_str());
            return 1;
        } else if (arg.rfind("-", 0) == 0 && arg != "-") {
            return UsageError("unknown option " + arg);
        } else if (o->path.empty()) {
            o->path = arg;
        } else {
            return UsageError("only one file at a time, please");
        }
    }
    if (o->path.empty()) return UsageError("no wave file given");
    return -1;
}

// A bar on stderr while decoding, for people watching a terminal.
class CProgressBar {
public:
    explicit CProgressBar(bool shown) : shown_(shown) {}
    void Show(int percent)
    {
        if (!shown_) return;
        percent_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(),
                     percent);
        std::fflush(stderr);
    }
    void Hide()
    {
        if (shown_ && percent_ >= 0) std::fprintf(stderr, "\r%50s\r", "");
    }
    void Redraw()
    {
        if (percent_ >= 0) Show(percent_);
    }

private:
    bool shown_;
    int percent_ = -1;
};

char TypeLetter(uint8_t first)
{
    const int letter = first & 0x7F; // bit 7 may be a bit error in the letter
    return letter >= 0x20 && letter < 0x7F ? static_cast<char>(letter) : '?';
}

void PrintBlock(const CFileDecoder::Block& b, bool hex)
{
    if (hex) {
        std::string line = b.good ? "good " : "bad ";
        static const char kDigits[] = "0123456789ABCDEF";
        for (uint8_t byte : b.bytes) {
            line += kDigits[byte >> 4];
            line += kDigits[byte & 0x0F];
        }
        std::printf("%s\n", line.c_str());
    } else {
        std::printf("%9.1f s  %-4s  %c  %4d Hz  %+7.2f Hz/s\n", b.timeS, b.good ? "good" : "bad", TypeLetter(b.bytes[0]),
                    b.frequencyHz, b.driftHzPerS);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    DecodeOptions o;
    const int parsed = ParseOptions(argc, argv, &o);
    if (parsed >= 0) return parsed;

    CFileDecoder decoder;
    std::string error;
    if (!decoder.Start(o.path, static_cast<int>(o.startFrequencyHz), o.afc, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, o.path.c_str(), error.c_str());
        return 1;
    }

    CProgressBar bar(isatty(STDERR_FILENO) == 1);
    int good = 0;
    int bad = 0;
    for (;;) {
        const CFileDecoder::Event event = decoder.Next();
        if (event.kind == CFileDecoder::Event::kEnd) break;
        if (event.kind == CFileDecoder::Event::kProgress) {
            bar.Show(event.progressPercent);
            continue;
        }
        (event.block.good ? good : bad) += 1;
        bar.Hide();
        PrintBlock(event.block, o.hex);
        bar.Redraw();
    }
    bar.Hide();

    const std::string endError = decoder.EndError();
    if (!endError.empty()) {
        std::fprintf(stderr, "%s: %s: reading stopped early: %s\n", kProgram, o.path.c_str(), endError.c_str());
        return 1;
    }
    if (!o.hex) {
        std::printf("%d block%s: %d good, %d bad; receive frequency %lld Hz at start, %d Hz at end\n", good + bad,
                    good + bad == 1 ? "" : "s", good, bad, o.startFrequencyHz, decoder.ReceiveFrequency());
    }
    return 0;
}
