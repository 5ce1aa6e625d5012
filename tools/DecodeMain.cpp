// telvar-decode: decodes a recording of the satellite's telemetry from the command
// line, through the same worker cycle as the library, as fast as the machine allows.
#include "BlockReport.h"
#include "CommandLine.h"
#include "DecodeSharing.h"
#include "InputDevices.h"
#include "OrbitOptions.h"
#include "ReceiveOptions.h"
#include "ReceiveSession.h"
#include "RigOptions.h"
#include "SampleBlocks.h"
#include "SdrOptions.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char* const kProgram = "telvar-decode";

// --help prints this text, then the SDR options' own usage, then kUsageEnd, so the three read as
// one list.
const char* const kUsage = "Usage: telvar-decode [options] FILE (or --file FILE)\n"
                           "       telvar-decode [options] -\n"
                           "       telvar-decode [options] --udp [HOST:]PORT\n"
                           "       telvar-decode [options] --device N|NAME|default\n"
                           "       telvar-decode [options] --iq FILE | --rtl-tcp HOST:PORT | --soapy ARGS\n"
                           "       telvar-decode [--csv FILE.csv] [--hex|--pages] --replay LOG.raw\n"
                           "Decodes the telemetry blocks in a recording, in raw audio on standard input (-),\n"
                           "in UDP audio from an SDR program, in live sound-card audio, or straight from an\n"
                           "SDR (a recording of its IQ samples, rtl_tcp, SoapySDR). A recording may be\n"
                           "in any format libsndfile reads (WAV of any width, float, FLAC, Ogg ...) at 8000 to\n"
                           "192000 samples/s; raw and UDP audio are signed 16-bit little-endian samples.\n"
                           "Prints one line per block: the time (in the recording or the input's audio, or\n"
                           "since the start for live audio) when the block was complete, good or bad, block\n"
                           "type, receive frequency and drift rate; then a summary.\n"
                           "\n"
                           "  --hex              instead, per block: good or bad and the 514 bytes in hex\n"
                           "  --pages            after each block, the pages it builds, as the program's tabs\n"
                           "                     show them (bad blocks build none, as with Require Good CRC)\n"
                           "  --freq HZ          receive frequency to start from (200 to 3400, default 1600)\n"
                           "  --no-afc           no signal search and no automatic tracking help (also\n"
                           "                     --afc no; --afc yes is the default)\n"
                           "  --detector NAME    standard (compares each chip with the one before; the\n"
                           "                     default) or coherent (follows the carrier's phase and needs\n"
                           "                     1.5 to 2 dB less signal)\n"
                           "  --log-dir DIR      also append the blocks to the day's .raw and .tlm files in DIR\n"
                           "  --call CALL        call sign in the log file names (default CallNotSet)\n"
                           "  --csv FILE.csv     also add a row of the Temperature and Power pages' values\n"
                           "                     for every good A block to FILE.csv (made with its header\n"
                           "                     when new; a file with other columns is left alone and the\n"
                           "                     rows go to FILE-2.csv)\n"
                           "  --replay LOG.raw   read the 512-byte records of a .raw or .tlm log file\n"
                           "                     instead of audio, one line per record (good or bad by its\n"
                           "                     bad-CRC marker); bad records build no pages and no rows\n"
                           "  --channel N        the channel to decode (default 1, the first)\n"
                           "  --udp [HOST:]PORT  receive UDP audio on PORT of HOST (default 127.0.0.1, this\n"
                           "                     machine only; 0.0.0.0 for every network); port 7355 is gqrx's\n"
                           "  --rate HZ          with - or --udp: samples per second (default 48000)\n"
                           "  --channels N       with - or --udp: channels in the audio (default 1)\n"
                           "  --duration S       with live audio: stop after S seconds (default: at Ctrl-C)\n"
                           "  --device N|NAME|default\n"
                           "                     decode live audio from input device N (see --list-devices),\n"
                           "                     the first whose name holds NAME, or the default input\n"
                           "  --record OUT.wav   with live audio: also record it, 8000 samples/s mono (at\n"
                           "                     most one hour)\n"
                           "  --list-devices     list the input devices by number and the SDR devices, and end\n"
                           "  --rig hamlib:MODEL:PORT\n"
                           "                     with a live source: keep the tone at the centre by setting\n"
                           "                     the radio's frequency through Hamlib; MODEL is Hamlib's\n"
                           "                     model number (rigctl --list), PORT a serial device, or\n"
                           "                     HOST:PORT of a rigctld for model 2, which shares a radio\n"
                           "                     between programs: hamlib:2:127.0.0.1:4532\n"
                           "  --rig-centre HZ    audio frequency to hold the tone at (default 1600)\n"
                           "  --rig-step HZ      how far one step moves the radio, 1 to 100 (default 10)\n"
                           "  --rig-lsb          the radio receives in lower sideband (default upper)\n"
                           "  --rig-rate HZ/S    move the tone at this rate, -200 to 200, up when positive\n"
                           "                     (the radio goes down in upper sideband); without it the\n"
                           "                     radio follows the signal's drift\n"
                           "  --rig-speed BAUD   the radio's serial speed (default: the model's own)\n"
                           "  --rig serial:PORT  instead, step the radio over serial port 1 to 8 (or its\n"
                           "                     device, serial:/dev/ttyUSB0) as the program's rig dialog does:\n"
                           "  --rig-method M     pulses (25 ms on RTS up, on DTR down; the default) or commands\n"
                           "  --rig-up TEXT, --rig-down TEXT\n"
                           "                     the command strings, [n] for byte n (default UP and DN)\n"
                           "  --rig-baud N, --rig-parity none|even|odd, --rig-bits 7|8\n"
                           "                     the port's settings for commands (default 9600, none, 8)\n"
                           "  --sids-url URL     also share every good block with a telemetry warehouse\n"
                           "                     (SIDS; again for each further one), through an outbox on\n"
                           "                     disk that keeps what could not be sent yet for the next run\n"
                           "  --norad-id N       with --sids-url: the satellite's catalogue number (required)\n"
                           "  --tle FILE         follow the satellite's Doppler shift from its two-line\n"
                           "                     elements (with --satellite NAME|NUMBER when FILE holds\n"
                           "                     several, --downlink HZ and the station's place); the AFC\n"
                           "                     then follows only what the orbit does not explain\n"
                           "  --latitude DEG, --longitude DEG\n"
                           "                     with --sids-url or --tle: the station's place (required; negative\n"
                           "                     south and west, or 33.9S, 8.95564W)\n"
                           "  --spool-dir DIR    where the outboxes live (default: sids-outbox in --log-dir,\n"
                           "                     else ~/.local/share/telvar/sids-outbox)\n"
                           "  --start-time TIME  when the recording began, such as 2026-12-15T10:21:33Z: the\n"
                           "                     blocks' reception times (default: the file's modification\n"
                           "                     time less its length; live audio: the clock)\n"
                           "  --sids-wait S      at the end, wait up to S seconds for the outbox to empty\n"
                           "                     (default 60)\n"
                           "                     With an SDR, --rig sends the correction to the radio instead\n"
                           "                     of turning the SDR's tuning.\n";

