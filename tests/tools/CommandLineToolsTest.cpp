// telvar-synth and telvar-decode run as a user runs them.
#include "FakeRigctld.h"
#include "RigctldProcess.h"
#include "SampleBlocks.h"
#include "TestSupport.h"
#include "moravel.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Paths of the two programs under test, fixed by the build through the TELVAR_SYNTH and
// TELVAR_DECODE macros; every command below starts with one of them.
const std::string kSynth = TELVAR_SYNTH;
const std::string kDecode = TELVAR_DECODE;

// Splits output at newlines without keeping them; a trailing newline adds no empty line, so
// "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads two hex digits per byte; an odd last digit is dropped, so "4B0" gives the single byte
// 0x4B. A non-hex pair makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Substring test that every check on program output below relies on.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each block line without its receive frequency and drift: time, verdict and type.
std::vector<std::string> BlockTimes(const std::string& out)
{
    // Keeps only the first 24 characters before " Hz", so two decodings of the same pass at
    // different sample rates compare equal as long as they agree on each block's time, verdict and
    // type.
    std::vector<std::string> times;
    for (const std::string& line : Lines(out)) {
        // Only block lines hold " s  " (the time's unit followed by two spaces); the summary and
        // hex lines are skipped.
        if (Contains(line, " s  ")) times.push_back(line.substr(0, line.find(" Hz")).substr(0, 24));
    }
    return times;
}

// A live source on a machine without a sound card: ALSA's file plugin, set up in a
// home folder of the test's own, captures the samples of a file. Empty when the
// sound layer does not list it.
std::string FileCaptureDevice(const TempDir& home)
{
    // 8 << 20 = 8388608 zero bytes, enough silence for the capture device to keep delivering
    // samples for the whole test.
    WriteFileBytes(home.File("silence.raw"), std::vector<uint8_t>(8 << 20, 0));
    // An ALSA configuration that defines a PCM named telvar_test_capture: it reads its input from
    // the silence file and discards playback through the null slave.
    const std::string config = "pcm.telvar_test_capture {\n"
                               "    type file\n"
                               "    slave.pcm null\n"
                               "    file \"/dev/null\"\n"
                               "    infile \"" +
                               home.File("silence.raw") +
                               "\"\n"
                               "    format \"raw\"\n"
                               "}\n";
    // Written as .asoundrc in the test's own home folder, so only processes started with HOME
    // pointing there see the device.
    WriteFileBytes(home.File(".asoundrc"), std::vector<uint8_t>(config.begin(), config.end()));
    std::string devices;
    // HOME is set for this one command, so the listing reflects the test's configuration and not
    // the user's.
    RunCommand("HOME='" + home.Path() + "' " + kDecode + " --list-devices", &devices);
    for (const std::string& line : Lines(devices)) {
        int number = -1;
        char name[64] = {};
        // Each listing line is read as a number and a name; the number is what --device takes. A
        // name longer than 63 characters is cut and never matches.
        if (std::sscanf(line.c_str(), "%d %63s", &number, name) == 2 && std::string(name) == "telvar_test_capture") {
            return std::to_string(number);
        }
    }
    return std::string();
}

// telvar-decode running in the background, as a user leaves it running, with its
// own home folder; stdout and stderr go to files.
class BackgroundDecode {
public:
    // The child gets the test's home folder, so a live source such as the ALSA file device above
    // is found; its output goes to decode.out and decode.err in `dir`.
    BackgroundDecode(const std::vector<std::string>& args, const TempDir& home, const TempDir& dir)
        : out_(dir.File("decode.out")),
          err_(dir.File("decode.err"))
    {
        std::vector<std::string> argv{kDecode};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = testsupport::SpawnProgram(argv, out_, err_, home.Path());
    }
    // Kills and reaps any child still running when the test ends, also after a failed ASSERT, so
    // no decoder outlives the test.
    ~BackgroundDecode()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // waitpid with WNOHANG returns 0 while the child runs; once it has ended it is reaped here and
    // the call reports false.
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Ctrl-C; the exit status.
    int Interrupt()
    {
        // -1 when the process has already been waited for by Interrupt or EndsWithin.
        if (pid_ <= 0) return -1;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the child as reaped, so the destructor sends no SIGKILL to a pid that may belong
        // to another process by now.
        pid_ = -1;
        // Only a normal exit yields its status; death by a signal gives -1, which fails the tests'
        // EXPECT_EQ against 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends any signal without waiting; the caller then uses EndsWithin to see whether the program
    // ends.
    void Signal(int signal) const
    {
        if (pid_ > 0) kill(pid_, signal);
    }
    // The exit status once it has ended; false when it is still running after limit.
    bool EndsWithin(std::chrono::seconds limit, int* exitStatus)
    {
        // Polls every 20 ms until the child has ended or `limit` has passed; on a timeout the
        // child stays running and the destructor kills it.
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    std::string Out() const { return Text(out_); }
    std::string Err() const { return Text(err_); }

private:
    // Reads the whole output file each time, so Out and Err show what the child has written so
    // far.
    static std::string Text(const std::string& path)
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string out_, err_;
    pid_t pid_ = -1;
};

// Starts with one empty cell, so an empty line gives one empty field and "a,,b" gives three fields
// with an empty middle one.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> cells(1);
    for (char c : line) {
        if (c == ',') cells.emplace_back();
        else cells.back() += c;
    }
    return cells;
}

// A CSV file's header and rows, split at the commas (the history quotes none of its fields).
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // A missing column yields a readable placeholder instead of throwing, so EXPECT_EQ reports
    // which column was absent; a row index past the rows still throws from at().
    std::string Cell(size_t row, const std::string& column) const
    {
        const auto at = std::find(header.begin(), header.end(), column);
        return at == header.end() ? "(no column " + column + ")" : rows.at(row).at(size_t(at - header.begin()));
    }
};

// The first line is the header and every later line a row; an empty or missing file gives a table
// with neither.
Table ReadTable(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    Table table;
    const auto lines = Lines(std::string(bytes.begin(), bytes.end()));
    if (lines.empty()) return table;
    table.header = Split(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) table.rows.push_back(Split(lines[i]));
    return table;
}

// The number a page prints after `label`, looked for after `anchor`, as the history
// writes it: padding, leading zeros, brackets and unit dropped, hexadecimal in decimal.
std::string NumberAfter(const std::string& page, const std::string& anchor, const std::string& label)
{
    // The label is searched from the anchor's position; when the anchor is missing, find returns
    // npos and so does the label search.
    const size_t at = page.find(label, page.find(anchor));
    if (at == std::string::npos) return "(no " + label + ")";
    size_t from = at + label.size();
    while (from < page.size() && (page[from] == ' ' || page[from] == '[')) ++from;
    // A value shown as "#" and two hex digits is turned into decimal, as the history holds it:
    // "#1F" gives "31".
    if (page[from] == '#') return std::to_string(std::stoi(page.substr(from + 1, 2), nullptr, 16));
    size_t to = from;
    // Takes digits, points and minus signs; a unit after the number ends the scan.
    while (to < page.size() &&
           (std::isdigit(static_cast<unsigned char>(page[to])) || page[to] == '.' || page[to] == '-'))
        ++to;
    const std::string number = page.substr(from, to - from);
    // Integers go through std::stoi, which drops leading zeros: "007" gives "7" and "-05" gives
    // "-5"; numbers with a point are kept as printed.
    return number.find('.') == std::string::npos ? std::to_string(std::stoi(number)) : number;
}

