// telvar-station run as systemd runs it: the real program with a configuration file,
// real sockets and real signals.
#include "IqTestSupport.h"
#include "RigctldProcess.h"
#include "SampleBlocks.h"
#include "SatelliteTracker.h"
#include "TestSupport.h"
#include "moravel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Macro values naming the programs under test; kStation is both spawned directly and pasted into
// shell commands, while kSynth only goes into shell commands.
const std::string kStation = TELVAR_STATION;
const std::string kSynth = TELVAR_SYNTH;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads the whole file and copies its bytes one to one into a string, so binary content passes
// through unchanged.
std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The station as a child process; what it logs goes to a file the test reads.
class StationProcess {
public:
    // Runs kStation with the given arguments appended after it, with /dev/null and station.log in
    // dir passed to SpawnProgram; Started reports whether SpawnProgram returned a positive pid.
    StationProcess(const TempDir& dir, const std::vector<std::string>& arguments) : log_(dir.File("station.log"))
    {
        std::vector<std::string> args{kStation};
        args.insert(args.end(), arguments.begin(), arguments.end());
        pid_ = testsupport::SpawnProgram(args, "/dev/null", log_);
    }
    // A station still running when the object goes away, for instance after a failed ASSERT
    // returns early, is killed outright and reaped so that no process or zombie outlives the test;
    // after WaitForExit pid_ is -1 and nothing happens here.
    ~StationProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    std::string Log() const { return ReadText(log_); }
    // Rereads the whole log file on each poll until the text appears, for up to 120 s; false means
    // it never appeared.
    bool WaitForLog(const std::string& part) const
    {
        return Eventually([&] { return Contains(Log(), part); }, 120s);
    }
    // The tests send SIGTERM or SIGINT here to ask for a clean stop, then read the outcome with
    // WaitForExit.
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The exit status, or -1 when it did not exit within the (generous) time.
    int WaitForExit(std::chrono::seconds patience = 60s)
    {
        int status = 0;
        // WNOHANG keeps each poll from blocking so the wait can time out; waitpid returns the pid
        // only once the child has ended, and that same call reaps it.
        const bool ended = Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, patience);
        if (!ended) return -1;
        // Already reaped, so the destructor must not kill or wait for this pid again.
        pid_ = -1;
        // A normal exit gives its own status; death by a signal gives 128 plus the signal number,
        // as shells report it, so SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

// A client of the KISS server: keeps every frame it receives, unescaped.
class KissClient {
public:
    // Connects to loopback at once; the reader thread starts only when connect succeeded, so a
    // client that could not connect simply never holds frames.
    explicit KissClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (connected_) reader_ = std::thread([this] { Read(); });
    }
    // shutdown makes the blocked recv in Read return, so the reader thread can end before join;
    // close comes last because the thread uses fd_ until it has ended.
    ~KissClient()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }
    bool Connected() const { return connected_; }
    // Returns a copy taken under the lock, so callers can inspect it while the reader keeps
    // appending.
    std::vector<std::vector<uint8_t>> Frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    // Undoes KISS framing: 0xC0 closes one frame and opens the next, and 0xDB marks the following
    // byte as escaped, with 0xDC standing for 0xC0 and 0xDD for 0xDB. For example C0 00 41 DB DC
    // 42 C0 gives the frame 00 41 C0 42. The command byte stays as the first byte of each frame.
    // The loop runs until recv reports that the connection closed or failed.
    void Read()
    {
        std::vector<uint8_t> frame;
        bool inFrame = false;
        bool escaped = false;
        uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                const uint8_t b = buffer[i];
                if (b == 0xC0) {
                    // Empty frames, as between two back-to-back 0xC0 bytes, are dropped; bytes
                    // seen before the first 0xC0 are thrown away by the clear below, and a frame
                    // whose closing 0xC0 never arrives is never kept.
                    if (inFrame && !frame.empty()) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        frames_.push_back(frame);
                    }
                    frame.clear();
                    inFrame = true;
                } else if (b == 0xDB) {
                    escaped = true;
                } else {
                    // An escaped byte other than 0xDC or 0xDD is kept as it is.
                    frame.push_back(escaped ? (b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b) : b);
                    escaped = false;
                }
            }
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> frames_;
};