const char* const kUsageEnd = "  --help             show this text\n"
                              "  --version          show the version\n"
                              "\n"
                              "Exit status: 0 when the recording or the input was read to its end (or the live\n"
                              "receive was stopped), 1 when it could not be used.\n";

int UsageError(const std::string& message) { return ReportUsageError(kProgram, message); }

struct DecodeOptions {
    bool hex = false;
    bool pages = false;
    std::string logDir;
    std::string callsign = "CallNotSet";
    // Set when --call is given, because the default call sign cannot be told apart from a given
    // one; the checks refuse --call when nothing uses it.
    bool callGiven = false;
    std::string csvPath;
    std::string replayPath;
    CReceiveOptions receive;
    CRigOptions rig;
    CSharingOptions sharing;
    COrbitOptions orbit;

    bool IsLive() const { return receive.IsLive(); }
};

// Each printed number is the index that --device N takes, and "default" is listed as the other
// form; SDR devices follow whether or not any sound input was found.
int ListDevices()
{
    CInputDevices devices;
    const int count = devices.Refresh();
    std::printf("default  the system's default input\n");
    for (int i = 0; i < count; ++i) std::printf("%7d  %s\n", i, devices.Name(i).c_str());
    if (count == 0) std::printf("(no input devices found)\n");
    PrintSdrDevices(ListSoapyDevices());
    return 0;
}

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, DecodeOptions* o)
{
    // Each argument goes to the first branch that claims it, so the order of the chain decides who
    // owns an option. Receive options are offered first, then the rig's, and a station-only option
    // is refused before the orbit options can see it. --help, --version and --list-devices return
    // at once and leave later arguments unread.
    CArgumentReader args(argc, argv);
    while (!args.AtEnd()) {
        const std::string arg = args.Next();
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kSdrOptionsUsage, stdout);
            std::fputs(kUsageEnd, stdout);
            return 0;
        } else if (arg == "--version") {
            return PrintVersion(kProgram);
        } else if (arg == "--hex") {
            o->hex = true;
        } else if (arg == "--pages") {
            o->pages = true;
        } else if (arg == "--log-dir") {
            if (!args.Value(&o->logDir) || o->logDir.empty()) return UsageError("--log-dir needs a folder");
        } else if (arg == "--call") {
            if (!args.Value(&o->callsign) || o->callsign.empty()) return UsageError("--call needs a call sign");
            o->callGiven = true;
        } else if (arg == "--csv") {
            if (!args.Value(&o->csvPath) || o->csvPath.empty()) return UsageError("--csv needs a file name");
        } else if (arg == "--replay") {
            if (!args.Value(&o->replayPath) || o->replayPath.empty()) return UsageError("--replay needs a log file");
        } else if (arg == "--list-devices") {
            return ListDevices();
        } else if (const CReceiveOptions::Result taken = o->receive.Take(arg, args, &text);
                   taken != CReceiveOptions::kNotMine) {
            if (taken == CReceiveOptions::kBad) return UsageError(text);
        } else if (const CRigOptions::Result rig = o->rig.Take(arg, args, &text); rig != CRigOptions::kNotMine) {
            if (rig == CRigOptions::kBad) return UsageError(text);
        } else if (COrbitOptions::IsStationOnly(arg)) {
            return UsageError(arg + " is telvar-station's");
        } else if (const COrbitOptions::Result taken = o->orbit.Take(arg, args, &text);
                   taken != COrbitOptions::kNotMine) {
            if (taken == COrbitOptions::kBad) return UsageError(text);
        } else if (const CSharingOptions::Result r = o->sharing.Take(arg, args, &text);
                   r != CSharingOptions::kNotMine) {
            if (r == CSharingOptions::kBad) return UsageError(text);
        } else if (arg.rfind("-", 0) == 0 && arg != "-") {
            return UsageError("unknown option " + arg);
        } else if (!o->receive.TakeFile(arg, &text)) {
            return UsageError(text);
        }
    }
    // The combination checks run only after every argument is read, so the order of options on the
    // command line does not matter to them.
    if (!o->replayPath.empty()) {
        if (o->receive.SourceKind() != CReceiveOptions::Source::kNone)
            return UsageError("--replay reads a log file instead of audio: give one source");
        if (!o->logDir.empty())
            return UsageError("a replayed record is never logged again: no --log-dir with --replay");
        if (o->receive.AudioOptionGiven())
            return UsageError("--freq, --no-afc and --detector are for audio, not for --replay");
    } else if (o->receive.SourceKind() == CReceiveOptions::Source::kNone) {
        return UsageError("no file given");
    }
    const std::string receiveProblem = o->receive.Check();
    if (!receiveProblem.empty()) return UsageError(receiveProblem);
    // --call only names log files and shared blocks, so without --log-dir or --sids-url it is
    // refused; callGiven keeps the default name from tripping this check.
    if (o->callGiven && o->logDir.empty() && !o->sharing.Enabled()) {
        return UsageError("--call goes with --log-dir or --sids-url");
    }
    if (o->sharing.Enabled() && !o->replayPath.empty()) {
        return UsageError("a log record has no CRC bytes to share: --sids-url goes with audio, not --replay");
    }
    // Standard input counts as live, but its times come from its audio, so --start-time is refused
    // only for sources that carry the clock's time.
    const bool liveClock = o->IsLive() && o->receive.SourceKind() != CReceiveOptions::Source::kStandardInput;
    if (o->sharing.StartUtcMs() && liveClock) {
        return UsageError("--start-time goes with a recording: live blocks carry the clock's time");
    }
    if (o->orbit.Given() && !o->replayPath.empty()) return UsageError("--tle goes with audio, not --replay");
    const std::string orbitProblem = o->orbit.Check(o->sharing.Place());
    if (!orbitProblem.empty()) return UsageError(orbitProblem);
    const std::string sharingProblem = o->sharing.Check(o->callsign, o->logDir);
    if (!sharingProblem.empty()) return UsageError(sharingProblem);
    if (o->hex && o->pages) return UsageError("--hex and --pages do not go together");
    // A fixed --rig-rate would work against the orbit's Doppler plan, so with --tle the rig must
    // follow the orbit.
    if (o->orbit.Given() && o->rig.Given() && !o->rig.FollowOrbit()) {
        return UsageError("--rig-rate and --tle do not go together: with an orbit the radio follows its Doppler shift");
    }
    // The rig check is told whether the source is live and whether AFC is on, since rig control
    // depends on both.
    const std::string rigProblem = o->rig.Check(o->IsLive(), o->receive.Tuning().afc);
    if (!rigProblem.empty()) return UsageError(rigProblem);
    // -1 carries no exit status: main goes on with the options filled in.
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
        // The filled part is percent * 40 / 100 whole cells, so 37% gives 14 '#' and 26 spaces;
        // '\r' returns to the line's start, so each call redraws the same line.
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void Hide()
    {
        // 50 spaces cover the widest bar ("[", 40 cells, "] " and "100%" make 47 characters), and
        // the second '\r' leaves the cursor at the start. percent_ stays set, so Redraw can bring
        // the bar back.
        if (shown_ && percent_ >= 0) std::fprintf(stderr, "\r%50s\r", "");
    }
    void Redraw()
    {
        if (percent_ >= 0) Show(percent_);
    }