// A .raw log of generated blocks; `bad` are marked as the program marks a block with a bad CRC.
void WriteLog(const std::string& path, const std::string& types, const std::vector<int>& bad, int tailBytes = 0)
{
    // Fixed arguments, so each run produces the same blocks and the replay test can expect the
    // same orbits.
    CSampleBlockMaker maker(7, CSampleBlockMaker::DefaultStartUtc());
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < types.size(); ++i) {
        // The second argument grows by 11.0 per block, so each block in the log differs from the
        // one before it.
        const TelemetryBlock block = maker.Make(types[i], 11.0 * double(i));
        // Only the first 512 bytes of each made block are written, one record per block.
        bytes.insert(bytes.end(), block.begin(), block.begin() + 512);
        // Sets the top bit of the record's first byte, the type letter: a bad 'A' (0x41) becomes
        // 0xC1.
        if (std::find(bad.begin(), bad.end(), int(i)) != bad.end()) bytes[bytes.size() - 512] |= 0x80;
    }
    // tailBytes of 0x55 after the last whole record, a partial record that the replay must report
    // and ignore.
    bytes.insert(bytes.end(), size_t(tailBytes), 0x55);
    WriteFileBytes(path, bytes);
}

// Each test gets a fresh `dir`, so the files it writes never meet those of another test.
class CommandLineTools : public ::testing::Test {
protected:
    // telvar-decode's output; the test fails when it does not end well.
    std::string DecodeOk(const std::string& args)
    {
        std::string out;
        // The arguments and output go into the failure message, so a failing call shows what the
        // program said.
        EXPECT_EQ(Decode(args, &out), 0) << args << ": " << out;
        return out;
    }
    std::string Sox(const std::string& args)
    {
        std::string out;
        EXPECT_EQ(RunCommand("sox " + args, &out), 0) << args << ": " << out;
        return out;
    }
    // Runs telvar-synth; the test fails when it does.
    std::string Synth(const std::string& args, const std::string& name)
    {
        std::string out;
        // The output file is always the last argument, inside `dir` and in single quotes.
        EXPECT_EQ(RunCommand(kSynth + " " + args + " '" + dir.File(name) + "'", &out), 0) << out;
        return out;
    }
    // Returns the exit status and leaves judging it to the test; the refusal tests expect 1.
    int Decode(const std::string& args, std::string* out) { return RunCommand(kDecode + " " + args, out); }

    TempDir dir;
};

} // namespace

// Without AFC throughout: what is found must not hang on the spectrum's signal search.
TEST_F(CommandLineTools, OneBlockOnATone10HzOffDecodesGoodWhateverTheFileOrOptions)
{
    // Each case varies the file (offset sign, 8-bit samples, another tone, drift and noise) while
    // the decoder runs without AFC, so a good block shows the signal search found the tone.
    struct Case {
        const char* synthArgs;
        const char* decodeArgs;
    } cases[] = {
        {"--offset 10", ""},
        {"--offset 10 --bits 8", ""},
        {"--tone 1500 --offset -10", "--freq=1500"},
        {"--offset 10 --drift 1.5 --ebn0 16 --seed 4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.synthArgs) + " | " + c.decodeArgs);
        // 0.375 s of lead-in plus 526 * 8 / 400 = 10.52 s of block makes the block end at 10.895
        // s, hence the bounds of 10.9 and 11.5 s below.
        Synth(std::string(c.synthArgs) + " --lead-in 0.375 --blocks A", "one.wav");
        std::string out;
        ASSERT_EQ(Decode("--no-afc " + std::string(c.decodeArgs) + " " + dir.File("one.wav"), &out), 0) << out;
        const auto lines = Lines(out);
        // One block line and one summary line, nothing more.
        ASSERT_EQ(lines.size(), 2u) << out;
        double timeS = 0, driftHzPerS = 0;
        char verdict[8] = {}, type = 0;
        int frequencyHz = 0;
        // The block line is time in seconds, verdict, type letter, receive frequency and drift;
        // all five fields must parse.
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "%lf s %7s %c %d Hz %lf Hz/s", &timeS, verdict, &type, &frequencyHz,
                              &driftHzPerS),
                  5)
            << lines[0];
        EXPECT_STREQ(verdict, "good");
        EXPECT_EQ(type, 'A');
        EXPECT_GT(timeS, 10.9) << "the block ends 10.9 s into the file";
        EXPECT_LT(timeS, 11.5);
        EXPECT_TRUE(Contains(lines[1], "1 block: 1 good, 0 bad")) << lines[1];
    }
}

// Without AFC and with the tone 300 Hz away, the decoder must still exit 0 but report no good
// block.
TEST_F(CommandLineTools, WithoutAfcNoSearchRescuesASignalFarOffTheReceiveFrequency)
{
    // 300 Hz is beyond the carrier loop's reach; only the signal search could find it.
    Synth("--offset 300 --lead-in 0.375 --blocks A", "far.wav");
    std::string out;
    ASSERT_EQ(Decode("--no-afc " + dir.File("far.wav"), &out), 0) << out;
    EXPECT_TRUE(Contains(out, ": 0 good,")) << out;
}

// Each case puts the tone far from 1600 Hz at a different noise, drift and seed; all three blocks
// must come through good.
TEST_F(CommandLineTools, TheSignalSearchFindsAToneFarFromTheReceiveFrequency)
{
    // The receiver starts at 1600 Hz; only the spectrum's search can bring it there.
    struct Case {
        const char* synthArgs;
    } cases[] = {
        {"--tone 1200 --ebn0 15 --seed 3"},
        {"--tone 2450 --ebn0 14 --drift 2 --seed 8"},
        {"--tone 950"}, // no noise at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.synthArgs);
        Synth(std::string(c.synthArgs) + " --blocks AEK", "far.wav");
        std::string out;
        ASSERT_EQ(Decode(dir.File("far.wav"), &out), 0) << out;
        EXPECT_TRUE(Contains(out, "3 blocks: 3 good, 0 bad")) << out;
    }
}