// Binding port 0 lets the kernel choose an unused port, which getsockname then reads back; the
// socket is closed before returning, so the number is only known to have been free at that moment.
int FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when a UDP socket can bind the port on loopback, meaning nothing else holds it; the
// schedule test uses it to see that the station has no UDP source open.
bool UdpPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The elements of the ISS with their epoch moved to now, so that they predict well;
// the checksums made anew.
std::string CurrentIssTle()
{
    const orbit::UtcTime now = orbit::UtcNow();
    const std::string iso = orbit::FormatIso8601(now);
    // The year is the first four characters of the ISO 8601 text.
    const int year = std::stoi(iso.substr(0, 4));
    // Day of the year counted from 1, with the fraction of the day, as the TLE epoch field wants;
    // 36 hours into the year gives 2.5.
    const double day = 1.0 + orbit::SecondsBetween(orbit::UtcFromCalendar(year, 1, 1), now) / 86400.0;
    char epoch[16];
    // Two year digits plus a 12-wide day with 8 decimals fill the 14 characters of the epoch
    // field, so day 2.5 is written as "002.50000000" after the year digits; the 16-byte buffer
    // leaves room for the terminator.
    std::snprintf(epoch, sizeof epoch, "%02d%012.8f", year % 100, day);
    std::string line1 = "1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9129";
    std::string line2 = "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6061";
    line1.replace(18, 14, epoch);
    // Index 68, the last column of each line, is its checksum digit; it is recomputed because the
    // epoch text changed.
    line1[68] = static_cast<char>('0' + orbit::TleChecksum(line1));
    line2[68] = static_cast<char>('0' + orbit::TleChecksum(line2));
    return "ISS (ZARYA)\n" + line1 + "\n" + line2 + "\n";
}

// A place on the ground that sees the satellite now higher (up) or lower (!up) than 10 degrees.
orbit::GroundStation PlaceSeeing(const std::string& tleText, bool up)
{
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    orbit::ParseTleText(tleText, &tles, &error);
    // Scans a 5-degree grid from latitude -50 to 50 and over all longitudes, with a fresh tracker
    // for each point, and looks 30 s ahead so the situation found still holds once the station has
    // started. The thresholds, above 30 degrees or below -10, leave a wide margin around the
    // min-elevation of 10 used in the schedule test.
    for (double latitude = -50; latitude <= 50; latitude += 5) {
        for (double longitude = -180; longitude < 180; longitude += 5) {
            orbit::SatelliteTracker tracker;
            tracker.Init(tles.front(), {latitude, longitude, 0.0}, 145.9e6);
            orbit::Observation seen;
            tracker.Look(orbit::AddSeconds(orbit::UtcNow(), 30), &seen);
            if (up ? seen.elevationDeg > 30 : seen.elevationDeg < -10) return {latitude, longitude, 0.0};
        }
    }
    // When no grid point qualifies, a default-constructed place is returned.
    return {};
}