private:
    bool shown_;
    // Stays -1 until the first Show, so Hide and Redraw do nothing before any progress has been
    // drawn.
    int percent_ = -1;
};

// "good " or "bad ", then the bytes in hexadecimal
void PrintHex(bool good, const uint8_t* bytes, size_t count)
{
    std::string line = good ? "good " : "bad ";
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        // The high nibble comes first, so 0x3A becomes "3A"; 514 bytes give 1028 digits after the
        // prefix.
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 0x0F];
    }
    std::printf("%s\n", line.c_str());
}

void PrintBlock(const CReceiveSession::Block& b, bool hex)
{
    if (hex) {
        PrintHex(b.good, b.bytes.data(), b.bytes.size());
    } else {
        // Fixed widths keep the columns lined up: the time in 9 places with one decimal, the
        // verdict padded to 4, the type letter, the frequency in 4 places and the drift with its
        // sign.
        std::printf("%9.1f s  %-4s  %c  %4d Hz  %+7.2f Hz/s\n", b.timeS, b.good ? "good" : "bad",
                    TypeLetter(b.bytes[0]), b.frequencyHz, b.driftHzPerS);
    }
    // Flushed after each block so that a pipe sees each line as soon as it is decoded.
    std::fflush(stdout);
}

// Tells the user on stderr how rig control stands, once for each change.
void ShowRigNotice(const CCatRigLink::Status& status, std::string* shown)
{
    // The caller keeps the last text shown. An empty status clears it without printing anything,
    // so a message that returns after that is printed again.
    if (status.text == *shown) return;
    *shown = status.text;
    if (!status.text.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, status.text.c_str());
}