TEST_F(CommandLineTools, HexLinesCarryTheBlocksOfALogFileUnchanged)
{
    // Two records of spaces: the first starts with 'A', the second with 0xCB, which is 'K' (0x4B)
    // with the top bit set.
    std::vector<uint8_t> records(2 * 512, ' ');
    records[0] = 'A';
    records[512] = 0xCB; // a 'K' block the program once marked bad
    // 100 bytes of i * 37 (wrapped to 8 bits) give the payload varied byte values to carry
    // unchanged.
    for (int i = 0; i < 100; ++i) records[300 + i] = static_cast<uint8_t>(i * 37);
    WriteFileBytes(dir.File("log.raw"), records);
    const std::string synthOut = Synth("--payload '" + dir.File("log.raw") + "' --gap 0.2", "log.wav");
    EXPECT_TRUE(Contains(synthOut, "2 blocks")) << synthOut;

    std::string out;
    ASSERT_EQ(Decode("--hex --no-afc " + dir.File("log.wav"), &out), 0) << out;
    const auto lines = Lines(out);
    // With --hex the output holds only the two block lines, no summary.
    ASSERT_EQ(lines.size(), 2u) << "nothing but the blocks: " << out;
    for (int i = 0; i < 2; ++i) {
        // "good " (5 characters) plus 514 bytes as 1028 hex digits: 512 record bytes and two CRC
        // bytes.
        ASSERT_EQ(lines[i].size(), 5u + 1028u);
        EXPECT_EQ(lines[i].substr(0, 5), "good ");
        const std::vector<uint8_t> block = FromHex(lines[i].substr(5));
        // The decoded record must equal the sent record, the marked 0xCB first byte included.
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 512),
                  std::vector<uint8_t>(records.begin() + i * 512, records.begin() + (i + 1) * 512));
        // The CRC over all 514 bytes, its own two bytes included, comes to 0 for an intact block.
        EXPECT_EQ(mvBlockCrc(block.data(), block.size()), 0);
        char crc[16];
        // The CRC bytes printed in upper-case hex must match what telvar-synth reported for the
        // block.
        std::snprintf(crc, sizeof crc, "CRC %02X%02X", block[512], block[513]);
        EXPECT_TRUE(Contains(synthOut, crc)) << "the CRC telvar-synth reported";
    }
}

TEST_F(CommandLineTools, SynthWritesTheFormatsAskedForAsSoxReadsThem)
{
    // The two ends of the rate range synth accepts must be written without error.
    for (const char* rate : {"5000", "44100"}) Synth(std::string("--rate ") + rate + " --blocks K", "edge.wav");
    Synth("--rate 11025 --bits 8 --channels 2 --blocks K --lead-in 0.1 --gap 0.1", "odd.wav");
    std::string out;
    const struct {
        const char* flag;
        const char* value;
    } fields[] = {{"-r", "11025"}, {"-c", "2"}, {"-b", "8"}};
    for (const auto& f : fields) {
        ASSERT_EQ(RunCommand(std::string("soxi ") + f.flag + " '" + dir.File("odd.wav") + "'", &out), 0) << out;
        EXPECT_EQ(Lines(out), std::vector<std::string>{f.value}) << f.flag;
    }
    ASSERT_EQ(RunCommand("soxi -D '" + dir.File("odd.wav") + "'", &out), 0) << out;
    // 0.1 s of lead-in, 526 * 8 / 400 = 10.52 s of block and a 0.1 s gap give 10.72 s, within 0.01
    // s.
    EXPECT_NEAR(std::stod(out), 0.1 + 526 * 8 / 400.0 + 0.1, 0.01);
}

TEST_F(CommandLineTools, DecodeRefusesWhatItCannotUseWithAClearMessage)
{
    Synth("--channels 2 --blocks K", "stereo.wav");
    std::string out;
    // 4000 samples/s, below the 8000 the decoder accepts.
    ASSERT_EQ(RunCommand("sox -n -r 4000 '" + dir.File("slow.wav") + "' synth 1 sine 1000", &out), 0) << out;
    // 100 bytes of 'x' under a .wav name, which the audio reader cannot open.
    WriteFileBytes(dir.File("text.wav"), std::vector<uint8_t>(100, 'x'));
    // no block logs, though long enough to hold records: noise and compressed audio
    ASSERT_EQ(RunCommand("sox -n -r 8000 -b 16 '" + dir.File("noise.raw") + "' synth 2 whitenoise", &out), 0) << out;
    ASSERT_EQ(RunCommand("sox -n -r 8000 '" + dir.File("pass.flac") + "' synth 2 whitenoise", &out), 0) << out;
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {dir.File("slow.wav"), "slow.wav: the sample rate is not from 8000 to 192000 samples/s: 4000 samples/s"},
        {"--channel 3 " + dir.File("stereo.wav"), "stereo.wav: no such channel: it has 2 channels"},
        {dir.File("missing.wav"),
         "decode: " + dir.File("missing.wav") + ": cannot read the audio: No such file or directory"},
        {dir.File("text.wav"), "text.wav: cannot read the audio: "},
        {"", "no file given"},
        {"--freq 100 x.wav", "--freq needs a frequency from 200 to 3400 Hz"},
        {"--bogus x.wav", "unknown option --bogus"},
        {"--call X x.wav", "--call goes with --log-dir"},
        {"--log-dir '" + dir.File("no-such-folder") + "' x.wav",
         "cannot write log files in " + dir.File("no-such-folder") + ": No such file or directory"},
        {"--log-dir '" + dir.Path() + "' --call 'A/B' x.wav", "cannot be part of a file name"},
        {"--record r.wav x.wav", "--record goes with live audio"},
        {"--duration 5 x.wav", "--duration goes with live audio"},
        {"--device 3 x.wav", "either a file or a live source"},
        {"--device 3 --udp 7355", "one source at a time"},
        {"--device left", "no input device is called left"},
        {"--detector fast x.wav", "--detector needs standard or coherent"},
        {"x.wav --detector", "--detector needs standard or coherent"},
        // rig control: live sources only, a file being decoded faster than real time
        {"--rig hamlib:1 " + dir.File("one.wav"),
         "--rig needs a live source (--device, --udp, -, --rtl-tcp or --soapy)"},
        {"--rig-rate 5 x.wav", "--rig-rate goes with --rig"},
        {"--rig-lsb --device default", "--rig-lsb goes with --rig"},
        {"--device default --rig hamlib:1 --no-afc", "--rig without --rig-rate follows the signal"},
        {"--device default --rig rigctl:2:localhost", "--rig needs hamlib:MODEL:PORT"},
        {"--device default --rig hamlib:0:/dev/ttyUSB0", "--rig needs hamlib:MODEL:PORT"},
        {"--device default --rig hamlib:2 --rig-step 0", "--rig-step needs a step from 1 to 100 Hz"},
        {"--device default --rig hamlib:2 --rig-rate 201", "--rig-rate needs a rate from -200 to 200 Hz/s"},
        {"--device default --rig hamlib:2 --rig-centre 100", "--rig-centre needs an audio frequency"},
        {"--replay x.raw y.wav", "--replay reads a log file instead of audio"},
        {"--replay x.raw --log-dir '" + dir.Path() + "'", "never logged again"},
        {"--replay x.raw --no-afc", "not for --replay"},
        {"--replay '" + dir.File("missing.raw") + "'", "cannot read"},
        {"--replay '" + dir.File("text.wav") + "'", "holds no whole 512-byte record"},
        {"--replay '" + dir.File("stereo.wav") + "' --csv '" + dir.File("junk.csv") + "'",
         "stereo.wav is a WAV recording (RIFF header), not a log of 512-byte block records (audio is decoded "
         "without --replay)"},
        {"--replay '" + dir.File("pass.flac") + "'", "pass.flac is a FLAC recording, not a log"},
        {"--replay '" + dir.File("noise.raw") + "'", "noise.raw is not a log of 512-byte block records: "},
        {"--csv '" + dir.File("no-such-folder/h.csv") + "' x.wav", "h.csv: No such file or directory"},
        {"--csv", "--csv needs a file name"},
        {"--rate 48000 x.wav", "--rate and --channels go with - or --udp"},
        {"--rate 7999 -", "--rate needs a number from 8000 to 192000"},
        {"--rate 192001 -", "--rate needs a number from 8000 to 192000"},
        {"--channels 0 -", "--channels needs a number from 1 to 64"},
        {"--channels 2 --channel 3 -", "--channel is beyond --channels"},
        {"--udp 70000", "--udp needs a port from 0 to 65535"},
        {"--udp :7355", "--udp needs a port"},
        {"--udp nowhere.example:7355", "telvar-decode: UDP nowhere.example:7355: not an address to receive on"},
        {"--duration 0 -", "--duration needs a number of seconds above 0"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Standard input comes from /dev/null, so cases reading "-" find it empty instead of
        // waiting on the terminal; each refusal must exit with 1.
        EXPECT_EQ(Decode(c.args + " </dev/null", &out), 1) << c.args;
        EXPECT_TRUE(Contains(out, c.message)) << c.args << ": " << out;
    }
    // The replay of a WAV file with --csv must not even create the CSV file.
    EXPECT_NE(access(dir.File("junk.csv").c_str(), F_OK), 0) << "no rows from a recording";
}