// Each test gets its own TempDir; MakePass fills pass with the audio and sent with the blocks that
// audio should yield, in order.
class Station : public ::testing::Test {
protected:
    // A pass of blocks written by telvar-synth, as 48 kHz raw audio for the UDP sender;
    // the blocks sent, read back from the synthesizer's payload log.
    void MakePass(const std::string& types)
    {
        // A fixed seed and the default start time give the same blocks on every run; as the
        // sample-block tests show, the second argument of Make moves the block's time in seconds,
        // so blocks here are 11 s apart.
        CSampleBlockMaker maker(5, CSampleBlockMaker::DefaultStartUtc());
        std::vector<uint8_t> payload;
        for (size_t i = 0; i < types.size(); ++i) {
            const TelemetryBlock block = maker.Make(types[i], 11.0 * i);
            sent.emplace_back(block.begin(), block.end());
            // The synthesizer gets only the first 512 bytes of each block, while sent keeps the
            // whole block, which is what the KISS frames are compared with later.
            payload.insert(payload.end(), block.begin(), block.begin() + 512);
        }
        WriteFileBytes(dir.File("sent.raw"), payload);
        std::string out;
        // Eb/N0 of 20 dB and a fixed seed make a clean, repeatable pass; a non-zero exit fails
        // with the tool's output, and callers wrap MakePass in ASSERT_NO_FATAL_FAILURE so that
        // they stop as well.
        ASSERT_EQ(RunCommand(kSynth + " --payload '" + dir.File("sent.raw") + "' --ebn0 20 --seed 5 '" +
                                 dir.File("pass.wav") + "'",
                             &out),
                  0)
            << out;
        // sox drops the WAV header and writes signed 16-bit samples at 48 kHz, matching rate =
        // 48000 in the station's configuration.
        ASSERT_EQ(RunCommand("sox '" + dir.File("pass.wav") + "' -t raw -e signed -b 16 -r 48000 '" +
                                 dir.File("pass.raw") + "'",
                             &out),
                  0)
            << out;
        pass = ReadFileBytes(dir.File("pass.raw"));
    }

    // Sends audio to the station's UDP port at about `speed` times real time.
    bool SendAudio(int port, size_t from, size_t to, double speed)
    {
        // to is clamped to the end of pass, but from is used as given, so it must not lie beyond
        // the end.
        const std::vector<uint8_t> part(pass.begin() + static_cast<std::ptrdiff_t>(from),
                                        pass.begin() + static_cast<std::ptrdiff_t>(std::min(to, pass.size())));
        const auto start = std::chrono::steady_clock::now();
        size_t datagrams = 0;
        // 1472-byte datagrams hold 736 two-byte samples; the nth call of the callback sleeps until
        // n·736/48000/speed seconds after start, so at speed 20 the 100th is due about 0.077 s in.
        // Sleeping until an absolute time keeps small delays from adding up.
        return SendInDatagrams(port, part, 1472, [&] {
            const auto due = start + std::chrono::duration<double>(datagrams++ * 736.0 / 48000.0 / speed);
            std::this_thread::sleep_until(due);
            return true;
        });
    }

    std::string WriteConfig(const std::string& text)
    {
        const std::string path = dir.File("station.conf");
        WriteText(path, text);
        return path;
    }

    TempDir dir;
    // Raw signed 16-bit audio bytes of the pass, as MakePass left them.
    std::vector<uint8_t> pass;
    // The whole blocks in the order they were synthesized, which is the order the station must
    // deliver them.
    std::vector<std::vector<uint8_t>> sent;
};

} // namespace

