// telvar-station: the unattended station. Receives around the clock from the source
// its configuration names, logs every block as the desktop program does, serves the
// blocks over TCP, and runs as a systemd service.
#include "ConfigFile.h"
#include "Station.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serves as the program name at the head of every argument vector built here, and as the prefix of
// every refusal and of the --check message.
const char* const kProgram = "telvar-station";
// The exit status for settings that cannot be used; every path through Refuse returns it.
constexpr int kConfigRefused = 2;

const char* const kUsage = "Usage: telvar-station --config FILE [--key VALUE ...]\n"
                           "       telvar-station --check --config FILE\n"
                           "       telvar-station --print-config [--config FILE] [--key VALUE ...]\n"
                           "Receives the satellite's telemetry around the clock, as a service: from a sound\n"
                           "card, UDP audio, a recording or standard input, with either detector and rig\n"
                           "control; writes the day's .raw and .tlm logs (and the telemetry history) and serves\n"
                           "the blocks over TCP (P3T, frame, frequency or KISS, to several clients).\n"
                           "\n"
                           "The configuration is a file of \"key = value\" lines (# comments); every key is also\n"
                           "a command-line option --key VALUE, and the command line wins. A key that takes no\n"
                           "value on the command line takes yes or no in the file. See the example in\n"
                           "docs/telvar-station.conf for every key with its default.\n"
                           "\n"
                           "  --config FILE      read the settings from FILE\n"
                           "  --check            only check the settings, then end (0 when they can be used)\n"
                           "  --print-config     print the settings in effect, as a configuration file, and end\n"
                           "  --help, --version\n"
                           "\n"
                           "Source (one of): file, udp ([HOST:]PORT), device (number, name or default); with\n"
                           "rate, channels, channel, record; freq, afc, detector (standard or coherent).\n"
                           "Or an SDR: iq (a recording), rtl-tcp (HOST:PORT) or soapy (device arguments), with\n"
                           "iq-format, iq-rate, centre, iq-offset, iq-search, gain (see telvar-decode --help).\n"
                           "Rig: rig (hamlib:MODEL:PORT or serial:PORT) and the rig-... keys of telvar-decode.\n"
                           "Station: log-dir, callsign, csv (yes/no), server ([ADDRESS:]PORT), server-format\n"
                           "(p3t, frame, frequency or kiss), server-clients.\n"
                           "Sharing (SIDS): sids-url (again for each further one), norad-id, latitude,\n"
                           "longitude, altitude, spool-dir, sids-max-reports.\n"
                           "Orbit: tle (a file of two-line elements), tle-url (fetched at start and daily),\n"
                           "satellite, downlink (Hz), latitude, longitude, altitude; with them the receive\n"
                           "follows the Doppler shift. schedule (yes/no): receive only from AOS to LOS above\n"
                           "min-elevation (degrees).\n"
                           "\n"
                           "Signals: SIGTERM and SIGINT stop (every record whole, exit 0); SIGHUP for logrotate.\n"
                           "Exit status: 0 after a stop, 2 for settings that cannot be used.\n";

// What the command line asks for beyond the settings themselves: the configuration file and the
// two modes that end without receiving.
struct ParsedCommandLine {
    std::string configPath;
    bool check = false;
    bool print = false;
};

// Prints "telvar-station: message" on standard error and hands back status 2, so a caller can
// simply return Refuse(...) as its exit status.
int Refuse(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return kConfigRefused;
}

// The keys that take no value on the command line. Only the receive and rig groups supply them,
// and ConfigLineArguments uses the list to turn a file line into arguments.
std::vector<std::string> Flags()
{
    std::vector<std::string> flags = CReceiveOptions::Flags();
    for (const std::string& f : CRigOptions::Flags()) flags.push_back(f);
    return flags;
}