// A weak pass whose tone drifts at 3 Hz/s from 40 Hz below the receive frequency,
// with the signal search and tracking of the worker cycle: the coherent detector
// delivers every block, the standard one hardly any, and neither a good block
// with wrong bytes.
TEST_F(CommandLineTools, ADriftingWeakPassComesThroughTheCoherentDetector)
{
    // A fixed seed gives the same random payload, and so the same pass, on every run.
    std::mt19937 random(5);
    std::vector<uint8_t> records;
    // Eight records whose first bytes are type letters and whose other 511 bytes are random, so
    // every record differs from the rest.
    for (char type : std::string("AEKLMNAE")) {
        records.push_back(static_cast<uint8_t>(type));
        for (int i = 1; i < 512; ++i) records.push_back(static_cast<uint8_t>(random()));
    }
    WriteFileBytes(dir.File("pass.raw"), records);
    Synth("--payload '" + dir.File("pass.raw") + "' --tone 1560 --drift 3 --amplitude 4000 --ebn0 9.5 --seed 2",
          "pass.wav");

    int intact[2] = {};
    const char* const detectors[] = {"standard", "coherent"};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(detectors[d]);
        std::string out;
        ASSERT_EQ(Decode(std::string("--hex --detector ") + detectors[d] + " " + dir.File("pass.wav"), &out), 0) << out;
        for (const std::string& line : Lines(out)) {
            // Only lines starting with "good " carry a block the detector accepted.
            if (line.rfind("good ", 0) != 0) continue;
            const std::vector<uint8_t> block = FromHex(line.substr(5));
            // A good block must match a whole record at a 512-byte boundary; a match across two
            // records would be no sent block.
            const auto sent = std::search(records.begin(), records.end(), block.begin(), block.begin() + 512);
            ASSERT_TRUE(sent != records.end() && (sent - records.begin()) % 512 == 0)
                << "a good block that was not sent";
            ++intact[d];
        }
    }
    // The coherent detector must deliver all 8 records, the standard one at most 2.
    EXPECT_EQ(intact[1], 8);
    EXPECT_LE(intact[0], 2);
}

TEST_F(CommandLineTools, TheSummaryNamesAnInputTooQuietForTheStandardDetector)
{
    // peaks of 120 on the 16-bit scale: about -52 dBFS RMS
    Synth("--amplitude 120 --blocks AE", "quiet.wav");
    Synth("--blocks AE", "loud.wav");
    std::string out;
    ASSERT_EQ(Decode("'" + dir.File("quiet.wav") + "'", &out), 0) << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\ninput level about -5[123] dBFS: raise the audio gain or use the coherent detector\n")))
        << out;
    // The same quiet file through the coherent detector gives both blocks and no level warning.
    ASSERT_EQ(Decode("--detector coherent '" + dir.File("quiet.wav") + "'", &out), 0) << out;
    EXPECT_TRUE(Contains(out, "2 blocks: 2 good, 0 bad")) << "the coherent one does not care: " << out;
    EXPECT_FALSE(Contains(out, "input level")) << out;
    ASSERT_EQ(Decode("'" + dir.File("loud.wav") + "'", &out), 0) << out;
    EXPECT_FALSE(Contains(out, "input level")) << out;
}

TEST_F(CommandLineTools, LogsHoldEveryBlockInRawAndTheGoodOnesInTlm)
{
    // --corrupt 2 spoils the second block, the E block.
    Synth("--blocks AEK --corrupt 2 --lead-in 0.375", "pass.wav");
    const std::string logs = dir.File("logs");
    ASSERT_EQ(RunCommand("mkdir '" + logs + "'"), 0);
    std::string out;
    ASSERT_EQ(Decode("--log-dir '" + logs + "' --call T3ST '" + dir.File("pass.wav") + "'", &out), 0) << out;
    EXPECT_TRUE(Contains(out, "3 blocks: 2 good, 1 bad")) << out;

    std::string names;
    // ls sorts the names, and ".raw" comes before ".tlm", so files[0] is the raw log and files[1]
    // the good-block log.
    ASSERT_EQ(RunCommand("cd '" + logs + "' && ls", &names), 0);
    const auto files = Lines(names);
    ASSERT_EQ(files.size(), 2u) << names;
    // T%y%m%d@ + call sign, of today's local date
    for (const auto& f : files) {
        // "T", six date digits, "@" and the call sign: 16 characters; the date in the sample name
        // only gives the length.
        EXPECT_EQ(f.size(), std::string("T261215@T3ST.raw").size()) << f;
        EXPECT_EQ(f.substr(7), f.back() == 'w' ? "@T3ST.raw" : "@T3ST.tlm") << f;
    }
    const auto raw = ReadFileBytes(logs + "/" + files[0]);
    const auto tlm = ReadFileBytes(logs + "/" + files[1]);
    ASSERT_EQ(raw.size(), 3u * 512) << "every block, whole records";
    ASSERT_EQ(tlm.size(), 2u * 512) << "the good ones only";
    EXPECT_EQ(raw[0], 'A');
    // The bad E block keeps its record in the raw log with the top bit of its type letter set.
    EXPECT_EQ(raw[512], 'E' | 0x80) << "the bad block is marked";
    EXPECT_EQ(raw[1024], 'K');
    // The .tlm log holds the A and K records, the same bytes as the first and third raw records.
    EXPECT_TRUE(std::equal(tlm.begin(), tlm.begin() + 512, raw.begin()));
    EXPECT_TRUE(std::equal(tlm.begin() + 512, tlm.end(), raw.begin() + 1024));

    // a second run appends
    ASSERT_EQ(Decode("--log-dir '" + logs + "' --call T3ST '" + dir.File("pass.wav") + "'", &out), 0) << out;
    // The second run adds three more records instead of rewriting the file: 6 * 512 bytes.
    EXPECT_EQ(ReadFileBytes(logs + "/" + files[0]).size(), 6u * 512);
}