TEST_F(Station, AUdpPassReachesEveryKissClientAndTheLogsAndSigtermEndsItCleanly)
{
    // Five blocks, two of them A, which the history line count at the end depends on.
    ASSERT_NO_FATAL_FAILURE(MakePass("AEKAE"));
    // TakenUdpPort holds a free port while the configuration is written and gives it up just
    // before the station starts, so the station can bind it.
    TakenUdpPort udp;
    const int udpPort = udp.Port();
    const int serverPort = FreeTcpPort();
    ASSERT_EQ(::mkdir(dir.File("logs").c_str(), 0755), 0);
    // The comment line and the comment after a value check that the configuration reader skips
    // both.
    const std::string config = WriteConfig("# a station\n"
                                           "udp = 127.0.0.1:" +
                                           std::to_string(udpPort) +
                                           "\n"
                                           "rate = 48000   # the SDR program's\n"
                                           "log-dir = " +
                                           dir.File("logs") +
                                           "\n"
                                           "callsign = G4XYZ\n"
                                           "csv = yes\n"
                                           "server = 127.0.0.1:" +
                                           std::to_string(serverPort) +
                                           "\n"
                                           "server-format = kiss\n"
                                           "server-clients = 2\n");
    udp.Release();
    // The file sets no detector, so --detector coherent from the command line must be the one the
    // log reports.
    StationProcess station(dir, {"--config", config, "--detector", "coherent"});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.WaitForLog("receiving from UDP 127.0.0.1:" + std::to_string(udpPort))) << station.Log();
    EXPECT_TRUE(Contains(station.Log(), "coherent detector")) << "the command line wins";

    // Both clients connect before the station logs (2 of 2) and the third only after that, so the
    // third is the one over the server-clients limit of 2.
    KissClient first(serverPort), second(serverPort);
    ASSERT_TRUE(first.Connected() && second.Connected());
    ASSERT_TRUE(station.WaitForLog("(2 of 2)")) << station.Log();
    KissClient third(serverPort); // refused: two at once
    // Audio is sent at 20 times real time; both clients must then hold at least one frame per
    // block sent.
    ASSERT_TRUE(SendAudio(udpPort, 0, pass.size(), 20.0));
    ASSERT_TRUE(
        Eventually([&] { return first.Frames().size() >= sent.size() && second.Frames().size() >= sent.size(); }, 120s))
        << station.Log();
    // SIGTERM must end the station with status 0; once it has exited no more frames can arrive, so
    // the counts checked below are exact.
    station.Signal(SIGTERM);
    EXPECT_EQ(station.WaitForExit(), 0) << station.Log();

    for (const KissClient* client : {&first, &second}) {
        const auto frames = client->Frames();
        ASSERT_EQ(frames.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            // Each frame is the KISS command byte, 0 for data, followed by the whole block.
            ASSERT_EQ(frames[i].size(), 515u) << "command byte and 514 bytes";
            EXPECT_EQ(frames[i][0], 0x00);
            EXPECT_EQ(std::vector<uint8_t>(frames[i].begin() + 1, frames[i].end()), sent[i]) << "block " << i;
        }
    }
    EXPECT_TRUE(third.Frames().empty());
    const std::string log = station.Log();
    EXPECT_TRUE(Contains(log, "Too many connections")) << log;
    EXPECT_TRUE(Contains(log, "block A good, ")) << log;
    EXPECT_TRUE(Contains(log, " dB")) << "the detector's Eb/N0 with each block: " << log;
    EXPECT_TRUE(Contains(log, "told to stop (SIGTERM)")) << log;

    // the day's logs, whole: every block in .raw, the good ones in .tlm, A blocks in the history
    std::vector<std::string> raws;
    // ls prints the matching files and only the first path of each is kept, so raws ends up
    // holding the .raw, .tlm and .csv file in that order.
    for (const char* pattern : {"/logs/T*@G4XYZ.raw", "/logs/T*@G4XYZ.tlm", "/logs/T*@G4XYZ.csv"}) {
        std::string out;
        ASSERT_EQ(RunCommand("ls " + dir.Path() + pattern, &out), 0) << pattern;
        raws.push_back(out.substr(0, out.find('\n')));
    }
    // All five blocks decode at 20 dB, so the every-block .raw and the good-block .tlm each hold
    // 512 bytes per block, 2560 in all.
    EXPECT_EQ(ReadFileBytes(raws[0]).size(), 512 * sent.size());
    EXPECT_EQ(ReadFileBytes(raws[1]).size(), 512 * sent.size());
    const std::string history = ReadText(raws[2]);
    // AEKAE has two A blocks, so the history is a header line plus two rows: 3 newlines.
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1 + 2) << "the header and the two A blocks";
}