// Hands one option to the groups in turn; false with the reason.
bool TakeOption(StationSettings& s, const std::string& arg, CArgumentReader& args, std::string* error)
{
    // The groups are asked in a fixed order, and the first one that does not answer kNotMine
    // decides. With kBad the group has already written the reason into error.
    if (const auto r = s.receive.Take(arg, args, error); r != CReceiveOptions::kNotMine) {
        return r == CReceiveOptions::kTaken;
    }
    if (const auto r = s.rig.Take(arg, args, error); r != CRigOptions::kNotMine) return r == CRigOptions::kTaken;
    if (const auto r = s.station.Take(arg, args, error); r != CStationOptions::kNotMine) {
        return r == CStationOptions::kTaken;
    }
    if (const auto r = s.orbit.Take(arg, args, error); r != COrbitOptions::kNotMine) return r == COrbitOptions::kTaken;
    // Sharing keys that IsDecodeOnly picks out are never offered to the sharing group, so here
    // they are reported as unknown.
    if (!CSharingOptions::IsDecodeOnly(arg)) {
        if (const auto r = s.sharing.Take(arg, args, error); r != CSharingOptions::kNotMine) {
            return r == CSharingOptions::kTaken;
        }
    }
    *error = arg.rfind("--", 0) == 0 ? "unknown key " + arg.substr(2) : "unknown argument " + arg;
    return false;
}

// One line of the file, as the options it stands for.
bool TakeConfigLine(StationSettings& s, const std::string& path, const ConfigLine& line, std::string* error)
{
    // Builds a one-option argument vector that is shaped like the real command line, with the
    // program name first, so that the same TakeOption serves both the file and the command line.
    std::vector<std::string> arguments;
    std::string reason;
    bool ok = ConfigLineArguments(line, Flags(), &arguments, &reason);
    if (ok && !arguments.empty()) {
        std::vector<char*> argv{const_cast<char*>(kProgram)};
        // The pointers point into arguments, which stays alive as long as args is used.
        for (std::string& a : arguments) argv.push_back(a.data());
        CArgumentReader args(static_cast<int>(argv.size()), argv.data());
        ok = TakeOption(s, args.Next(), args, &reason);
        // Anything left over after the one option means the line's value was not used up, so the
        // error is reported as "takes yes or no".
        if (ok && !args.AtEnd()) {
            ok = false;
            reason = line.key + " takes yes or no";
        }
    }
    // Errors take the form "path:number: reason", for example "station.conf:12: unknown key foo".
    if (!ok) *error = path + ":" + std::to_string(line.number) + ": " + reason;
    return ok;
}

// Returns -1 to go on, else the exit status.
int ReadSettings(int argc, char** argv, StationSettings* s, ParsedCommandLine* c)
{
    // --config first, so that the command line's own values win over the file's
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Both "--config FILE" and "--config=FILE" are accepted. The loop never stops early, so
        // the last one given wins.
        if (arg == "--config" && i + 1 < argc) c->configPath = argv[i + 1];
        if (arg.rfind("--config=", 0) == 0) c->configPath = arg.substr(9);
    }
    if (!c->configPath.empty()) {
        std::vector<ConfigLine> lines;
        std::string error;
        if (!ReadConfigFile(c->configPath, &lines, &error)) return Refuse(error);
        for (const ConfigLine& line : lines) {
            // The first bad line refuses the whole file, and no later line is read.
            if (!TakeConfigLine(*s, c->configPath, line, &error)) return Refuse(error);
        }
    }
    // This second pass runs over the whole command line after the file has been read, so any key
    // given here overwrites the file's value.
    CArgumentReader args(argc, argv);
    while (!args.AtEnd()) {
        const std::string arg = args.Next();
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            return PrintVersion(kProgram);
        } else if (arg == "--config") {
            // The path was already taken in the first pass, so its value is only consumed here.
            args.Value(&text);
        } else if (arg == "--check") {
            c->check = true;
        } else if (arg == "--print-config") {
            c->print = true;
        } else if (!TakeOption(*s, arg, args, &text)) {
            return Refuse(text);
        }
    }
    // A source is required unless the program only prints the configuration. The message names the
    // file that should contain it.
    if (!c->print && s->receive.SourceKind() == CReceiveOptions::Source::kNone) {
        return Refuse("no source: give file, udp, device, iq, rtl-tcp or soapy (in " +
                      (c->configPath.empty() ? std::string("--config FILE") : c->configPath) + ")");
    }
    if (s->orbit.Given() && s->rig.Given() && !s->rig.FollowOrbit()) {
        return Refuse("rig-rate and tle do not go together: with an orbit the radio follows its Doppler shift");
    }
    // The checks run in this order and the first problem found refuses. Several of them need
    // values from other groups: the rig check gets liveness and AFC, sharing gets the call sign
    // and log folder, and orbit gets the sharing place.
    for (const std::string& problem :
         {s->receive.Check(), s->rig.Check(s->receive.IsLive(), s->receive.Tuning().afc), s->station.Check(),
          s->sharing.Check(s->station.Callsign(), s->station.LogDir()), s->orbit.Check(s->sharing.Place())}) {
        if (!problem.empty()) return Refuse(problem);
    }
    if (s->orbit.Schedule() && !s->receive.IsLive()) {
        return Refuse("schedule goes with a live source (udp or device): a recording has no passes to wait for");
    }
    // -1 means go on. Any value of zero or more is the exit status, for example 0 after --help.
    return -1;
}