TEST_F(CommandLineTools, PagesFollowEachGoodBlockAsTheTabsShowThem)
{
    // --corrupt 3 spoils the third block, the E block.
    Synth("--blocks AKE --corrupt 3 --lead-in 0.375", "pass.wav");
    std::string out;
    ASSERT_EQ(Decode("--pages '" + dir.File("pass.wav") + "'", &out), 0) << out;
    // Returns the position of `part` in the output, so the checks below can compare the order of
    // the pages.
    const auto at = [&out](const std::string& part) { return out.find(part); };
    ASSERT_NE(at("M A I N    S T A T U S"), std::string::npos) << out;
    for (const char* tab :
         {"Status-F2", "IF Matrix-F3", "Navigation-F4", "Power-F5", "Temperature-F6", "Mailbox-F7", "Raw Data-F8"}) {
        EXPECT_NE(at(std::string("-- ") + tab + " --"), std::string::npos) << tab;
    }
    EXPECT_LT(at("Status-F2"), at("Mailbox-F7")) << "the A block's pages come first";
    EXPECT_EQ(at("E V E N T"), std::string::npos) << "the bad E block builds no page";
    EXPECT_EQ(at("?41]"), std::string::npos) << "no bad raw dump either";
    // 0x4B is 'K': the K block's raw dump starts with its type byte.
    EXPECT_NE(at("000-[4B]"), std::string::npos) << "the K block's raw dump";
}

TEST_F(CommandLineTools, CsvHasARowForEveryGoodABlockWithTheNumbersItsPagesShow)
{
    // --corrupt 3 spoils the second A block; the fixed start time lets the block times be checked
    // below.
    Synth("--blocks AKAEA --corrupt 3 --lead-in 0.375 --start-time '2024-03-01 10:00:00'", "pass.wav");
    const std::string csv = dir.File("pass.csv");
    std::string out;
    ASSERT_EQ(Decode("--pages --csv '" + csv + "' '" + dir.File("pass.wav") + "'", &out), 0) << out;
    ASSERT_TRUE(Contains(out, "5 blocks: 4 good, 1 bad")) << out;

    // the pages printed after each good A block's line
    std::vector<std::string> pagesOfA;
    // Each slice runs from a good A block's line to the end of the next block line (the second "
    // Hz/s\n" after it), so it holds that block's pages; the last one runs to the end of the
    // output.
    for (size_t at = out.find("  good  A  "); at != std::string::npos; at = out.find("  good  A  ", at + 1)) {
        const size_t next = out.find(" Hz/s\n", out.find(" Hz/s\n", at) + 1);
        pagesOfA.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    }
    const Table table = ReadTable(csv);
    ASSERT_EQ(pagesOfA.size(), 2u) << out;
    // The good A blocks are the first and the fifth, so two rows.
    ASSERT_EQ(table.rows.size(), 2u) << "the K, the bad A and the E block add none";
    // 4 + 47 + 41 + 1 = 93 columns, the last of them ebn0_db.
    EXPECT_EQ(table.header.size(), 4u + 47 + 41 + 1);
    EXPECT_EQ(table.header.back(), "ebn0_db");
    for (const auto& row : table.rows)
        EXPECT_GT(std::stod(row.back()), 10.0) << "the detector's measure of a clean block";

    struct Column {
        const char* name;
        const char* anchor; // the page or section it is shown in
        const char* label;  // as shown there
    } columns[] = {
        {"HP1+X-Y", "T E M P E R A T U R E S", "HP1+X-Y:"},
        {"TWTA X Tx", "T E M P E R A T U R E S", "TWTA X Tx:"},
        {"Modules SEU", "M O D U L E S", "SEU:"},
        {"Main Bat", "P O W E R", "Main Bat:"},
        {"Total Bat", "P O W E R", "Total Bat:"},
        {"Bat Voltage Offset", "P O W E R", "Bat Voltage Offset:"},
        {"Currents SEU", "C U R R E N T S", "SEU:"},
        {"Battery Charge Regulator #2 Vin", "R E G U L A T O R  # 2", "Vin:"},
        {"Helix X Tx", "P O W E R", "Helix X Tx:"},
        {"CS X-Tx", "P O W E R", "CS X-Tx:"},
        {"I-K-Tx", "P O W E R", "I-K-Tx:"},
    };
    for (size_t row = 0; row < 2; ++row) {
        for (const Column& c : columns) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(table.Cell(row, c.name), NumberAfter(pagesOfA[row], c.anchor, c.label));
        }
        // The block's time from the synth's fixed start time, not the time of decoding.
        EXPECT_EQ(table.Cell(row, "block_utc").substr(0, 14), "2024-03-01T10:") << "the block's own time";
        EXPECT_EQ(table.Cell(row, "received_utc").size(), 20u);
    }
}