// An SDR that is not there yet: the station keeps trying until an rtl_tcp server
// answers, then receives from it, tuned in software.
TEST_F(Station, AnRtlTcpServerThatComesLaterIsReceivedFrom)
{
    ASSERT_NO_FATAL_FAILURE(MakePass("AE"));
    std::string out;
    // IQ at 240000 samples/s as unsigned 8-bit pairs (cu8), with the signal placed by --carrier
    // 61000.
    ASSERT_EQ(WriteIqFromAudio(dir.File("pass.wav"), dir.File("pass.cu8"),
                               "--rate 240000 --format cu8 --carrier 61000 --ebn0 20", &out),
              0)
        << out;
    // Nothing listens on sdrPort yet, so the station's first connection attempt must fail.
    const int sdrPort = FreeTcpPort();
    const int serverPort = FreeTcpPort();
    const std::string config = WriteConfig("rtl-tcp = 127.0.0.1:" + std::to_string(sdrPort) +
                                           "\n"
                                           "centre = 145.8e6\n"
                                           "iq-rate = 240000\n"
                                           "iq-offset = 60000\n"
                                           "gain = 19.7\n"
                                           "server = 127.0.0.1:" +
                                           std::to_string(serverPort) + "\nserver-format = kiss\n");

    // --print-config shows values normalised: 145.8e6 becomes 145800000, and the unset key iq
    // appears commented out.
    ASSERT_EQ(RunCommand(kStation + " --print-config --config '" + config + "'", &out), 0) << out;
    for (const char* line : {"rtl-tcp = 127.0.0.1:", "centre = 145800000\n", "iq-offset = 60000\n", "#iq =\n"})
        EXPECT_TRUE(Contains(out, line)) << line << " in\n" << out;

    StationProcess station(dir, {"--config", config});
    ASSERT_TRUE(station.Started());
    // The station must report the lost server and keep retrying instead of exiting.
    ASSERT_TRUE(station.WaitForLog("rtl_tcp 127.0.0.1:" + std::to_string(sdrPort) + " lost: ")) << station.Log();
    EXPECT_TRUE(Contains(station.Log(), "trying again in")) << station.Log();

    RtlTcpTestServer::Options options;
    options.samples = ReadFileBytes(dir.File("pass.cu8"));
    options.port = sdrPort;
    // The server starts only now, on the port the station keeps trying, and serves the recorded IQ
    // samples.
    RtlTcpTestServer sdr(options);
    KissClient client(serverPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(Eventually([&] { return client.Frames().size() >= sent.size(); }, 120s)) << station.Log();
    station.Signal(SIGTERM);
    EXPECT_EQ(station.WaitForExit(), 0) << station.Log();

    const auto frames = client.Frames();
    ASSERT_EQ(frames.size(), sent.size()) << station.Log();
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(std::vector<uint8_t>(frames[i].begin() + 1, frames[i].end()), sent[i]) << "block " << i;
    }
    const auto commands = sdr.Commands();
    // In the rtl_tcp protocol command 1 sets the centre frequency in Hz, so 145.8e6 must arrive as
    // 145800000.
    EXPECT_NE(std::find(commands.begin(), commands.end(), std::make_pair(1, 145800000u)), commands.end())
        << "the centre frequency set";
    // Command 4 sets the tuner gain in tenths of a dB, so gain = 19.7 arrives as 197.
    EXPECT_NE(std::find(commands.begin(), commands.end(), std::make_pair(4, 197u)), commands.end())
        << "the gain set, in tenths of a dB";
}