// The settings in effect as a configuration file the station reads back: a key
// without a value (or one that only goes with another key) is shown commented out.
void PrintConfig(const StationSettings& s)
{
    // The text is made of the groups' ConfigText in the order receive, rig, station, sharing,
    // orbit.
    std::istringstream lines(s.receive.ConfigText() + s.rig.ConfigText() + s.station.ConfigText() +
                             s.sharing.ConfigText() + s.orbit.ConfigText());
    for (std::string line; std::getline(lines, line);) {
        // A line ending in "= " has no value. Its trailing space is dropped and a '#' is added
        // unless one is already there, so "log-dir = " prints as "#log-dir =". Every other line is
        // printed unchanged.
        if (line.size() < 2 || line.compare(line.size() - 2, 2, "= ") != 0) {
            std::printf("%s\n", line.c_str());
            continue;
        }
        line.pop_back();
        std::printf("%s%s\n", line[0] == '#' ? "" : "#", line.c_str());
    }
}

// Signals reach the event loop through a socket pair, the one thing a handler may do.
int g_signalPipe[2] = {-1, -1};

// Writes the signal number as one byte to the pair's write end. write is async-signal-safe, and
// any failure is ignored.
void OnSignal(int signal)
{
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}

bool CatchSignals()
{
    // SOCK_CLOEXEC keeps both ends from being inherited by any program started later.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // With SA_RESTART, system calls interrupted by one of these signals are resumed instead of
    // failing.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    // With SIGPIPE ignored, writing to a client socket that has closed returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    StationSettings settings;
    ParsedCommandLine commandLine;
    // Settings are read before any Qt object exists, so --help, --version, --check and
    // --print-config all end without an event loop.
    const int status = ReadSettings(argc, argv, &settings, &commandLine);
    if (status >= 0) return status;
    // When both modes are given, --print-config takes priority over --check.
    if (commandLine.print) {
        PrintConfig(settings);
        return 0;
    }
    if (commandLine.check) {
        std::printf("%s: the settings can be used\n", kProgram);
        return 0;
    }

    QCoreApplication app(argc, argv);
    // Qt hands the user's locale to the C library; Hamlib's rig_open keeps the numeric
    // locale's name across its own setlocale calls, which free it unless it is "C".
    std::setlocale(LC_NUMERIC, "C");
    CStationLog log;
    // Status 1 here marks a failure at run time, kept apart from status 2 for settings.
    if (!CatchSignals()) {
        log.Error("cannot catch signals");
        return 1;
    }
    CStation station(settings, log);
    // Watches the read end of the pair, so each signal is handled in the event loop and not inside
    // the handler.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char number = 0;
        // Each signal arrives as exactly one byte, and a short read is ignored.
        if (::read(g_signalPipe[0], &number, 1) != 1) return;
        // SIGHUP reopens the log files and the station keeps running.
        if (number == SIGHUP) {
            station.ReopenLogs();
            return;
        }
        // Only SIGTERM, SIGINT and SIGHUP are caught, so any byte that is not SIGHUP or SIGINT is
        // reported as SIGTERM.
        log.Info(std::string("told to stop (") + (number == SIGINT ? "SIGINT" : "SIGTERM") + ")");
        station.Stop();
        QCoreApplication::quit();
    });
    // If Start fails the program ends with 1. Otherwise the event loop runs until the signal
    // handler calls quit.
    if (!station.Start()) return 1;
    return app.exec();
}