// Every record of a log file, through the program's replay; 0 when the file was read to its end.
int ReplayLog(const DecodeOptions& o, CBlockReport& report)
{
    int records = 0;
    long long tailBytes = 0;
    std::string error;
    if (!report.OpenReplay(o.replayPath, &records, &tailBytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    int good = 0;
    int bad = 0;
    // Record numbers in messages and lines start from 1, while the index passed to Replay starts
    // from 0.
    for (int i = 0; i < records; ++i) {
        // Sized for the 512-byte records that Replay copies out.
        uint8_t record[512];
        bool recordGood = false;
        if (!report.Replay(i, record, &recordGood)) {
            std::fprintf(stderr, "%s: %s: cannot read record %d\n", kProgram, o.replayPath.c_str(), i + 1);
            return 1;
        }
        (recordGood ? good : bad) += 1;
        if (o.hex) PrintHex(recordGood, record, sizeof record);
        else std::printf("record %6d  %-4s  %c\n", i + 1, recordGood ? "good" : "bad", TypeLetter(record[0]));
        std::fflush(stdout);
        // Pages come after the record's line; CBlockReport prints them only with --pages and,
        // under Require Good CRC, only for good records.
        report.PrintPages(record, recordGood);
    }
    // The summary is left out with --hex so that the output stays one hex line per record.
    if (!o.hex) {
        std::printf("%d record%s: %d good, %d bad (skipped)", records, records == 1 ? "" : "s", good, bad);
        if (tailBytes > 0) std::printf("; a partial record of %lld bytes at the end ignored", tailBytes);
        std::printf("\n");
    }
    return 0;
}

// 1 when rows of the CSV file were lost (each was reported as it happened).
int CheckHistoryRows(const DecodeOptions& o, const CBlockReport& report)
{
    // Lost rows turn a run that otherwise succeeded into exit status 1.
    if (report.HistoryRowsLost() == 0) return 0;
    std::fprintf(stderr, "%s: %d row%s could not be written to %s\n", kProgram, report.HistoryRowsLost(),
                 report.HistoryRowsLost() == 1 ? "" : "s", o.csvPath.c_str());
    return 1;
}

// The handler does nothing but increment this counter; the receive loop and the outbox wait read
// it.
std::atomic<int> g_interrupts{0};

void OnInterrupt(int) { ++g_interrupts; }

// The first Ctrl-C or SIGTERM ends the receive as a stop does; a second ends the
// program at once, whatever it was doing.
void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // SA_RESETHAND puts back the default action once the handler has run, so a second Ctrl-C or
    // SIGTERM ends the program through that default action while the loop is still winding down.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The receive follows the orbit's Doppler shift from the moment its audio began.
bool FollowOrbit(const DecodeOptions& o, CReceiveSession& session)
{
    // The start time comes from --start-time first, then from the recording itself for a file,
    // then from the clock for a live source; any other source without --start-time cannot follow
    // the orbit.
    std::optional<int64_t> startUtcMs = o.sharing.StartUtcMs();
    if (!startUtcMs && o.receive.SourceKind() == CReceiveOptions::Source::kFile) {
        startUtcMs = RecordingStartFromFile(o.receive.Path(), o.receive.Channel());
    }
    if (!startUtcMs && !o.IsLive()) {
        std::fprintf(stderr, "%s: --tle needs to know when the recording began: give --start-time\n", kProgram);
        return false;
    }
    if (!startUtcMs) {
        startUtcMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    }
    orbit::SatelliteTracker tracker = o.orbit.Tracker();
    orbit::Observation seen;
    // The orbit must be predictable at the start; otherwise no plan is set and main exits with
    // status 1.
    if (tracker.Look(UtcFromMs(*startUtcMs), &seen) != orbit::Sgp4Error::kNone) {
        std::fprintf(stderr, "%s: %s cannot be predicted at the recording's start\n", kProgram,
                     orbit::DescribeTle(tracker.Elements()).c_str());
        return false;
    }
    std::fprintf(stderr, "%s: following the Doppler shift of %s from %s: %+.0f Hz, elevation %.1f deg\n", kProgram,
                 orbit::DescribeTle(tracker.Elements()).c_str(),
                 orbit::FormatIso8601(UtcFromMs(*startUtcMs), 1).c_str(), seen.dopplerHz, seen.elevationDeg);
    // The plan is set here, before main starts the receive, so it is in place when decoding
    // begins.
    session.SetFrequencyPlan(o.orbit.Plan(*startUtcMs));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Done before anything writes, so a file-size limit shows up as a write error on logs,
    // recordings or the CSV file.
    IgnoreFileSizeSignal();
    DecodeOptions o;
    const int parsed = ParseOptions(argc, argv, &o);
    // A result of 0 or more is already the exit status, such as 0 after --help.
    if (parsed >= 0) return parsed;

    CBlockReport report;
    std::string error;
    // Logs and CSV are checked before any input is opened, so a bad folder ends the run before
    // anything is decoded.
    if (!o.logDir.empty() && !report.EnableLogs(o.logDir, o.callsign, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    report.EnablePages(o.pages);
    if (!o.csvPath.empty() && !report.EnableHistory(o.csvPath, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    // A replay needs none of the sharing, orbit or receive session below, and it ends here.
    if (!o.replayPath.empty()) {
        const int status = ReplayLog(o, report);
        return status != 0 ? status : CheckHistoryRows(o, report);
    }

    CDecodeSharing sharing(kProgram);
    if (o.sharing.Enabled()) {
        if (!sharing.Start(argc, argv, o.sharing.Settings(o.callsign, o.logDir), &error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return 1;
        }
        // With sharing on, interrupts are caught even for a file, so Ctrl-C ends the decode the
        // same way and the outbox still gets its wait at the end.
        CatchInterrupts();
        const bool file = o.receive.SourceKind() == CReceiveOptions::Source::kFile;
        // Only a file source passes its path; every other source gives an empty one.
        sharing.UseRecordingTimes(o.sharing.StartUtcMs(), file ? o.receive.Path() : "", o.receive.Channel());
    }

    CReceiveSession session;
    const CReceiveOptions& r = o.receive;
    // The orbit's frequency plan goes in before Start, so it is already in place when the receive
    // begins.
    if (o.orbit.Given() && !FollowOrbit(o, session)) return 1;
    const std::string source = r.SourceName();
    const bool started = r.Start(session, o.rig.Given(), &error);
    if (!started) {
        // the library's message names a file or a UDP port itself
        const bool named = error.rfind(source + ":", 0) == 0;
        // For source "in.wav" and the error "in.wav: no such file", the message is printed once
        // rather than as "in.wav: in.wav: ...".
        std::fprintf(stderr, "%s: %s%s%s\n", kProgram, named ? "" : source.c_str(), named ? "" : ": ", error.c_str());
        return 1;
    }
    // Live sources end at Ctrl-C; catching it lets the loop stop the receive and still print the
    // summary.
    if (o.IsLive()) CatchInterrupts();
    if (r.SourceKind() == CReceiveOptions::Source::kUdp) {
        const auto status = session.NetworkStatus();
        NetworkAudioSettings bound = r.Udp();
        // The port the session reports is shown in place of the one given in the options.
        bound.port = status.port;
        std::fprintf(stderr, "%s: receiving %s (%d samples/s, %d channel%s); Ctrl-C stops\n", kProgram,
                     bound.Name().c_str(), r.Raw().sampleRate, r.Raw().channels, r.Raw().channels == 1 ? "" : "s");
    } else if (r.SourceKind() == CReceiveOptions::Source::kSdr && r.IsLive()) {
        std::fprintf(stderr, "%s: receiving from %s; Ctrl-C stops\n", kProgram, source.c_str());
    } else if (r.SourceKind() == CReceiveOptions::Source::kDevice) {
        std::fprintf(stderr, "%s: receiving from the %s; Ctrl-C stops%s\n", kProgram, source.c_str(),
                     r.Tuning().recordPath.empty() ? "" : " and completes the recording");
    }
    // Rig control starts only after the source has opened.
    if (o.rig.Given()) session.StartRigControl(o.rig.Control());
    std::string rigNotice;
    const auto startedAt = std::chrono::steady_clock::now();
    // A duration of 0 or less never ends the receive. Otherwise the steady clock since the start
    // is compared with it, so changes to the wall clock do not matter.
    const auto durationOver = [&o, startedAt] {
        return o.receive.DurationS() > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count() >=
                   o.receive.DurationS();
    };

    // The bar is drawn only for inputs that are not live and only when stderr is a terminal, so
    // log files and pipes get no carriage returns.
    CProgressBar bar(!o.IsLive() && isatty(STDERR_FILENO) == 1);
    int good = 0;
    int bad = 0;
    bool stopping = false;
    for (;;) {
        if (o.rig.Given()) ShowRigNotice(session.RigStatus(), &rigNotice);
        CReceiveSession::Event event;
        // Waiting at most 200 ms keeps rig notices, sharing, interrupts and the duration checked
        // about five times a second, even when no event arrives.
        const bool got = session.NextWithin(std::chrono::milliseconds(200), &event);
        sharing.Poll();
        // Stop is asked for once. The loop goes on until kEnd, so blocks already on their way are
        // still printed, logged and shared.
        if ((g_interrupts > 0 || durationOver()) && !stopping) {
            stopping = true;
            session.Stop();
        }
        if (!got) continue;
        // kEnd is the only way out of the loop; a stop or an interrupt reaches it through the
        // session.
        if (event.kind == CReceiveSession::Event::kEnd) break;
        if (event.kind == CReceiveSession::Event::kProgress) {
            bar.Show(event.progressPercent);
            continue;
        }
        if (event.kind == CReceiveSession::Event::kNoAudio || event.kind == CReceiveSession::Event::kAudioAgain) {
            std::fprintf(stderr, "%s: %s\n", kProgram,
                         event.kind == CReceiveSession::Event::kNoAudio ? "no audio is arriving"
                                                                        : "audio is arriving again");
            continue;
        }
        (event.block.good ? good : bad) += 1;
        // The bar is cleared before the block's line and redrawn after it, so the two never share
        // a line.
        bar.Hide();
        PrintBlock(event.block, o.hex);
        // Logging and page printing come after the block's line, so any page text follows the line
        // it belongs to.
        report.Take(event.block.bytes.data(), event.block.good, event.block.ebN0Db);
        sharing.Share(event.block);
        bar.Redraw();
    }
    bar.Hide();
    session.StopRigControl();
    // Only interrupts that arrive after the loop cut the outbox wait short; the one that stopped
    // the receive is already in this count.
    const int interruptsBefore = g_interrupts;
    sharing.Finish(o.sharing.WaitS(), [interruptsBefore] { return g_interrupts > interruptsBefore; });

    const std::string endError = session.EndError();
    // An early end of the source makes the exit status 1, even though the blocks read so far were
    // printed.
    if (!endError.empty()) {
        std::fprintf(stderr, "%s: %s: %s stopped early: %s\n", kProgram, source.c_str(),
                     o.IsLive() ? "receiving" : "reading", endError.c_str());
        return 1;
    }
    if (!o.hex) {
        // Movement is described only for Hamlib rig control; the serial stepper gets no summary of
        // it.
        const bool cat = o.rig.Given() && !o.rig.Control().serial;
        const std::string rig = cat ? DescribeRigMovement(session.RigStatus()) : std::string();
        std::printf("%d block%s: %d good, %d bad; receive frequency %d Hz at start, %d Hz at end%s\n", good + bad,
                    good + bad == 1 ? "" : "s", good, bad, r.Tuning().startFrequencyHz, session.ReceiveFrequency(),
                    rig.c_str());
        const std::string level = session.InputLevelNotice();
        if (!level.empty()) std::printf("%s\n", level.c_str());
    }
    if (r.SourceKind() == CReceiveOptions::Source::kUdp) {
        const auto status = session.NetworkStatus();
        std::fprintf(stderr, "%s: %lld datagrams received, %.2f s of audio dropped\n", kProgram, status.datagrams,
                     static_cast<double>(status.droppedFrames) / r.Raw().sampleRate);
    }
    if (r.SourceKind() == CReceiveOptions::Source::kSdr) {
        const auto sdr = session.SdrStatus().source;
        std::fprintf(stderr, "%s: the SDR's tuning moved %+.0f Hz; the receive frequency was %.0f Hz at the end\n",
                     kProgram, sdr.movedHz, sdr.receiveRadioHz);
    }
    if (!r.Tuning().recordPath.empty())
        std::fprintf(stderr, "%s: recording written to %s\n", kProgram, r.Tuning().recordPath.c_str());
    // The exit status is 0 unless CSV rows were lost.
    return CheckHistoryRows(o, report);
}