TEST_F(Station, SettingsThatCannotBeUsedAreRefusedWithTheFileTheLineAndTheReason)
{
    // A plain file, so a log-dir below it can never be created.
    WriteText(dir.File("afile"), "not a folder\n");
    struct Case {
        std::string config;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"udp = 7355\nloudness = 11\n", {}, "station.conf:2: unknown key loudness"},
        {"udp = 7355\nserver = 127.0.0.1:70000\n", {}, "station.conf:2: --server needs [ADDRESS:]PORT"},
        {"\n# ok\nudp = 7355\nrig-lsb = perhaps\n", {}, "station.conf:4: rig-lsb takes yes or no"},
        {"udp = seven\n", {}, "station.conf:1: --udp needs a port"},
        {"udp 7355\n", {}, "station.conf:1: expected \"key = value\""},
        {"udp = 7355\nfile = x.wav\n", {}, "station.conf:2: give either a file or a live source"},
        {"udp = 7355\n", {"--server-format", "morse"}, "--server-format needs p3t, frame, frequency or kiss"},
        {"csv = yes\nudp = 7355\n", {}, "csv needs log-dir"},
        {"udp = 7355\nlog-dir = " + dir.File("afile") + "/logs\n", {}, "cannot write log files in"},
        {"# nothing to receive\n", {}, "no source"},
        {"udp = 7355\nsids-url = https://db.example.org/\n", {}, "norad-id is required"},
        {"udp = 7355\nsids-wait = 5\n", {}, "station.conf:2: unknown key sids-wait"},
    };
    // Each configuration goes through --check, which must exit with status 2 and name the file,
    // the line where there is one, and the reason; extra command-line arguments are appended after
    // the configuration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string config = WriteConfig(c.config);
        std::string command = kStation + " --check --config '" + config + "'";
        for (const std::string& a : c.arguments) command += " " + a;
        std::string out;
        EXPECT_EQ(RunCommand(command, &out), 2) << out;
        EXPECT_TRUE(Contains(out, c.message)) << out;
    }
    std::string out;
    // A missing configuration file is refused with the same status 2 and the system's error text.
    EXPECT_EQ(RunCommand(kStation + " --config '" + dir.File("missing.conf") + "'", &out), 2);
    EXPECT_TRUE(Contains(out, "missing.conf: No such file or directory")) << out;

    // A configuration with a bare server port, a comment after a value, a URL carrying a token and
    // a longitude with a hemisphere letter.
    const std::string good = WriteConfig("udp = 7355\nserver = 7373   # every network\nserver-format = kiss\n"
                                         "callsign = G4XYZ\nsids-url = https://db.example.org/t/?token=s3cret\n"
                                         "norad-id = 20442\nlatitude = 49.73145\nlongitude = 8.95564W\n"
                                         "spool-dir = " +
                                         dir.File("spool") + "\n");
    EXPECT_EQ(RunCommand(kStation + " --check --config '" + good + "'", &out), 0) << out;
    EXPECT_EQ(RunCommand(kStation + " --print-config --config '" + good + "' --server-clients 3", &out), 0) << out;
    for (const char* line : {"udp = 127.0.0.1:7355\n", "server = 0.0.0.0:7373\n", "server-clients = 3\n",
                             "detector = standard\n", "#file =\n", "norad-id = 20442\n", "longitude = -8.95564\n"}) {
        EXPECT_TRUE(Contains(out, line)) << line << " in\n" << out;
    }
    EXPECT_FALSE(Contains(out, "s3cret")) << "a token is a secret: " << out;
    // what --print-config prints is a configuration the station reads back
    WriteText(dir.File("printed.conf"), out);
    // out now holds the printed configuration from the previous command, which is written out and
    // checked again here.
    EXPECT_EQ(RunCommand(kStation + " --check --config '" + dir.File("printed.conf") + "'", &out), 0) << out;
}