TEST_F(CommandLineTools, AReplayedLogSkipsBadRecordsAndASeasonOfLogsBecomesOneTable)
{
    const std::string raw = dir.File("T240301@G4XYZ.raw"), all = dir.File("all.csv");
    // Records 1 to 5 are A, A, K, A, E, with the second marked bad and 100 bytes of tail.
    WriteLog(raw, "AAKAE", {1}, 100);
    std::string out;
    ASSERT_EQ(Decode("--replay '" + raw + "' --csv '" + all + "'", &out), 0) << out;
    EXPECT_EQ(Lines(out), (std::vector<std::string>{
                              "record      1  good  A",
                              "record      2  bad   A",
                              "record      3  good  K",
                              "record      4  good  A",
                              "record      5  good  E",
                              "5 records: 4 good, 1 bad (skipped); a partial record of 100 bytes at the end ignored",
                          }));
    const Table one = ReadTable(all);
    // Records 1 and 4 are the good A records; record 2 is the bad one.
    ASSERT_EQ(one.rows.size(), 2u) << "three A records, one of them bad";

    // with the pages: each good record's line, then its pages; a bad one builds none
    ASSERT_EQ(Decode("--pages --replay '" + raw + "'", &out), 0) << out;
    EXPECT_TRUE(Contains(out, "record      1  good  A\n---------------- Status-F2")) << out;
    EXPECT_TRUE(Contains(out, "record      2  bad   A\nrecord      3  good  K\n---------------- Mailbox-F7")) << out;
    // Orbits 1001 and 1004 show the rows come from records 1 and 4.
    EXPECT_EQ(one.Cell(0, "orbit"), "1001");
    EXPECT_EQ(one.Cell(1, "orbit"), "1004");

    const std::string tlm = dir.File("T240302@G4XYZ.tlm");
    // A second day's log of two good A records, appended to the same table.
    WriteLog(tlm, "AA", {});
    ASSERT_EQ(Decode("--replay '" + tlm + "' --csv '" + all + "'", &out), 0) << out;
    const Table both = ReadTable(all);
    EXPECT_EQ(both.header, one.header) << "one header for the season";
    ASSERT_EQ(both.rows.size(), 4u);

    // a file of another table is left alone, and the user is told where the rows went
    const std::string other = dir.File("other.csv");
    // A 4-byte CSV of other columns; it must stay 4 bytes and the rows go to other-2.csv.
    WriteFileBytes(other, {'x', ',', 'y', '\n'});
    ASSERT_EQ(Decode("--replay '" + tlm + "' --csv '" + other + "'", &out), 0) << out;
    EXPECT_TRUE(Contains(out, "telvar-decode: other.csv has other columns: the history goes on in other-2.csv")) << out;
    EXPECT_EQ(ReadFileBytes(other).size(), 4u);
    EXPECT_EQ(ReadTable(dir.File("other-2.csv")).rows.size(), 2u);
}

TEST_F(CommandLineTools, RowsThatDoNotFitTheDiskAreReportedAndTheTableStaysWhole)
{
    const std::string raw = dir.File("log.raw"), csv = dir.File("h.csv");
    // Twelve good A records, more rows than the file size limit below leaves room for.
    WriteLog(raw, std::string(12, 'A'), {});
    std::string out;
    // 2048 or 4096 bytes (the shell counts in blocks of 512 or 1024): the header and a few rows
    EXPECT_EQ(RunCommand("ulimit -f 4 && " + kDecode + " --replay '" + raw + "' --csv '" + csv + "'", &out), 1) << out;
    EXPECT_TRUE(Contains(out, "telvar-decode: File size limit reached while writing " + csv)) << out;
    EXPECT_TRUE(Contains(out, "rows could not be written to " + csv)) << out;
    const std::vector<uint8_t> bytes = ReadFileBytes(csv);
    ASSERT_FALSE(bytes.empty());
    // The file ends at a newline, so the last row written is whole.
    EXPECT_EQ(bytes.back(), '\n') << "no partial row";
    const Table table = ReadTable(csv);
    EXPECT_GE(table.rows.size(), 1u);
    // Every row has as many fields as the header.
    for (const auto& row : table.rows) EXPECT_EQ(row.size(), table.header.size());
}

TEST_F(CommandLineTools, ReceivedBytesNeverReachTheTerminalAsControlCharacters)
{
    // a mailbox message crafted to clear the screen, recolour it and ring the bell
    std::vector<uint8_t> record(512, ' ');
    // The literal is split after "\x9B" because a hex escape would otherwise swallow the following
    // "31" digits.
    const char crafted[] = "K\x1B[2J\x9B"
                           "31m\x85\r\n\x07\x00\x7F\x80";
    // sizeof - 1 copies all 16 bytes, the embedded NUL included, and leaves the literal's
    // terminator out.
    std::copy(crafted, crafted + sizeof crafted - 1, record.begin());
    WriteFileBytes(dir.File("crafted.raw"), record);
    Synth("--payload '" + dir.File("crafted.raw") + "'", "crafted.wav");

    std::string out;
    ASSERT_EQ(Decode("--pages '" + dir.File("crafted.wav") + "'", &out), 0) << out;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // Only newline and printable bytes reach the output: no C0 control and no DEL.
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "byte " << int(c) << " at " << i;
        const unsigned char next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
        // A C1 control in UTF-8 is 0xC2 followed by 0x80 to 0x9F; none may appear.
        ASSERT_FALSE(c == 0xC2 && next >= 0x80 && next < 0xA0) << "a C1 control at " << i;
    }
    // shown as the page window shows it, and the line feed among the bytes breaks no line
    EXPECT_TRUE(
        Contains(out, "Mailbox-F7 ----------------\nK\u00B7[2J\u203A31m\u2026\u00B7\u00B7\u00B7\u00B7\u00B7\u20AC" +
                          std::string(64 - 16, ' ') + "\n"))
        << out;
}

TEST_F(CommandLineTools, AFullDiskIsReportedAndEveryBlockIsStillShown)
{
    Synth("--blocks KLM --lead-in 0.375", "pass.wav");
    const std::string logs = dir.File("logs");
    ASSERT_EQ(RunCommand("mkdir '" + logs + "'"), 0);
    std::string out;
    // room for one or two records (the shell counts in blocks of 512 or 1024 bytes)
    ASSERT_EQ(
        RunCommand("ulimit -f 1 && " + kDecode + " --pages --log-dir '" + logs + "' '" + dir.File("pass.wav") + "'",
                   &out),
        0)
        << out;
    EXPECT_TRUE(Contains(out, "telvar-decode: File size limit reached while writing " + logs + "/T")) << out;
    // 0x4B, 0x4C and 0x4D are K, L and M: each block's raw dump appears although the logs are
    // full.
    for (const char* dump : {"000-[4B]", "000-[4C]", "000-[4D]"}) EXPECT_TRUE(Contains(out, dump)) << dump;
    EXPECT_FALSE(Contains(out, "----------------\n\n")) << "no empty page: " << out;
    EXPECT_TRUE(Contains(out, "3 blocks: 3 good, 0 bad")) << out;

    std::string sizes;
    ASSERT_EQ(RunCommand("cd '" + logs + "' && stat -c %s *", &sizes), 0);
    for (const std::string& size : Lines(sizes)) {
        EXPECT_GT(std::stoi(size), 0);
        // Each log holds whole 512-byte records only.
        EXPECT_EQ(std::stoi(size) % 512, 0) << "whole records only";
    }
}

TEST_F(CommandLineTools, AFileSizeLimitFailsTheWriteWithAMessageInsteadOfEndingTheProgram)
{
    std::string out;
    // 4 blocks of the shell's size leave no room for a two-block WAV, so synth must exit with 1.
    EXPECT_EQ(RunCommand("ulimit -f 4 && " + kSynth + " --blocks AE '" + dir.File("big.wav") + "'", &out), 1) << out;
    EXPECT_TRUE(Contains(out, "writing " + dir.File("big.wav") + " failed")) << out;
    EXPECT_TRUE(ReadFileBytes(dir.File("big.wav")).empty()) << "no broken file is left";
}