TEST_F(Station, QuietAudioAndALostRadioKeepItRunningAndReceiving)
{
    // Machines without hamlib's tools skip this test instead of failing it.
    if (!RigctldProcess::Installed()) GTEST_SKIP() << "rigctld and rigctl (package libhamlib-utils) are not installed";
    ASSERT_NO_FATAL_FAILURE(MakePass("AAE"));
    RigctldProcess rigctld;
    ASSERT_TRUE(rigctld.Start());
    TakenUdpPort udp;
    const int udpPort = udp.Port();
    udp.Release();
    // the radio follows the signal's drift: none here, so the recording's tone stays put
    const std::string config =
        WriteConfig("udp = " + std::to_string(udpPort) + "\nrig = hamlib:2:" + rigctld.Address() + "\n");
    StationProcess station(dir, {"--config", config});
    ASSERT_TRUE(station.WaitForLog("radio at")) << station.Log();

    // the first A block and the start of the second, then a pause, then the rest
    const size_t half = pass.size() / 2 & ~size_t(1);
    ASSERT_TRUE(SendAudio(udpPort, 0, half, 10.0));
    ASSERT_TRUE(station.WaitForLog("block A good")) << station.Log();
    // The radio goes away while the sender pauses, so the station meets both silences at once and
    // must keep running.
    rigctld.Kill();
    std::this_thread::sleep_for(10s); // the sender pauses, the radio is away
    ASSERT_TRUE(station.WaitForLog("no audio arriving")) << station.Log();
    ASSERT_TRUE(station.WaitForLog("retrying")) << station.Log();
    // rigctld is back before the rest of the audio is sent, so the station can reach the radio
    // again.
    ASSERT_TRUE(rigctld.Start());
    ASSERT_TRUE(SendAudio(udpPort, half, pass.size(), 10.0));
    ASSERT_TRUE(station.WaitForLog("block E good")) << station.Log();
    ASSERT_TRUE(station.WaitForLog("audio arriving again")) << station.Log();
    EXPECT_TRUE(Eventually(
        [&] {
            const std::string log = station.Log();
            // The last "radio at" must come after the first "retrying", which shows a reconnection
            // rather than only the first connection.
            return log.rfind("radio at") > log.find("retrying");
        },
        120s))
        << "the radio reached again: " << station.Log();
    // SIGINT, like SIGTERM, must end the station with status 0.
    station.Signal(SIGINT);
    EXPECT_EQ(station.WaitForExit(), 0) << station.Log();
}

TEST(StationUnit, TheUnitFilePassesSystemdAnalyzeVerify)
{
    std::string out;
    // command -v exits non-zero when systemd-analyze is not on the PATH.
    if (RunCommand("command -v systemd-analyze", &out) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    // the unit as installed, pointing at the program just built
    TempDir dir;
    std::string unit = ReadText(TELVAR_SOURCE_DIR "/tools/station/telvar-station.service");
    const std::string installed = "/usr/local/bin/telvar-station";
    // The first occurrence of the installed path is swapped for the program just built, so verify
    // checks a binary that exists.
    unit.replace(unit.find(installed), installed.size(), kStation);
    WriteText(dir.File("telvar-station.service"), unit);
    // stderr is merged into out so that verify's complaints can be searched.
    const int status = RunCommand("systemd-analyze verify '" + dir.File("telvar-station.service") + "' 2>&1", &out);
    if (Contains(out, "Failed to connect to bus") || Contains(out, "System has not been booted with systemd")) {
        // verify still checks the unit's own lines without a running systemd
    }
    EXPECT_EQ(status, 0) << out;
    // A complaint about a unit line starts with the file name and a colon, so such text fails the
    // test even when the status is 0.
    EXPECT_FALSE(Contains(out, "telvar-station.service:")) << "no complaint about a line of the unit: " << out;
}

TEST_F(Station, WithASchedulePassesOpenTheSourceAndFreshElementsAreTakenOnlyWhenSound)
{
    // Elements with a current epoch, written to the file the station reads through tle =.
    const std::string tle = CurrentIssTle();
    WriteText(dir.File("iss.tle"), tle);
    const auto place = [](const orbit::GroundStation& p) {
        return "latitude = " + std::to_string(p.latitudeDeg) + "\nlongitude = " + std::to_string(p.longitudeDeg) + "\n";
    };
    // a local web server for tle-url: one sound set, one with a bad checksum
    ASSERT_EQ(::mkdir(dir.File("web").c_str(), 0755), 0);
    WriteText(dir.File("web/good.tle"), tle);
    std::string bad = tle;
    bad[bad.find('\n') + 69] = bad[bad.find('\n') + 69] == '0' ? '1' : '0';
    WriteText(dir.File("web/bad.tle"), bad);
    const int webPort = FreeTcpPort();
    // The shell starts the server in the background and echo $! prints its process id; the guard
    // below kills it when the scope ends, whether the test passes or an ASSERT returns early.
    const std::string server = "python3 -m http.server " + std::to_string(webPort) + " --bind 127.0.0.1 --directory '" +
                               dir.File("web") + "' >/dev/null 2>&1 & echo $!";
    std::string pid;
    ASSERT_EQ(RunCommand(server, &pid), 0);
    struct WebServer {
        std::string pid;
        ~WebServer() { std::system(("kill " + pid).c_str()); }
    } webServer{pid.substr(0, pid.find('\n'))};
    // Polls until the server answers a request for good.tle, so the station never meets a server
    // that is still starting.
    ASSERT_TRUE(Eventually(
        [&] {
            std::string out;
            return RunCommand("python3 -c 'import urllib.request,sys; urllib.request.urlopen(sys.argv[1])' "
                              "http://127.0.0.1:" +
                                  std::to_string(webPort) + "/good.tle",
                              &out) == 0;
        },
        30s));

    TakenUdpPort udp;
    const int udpPort = udp.Port();
    udp.Release();
    // Settings for both stations: with schedule = yes the source is meant to open only during a
    // pass above min-elevation 10.
    const std::string common = "udp = 127.0.0.1:" + std::to_string(udpPort) + "\ntle = " + dir.File("iss.tle") +
                               "\ndownlink = 145900000\nschedule = yes\n"
                               "min-elevation = 10\n";
    {
        // below the horizon: the source stays closed until the next pass
        const std::string config = WriteConfig(common + place(PlaceSeeing(tle, false)) +
                                               "tle-url = http://127.0.0.1:" + std::to_string(webPort) + "/bad.tle\n");
        StationProcess station(dir, {"--config", config});
        ASSERT_TRUE(station.WaitForLog("next pass of ISS (ZARYA) (25544): AOS ")) << station.Log();
        ASSERT_TRUE(station.WaitForLog("refused")) << station.Log();
        EXPECT_TRUE(Contains(station.Log(), "bad.tle: line 2: bad checksum")) << station.Log();
        EXPECT_TRUE(Contains(station.Log(), "keeping those in use")) << station.Log();
        EXPECT_FALSE(Contains(station.Log(), "receiving from")) << station.Log();
        // Binding the UDP port succeeds only while the station holds no socket on it.
        EXPECT_TRUE(UdpPortFree(udpPort)) << "the source is closed between passes";
        station.Signal(SIGTERM);
        EXPECT_EQ(station.WaitForExit(), 0) << station.Log();
    }
    {
        // under the satellite: the pass is on, the source open, the Doppler followed
        const std::string config = WriteConfig(common + place(PlaceSeeing(tle, true)) +
                                               "tle-url = http://127.0.0.1:" + std::to_string(webPort) + "/good.tle\n");
        StationProcess station(dir, {"--config", config});
        ASSERT_TRUE(station.WaitForLog("pass begins: AOS ")) << station.Log();
        ASSERT_TRUE(station.WaitForLog("receiving from UDP 127.0.0.1:" + std::to_string(udpPort))) << station.Log();
        ASSERT_TRUE(station.WaitForLog("elements of ISS (ZARYA) (25544) from http://127.0.0.1:")) << station.Log();
        // The frequency whose Doppler shift is followed is the downlink of 145900000 Hz from the
        // shared settings.
        EXPECT_TRUE(Contains(station.Log(), "following the Doppler shift of ISS (ZARYA) (25544) on 145900000 Hz"));
        station.Signal(SIGTERM);
        EXPECT_EQ(station.WaitForExit(), 0) << station.Log();
    }
}