TEST_F(CommandLineTools, LiveDecodingWithoutASoundCardSaysWhy)
{
    std::string devices;
    ASSERT_EQ(Decode("--list-devices", &devices), 0);
    // Only meaningful where the decoder lists no input device.
    if (!Contains(devices, "no input devices")) GTEST_SKIP() << "this machine has an input device";
    std::string out;
    EXPECT_EQ(Decode("--device default", &out), 1);
    EXPECT_TRUE(Contains(out, "Bad Device ID")) << out;
}

TEST_F(CommandLineTools, SynthRefusesBadOptions)
{
    WriteFileBytes(dir.File("log.raw"), std::vector<uint8_t>(512, 'K'));
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"--blocks a1", "is no block type"},
        {"--ebn0 loud", "--ebn0 needs a number"},
        {"--bits 12", "--bits takes 8 or 16"},
        {"--payload '" + dir.File("log.raw") + "' --blocks A", "exclude each other"},
        {"--payload '" + dir.File("none.raw") + "'", "cannot open"},
        {"--tone 3000 --rate 5000", "half the rate"},
        {"--rate 4999", "--rate needs a number from 5000 to 44100"},
        {"--rate 48000", "--rate needs a number from 5000 to 44100"}, // beyond what the reader takes back
        {"--blocks AE --corrupt 3", "there is no block 3"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunCommand(kSynth + " " + c.args + " '" + dir.File("x.wav") + "'", &out), 1) << c.args;
        EXPECT_TRUE(Contains(out, c.message)) << c.args << ": " << out;
        EXPECT_TRUE(ReadFileBytes(dir.File("x.wav")).empty()) << c.args << ": refused before writing";
    }
    std::string out;
    EXPECT_EQ(RunCommand(kSynth, &out), 1);
    EXPECT_TRUE(Contains(out, "no output file given")) << out;
    EXPECT_EQ(RunCommand(kSynth + " '" + dir.File("no-such-folder/x.wav") + "'", &out), 1);
    EXPECT_TRUE(Contains(out, "cannot write " + dir.File("no-such-folder/x.wav") + ": No such file or directory"))
        << out;
    // what the receiver takes, as it is now
    EXPECT_EQ(RunCommand(kSynth + " --help", &out), 0);
    EXPECT_FALSE(Contains(out, "takes only")) << out;
    EXPECT_TRUE(Contains(out, "takes 8000 to 192000")) << out;
}

TEST_F(CommandLineTools, LiveWithARigctldTheRadioMovesAtTheManualRateAndTheSummarySaysHowFar)
{
    // Skipped where the Hamlib utilities are missing.
    if (!RigctldProcess::Installed()) GTEST_SKIP() << "rigctld and rigctl (package libhamlib-utils) are not installed";
    TempDir home;
    // Receives from the ALSA file device, a live source, since rig control needs one.
    const std::string device = FileCaptureDevice(home);
    if (device.empty()) GTEST_SKIP() << "the sound layer lists no ALSA file capture device to receive from";
    RigctldProcess rigctld;
    ASSERT_TRUE(rigctld.Start()) << "rigctld did not come up";
    const long long startHz = rigctld.ReadFrequency();
    ASSERT_GT(startHz, 0);

    // upper sideband: a tone moved up at 200 Hz/s is the radio going down
    BackgroundDecode decode({"--device", device, "--rig", "hamlib:2:" + rigctld.Address(), "--rig-rate", "200"}, home,
                            dir);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60); // only guards against a hang
    // Waits until the radio is at least 100 Hz below its start, the decoder has stopped or 60 s
    // have passed.
    while (decode.Running() && rigctld.ReadFrequency() > startHz - 100 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(decode.Interrupt(), 0) << decode.Out() << decode.Err();
    const long long endHz = rigctld.ReadFrequency();
    EXPECT_LE(endHz, startHz - 100);
    // The radio moves in whole steps of 10 Hz.
    EXPECT_EQ((startHz - endHz) % 10, 0) << "whole steps of 10 Hz";

    EXPECT_TRUE(Contains(decode.Err(), "Rig control: radio at 145.000000 MHz through " + rigctld.Address()))
        << decode.Err();
    char summary[96];
    // For example, 145000000 to 144999800 Hz gives "; radio moved -200 Hz, to 144.999800 MHz";
    // %06lld keeps the zeros after the point.
    std::snprintf(summary, sizeof summary, "; radio moved %+lld Hz, to %lld.%06lld MHz\n", endHz - startHz,
                  endHz / 1000000, endHz % 1000000);
    EXPECT_TRUE(Contains(decode.Out(), summary)) << decode.Out();
}

// A rigctld that never finishes an answer, or gives none, once held telvar-decode
// for minutes after its time was up, deaf to Ctrl-C and SIGTERM. Each limit is
// generous: it only tells an end from a wait on the radio.
TEST_F(CommandLineTools, ARadioThatDoesNotAnswerNeverKeepsDecodeFromEnding)
{
    using Answer = FakeRigctld::Answer;
    struct Case {
        const char* name;
        Answer opening, setting;
        const char* stuckAfter;
        int signal; // 0: --duration 2
        const char* summary;
    };
    // stuckAfter is the command the fake must have received before the signal is sent: "\chk_vfo"
    // while opening, "F " after a frequency setting.
    const Case cases[] = {
        {"dribbles, time up", Answer::kDribble, Answer::kWhole, "\\chk_vfo", 0, "; radio not reached\n"},
        {"dribbles, Ctrl-C", Answer::kDribble, Answer::kWhole, "\\chk_vfo", SIGINT, "; radio not reached\n"},
        {"silent after a setting, SIGTERM", Answer::kWhole, Answer::kSilent, "F ", SIGTERM,
         "; radio moved +0 Hz, to 145.000000 MHz; 144.999990 MHz was sent but not confirmed\n"},
        {"hangs up before the reading back, time up", Answer::kWhole, Answer::kHangUp, "F ", 0,
         "; radio moved +0 Hz, to 145.000000 MHz; 144.999990 MHz was sent but not confirmed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes how the fake answers the opening and the setting.
        FakeRigctld fake({"145000000", c.opening, Answer::kWhole, c.setting});
        std::vector<std::string> args{"--udp",      "127.0.0.1:0", "--rig", "hamlib:2:" + fake.Address(),
                                      "--rig-rate", "100"};
        // A signal of 0 leaves the ending to --duration 2.
        if (c.signal == 0) args.insert(args.end(), {"--duration", "2"});
        const TempDir home;
        BackgroundDecode decode(args, home, dir);
        // The signal is sent only once the decoder is stuck at the radio.
        ASSERT_TRUE(Eventually([&] { return fake.Received(c.stuckAfter); }));
        decode.Signal(c.signal);
        int status = -1;
        // 20 s is far beyond the 2 s of --duration, so a timeout shows the decoder kept waiting on
        // the radio.
        ASSERT_TRUE(decode.EndsWithin(std::chrono::seconds(20), &status)) << decode.Err();
        EXPECT_EQ(status, 0) << decode.Err();
        EXPECT_TRUE(Contains(decode.Out(), c.summary)) << decode.Out();
    }
}

// The same pass as sox writes it in the formats of today's stations, read back
// through libsndfile and the resampler: the same blocks at the same times.
TEST_F(CommandLineTools, EveryFormatDecodesToTheBlocksOfThe8kHzOriginal)
{
    Synth("--blocks AEK --lead-in 0.5 --gap 0.3 --ebn0 20 --seed 5", "pass.wav");
    const std::string original = dir.File("pass.wav");
    // Hex lines and block times of the 8 kHz original; every format below must give the same.
    const std::string hex = DecodeOk("--hex " + original);
    const std::string lines = DecodeOk(original);
    ASSERT_EQ(Lines(hex).size(), 3u) << hex;
    ASSERT_TRUE(Contains(lines, "3 blocks: 3 good, 0 bad")) << lines;

    struct Case {
        const char* name;
        const char* soxOptions;
        const char* soxEffects;
        const char* decodeOptions;
    } cases[] = {
        {"stereo48.wav", "-r 48000 -c 2 -b 16", "", ""},
        {"extensible44.wav", "-r 44100 -b 24", "", ""}, // sox writes 24 bits as WAVE_FORMAT_EXTENSIBLE
        {"eight11.wav", "-r 11025 -b 8", "", ""},
        {"float48.wav", "-r 48000 -e floating-point -b 32", "", ""},
        {"pass.flac", "-r 48000", "", ""},
        {"pass.ogg", "-r 48000", "", ""},
        {"right.wav", "-r 48000 -c 2", "remix 0 1", "--channel 2"}, // the left channel silent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        Sox("'" + original + "' " + c.soxOptions + " '" + file + "' " + c.soxEffects);
        if (std::string(c.name) == "extensible44.wav") {
            // Byte 20 of a WAV file holds the low byte of the format tag; 0xFE is the low byte of
            // WAVE_FORMAT_EXTENSIBLE, 0xFFFE.
            EXPECT_EQ(ReadFileBytes(file).at(20), 0xFE);
        }
        // The blocks' bytes must match the original's exactly, whatever the rate, depth or
        // container.
        EXPECT_EQ(DecodeOk(std::string("--hex ") + c.decodeOptions + " '" + file + "'"), hex);
        // The times must match too, so the resampling keeps the blocks at their moments in the
        // audio.
        EXPECT_EQ(BlockTimes(DecodeOk(std::string(c.decodeOptions) + " '" + file + "'")), BlockTimes(lines));
    }
}

TEST_F(CommandLineTools, StandardInputDecodesToTheBlocksOfTheOriginalAndEndsWithIt)
{
    Synth("--blocks AEK --lead-in 0.5 --gap 0.3 --seed 6", "pass.wav");
    const std::string original = "'" + dir.File("pass.wav") + "'";
    const std::string hex = DecodeOk("--hex " + original);
    const std::string lines = DecodeOk(original);
    struct Case {
        const char* soxOutput;
        const char* decodeOptions;
    } cases[] = {
        {"-r 48000 -c 1", "-"}, // the defaults
        {"-r 44100 -c 2", "--rate 44100 --channels 2 --channel 2 -"},
        {"-r 8000 -c 1", "--rate 8000 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decodeOptions);
        // Raw signed 16-bit samples from sox through a pipe into the decoder, which must end when
        // the pipe does.
        const std::string pipe = "sox " + original + " -t raw -e signed -b 16 " + c.soxOutput + " - | " + kDecode + " ";
        std::string out;
        ASSERT_EQ(RunCommand(pipe + "--hex " + c.decodeOptions, &out), 0) << out;
        EXPECT_EQ(out, hex);
        ASSERT_EQ(RunCommand(pipe + c.decodeOptions, &out), 0) << out;
        // Times count from the start of the input's audio, so they match the file decoding.
        EXPECT_EQ(BlockTimes(out), BlockTimes(lines)) << "times in the input's audio";
        EXPECT_TRUE(Contains(out, "3 blocks: 3 good, 0 bad")) << out;
    }
}

// As gqrx sends it: 48000 samples/s in datagrams of 1472 bytes, at the pace of the audio.
TEST_F(CommandLineTools, UdpAudioDecodesToTheBlocksOfTheOriginalUntilCtrlC)
{
    Synth("--blocks A --lead-in 0.4 --gap 1", "pass.wav");
    const std::string hex = DecodeOk("--hex '" + dir.File("pass.wav") + "'");
    Sox("'" + dir.File("pass.wav") + "' -t raw -e signed -b 16 -r 48000 -c 1 '" + dir.File("pass.raw") + "'");
    const std::vector<uint8_t> audio = ReadFileBytes(dir.File("pass.raw"));

    const TempDir home;
    // Port 0 lets the system choose a free port; the decoder reports the one it got.
    BackgroundDecode decode({"--hex", "--udp", "127.0.0.1:0"}, home, dir);
    ASSERT_TRUE(decode.Running());
    std::smatch port;
    const std::regex announced("receiving UDP 127\\.0\\.0\\.1:([0-9]+) \\(48000 samples/s, 1 channel\\)");
    std::string said;
    // The port number is taken from the announcement on standard error.
    ASSERT_TRUE(Eventually([&] {
        said = decode.Err();
        return std::regex_search(said, port, announced);
    })) << said;

    const auto start = std::chrono::steady_clock::now();
    // 48000 samples/s of 2-byte mono samples: 96000 bytes per second.
    const double bytesPerSecond = 48000 * 2;
    size_t sent = 0;
    // 1472 bytes is 1500 minus IP and UDP headers; the callback lets a datagram go only when no
    // more than the elapsed time's worth of audio has been sent, pacing it like a live stream.
    ASSERT_TRUE(SendInDatagrams(std::stoi(port[1]), audio, 1472, [&] {
        const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sent > due * bytesPerSecond) return false;
        sent += 1472;
        return true;
    }));
    // The block line must be out before Ctrl-C ends the run.
    ASSERT_TRUE(Eventually([&] { return Lines(decode.Out()).size() >= 1; }));
    EXPECT_EQ(decode.Interrupt(), 0);
    EXPECT_EQ(decode.Out(), hex);
    // Paced as above, no audio may have been dropped.
    EXPECT_TRUE(Contains(decode.Err(), "0.00 s of audio dropped")) << decode.Err();
}

TEST_F(CommandLineTools, AUdpPortThatIsTakenIsReported)
{
    // Holds a port for the test, so the decoder's binding to it fails.
    const TakenUdpPort taken;
    const std::string port = std::to_string(taken.Port());
    std::string out;
    // Exit 1 with the address and the system's reason.
    EXPECT_EQ(Decode("--udp " + port, &out), 1);
    EXPECT_TRUE(
        Contains(out, "telvar-decode: UDP 127.0.0.1:" + port + ": cannot receive there: Address already in use"))
        << out;
}
