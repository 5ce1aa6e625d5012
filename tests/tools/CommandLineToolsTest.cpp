// telvar-synth and telvar-decode run as a user runs them.
#include "Crc16.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const std::string kSynth = TELVAR_SYNTH;
const std::string kDecode = TELVAR_DECODE;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandLineTools : public ::testing::Test {
protected:
    // Runs telvar-synth; the test fails when it does.
    std::string Synth(const std::string& args, const std::string& name)
    {
        std::string out;
        EXPECT_EQ(RunCommand(kSynth + " " + args + " '" + dir.File(name) + "'", &out), 0) << out;
        return out;
    }
    int Decode(const std::string& args, std::string* out) { return RunCommand(kDecode + " " + args, out); }

    TempDir dir;
};

} // namespace

// Without AFC throughout: what is found must not hang on the spectrum's signal search.
TEST_F(CommandLineTools, OneBlockOnATone10HzOffDecodesGoodWhateverTheFileOrOptions)
{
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
        Synth(std::string(c.synthArgs) + " --lead-in 0.375 --blocks A", "one.wav");
        std::string out;
        ASSERT_EQ(Decode("--no-afc " + std::string(c.decodeArgs) + " " + dir.File("one.wav"), &out), 0) << out;
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 2u) << out;
        double timeS = 0, driftHzPerS = 0;
        char verdict[8] = {}, type = 0;
        int frequencyHz = 0;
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

TEST_F(CommandLineTools, WithoutAfcNoSearchRescuesASignalFarOffTheReceiveFrequency)
{
    // 300 Hz is beyond the carrier loop's reach; only the signal search could find it.
    Synth("--offset 300 --lead-in 0.375 --blocks A", "far.wav");
    std::string out;
    ASSERT_EQ(Decode("--no-afc " + dir.File("far.wav"), &out), 0) << out;
    EXPECT_TRUE(Contains(out, ": 0 good,")) << out;
}

TEST_F(CommandLineTools, HexLinesCarryTheBlocksOfALogFileUnchanged)
{
    std::vector<uint8_t> records(2 * 512, ' ');
    records[0] = 'A';
    records[512] = 0xCB; // a 'K' block the program once marked bad
    for (int i = 0; i < 100; ++i) records[300 + i] = static_cast<uint8_t>(i * 37);
    WriteFileBytes(dir.File("log.raw"), records);
    const std::string synthOut = Synth("--payload '" + dir.File("log.raw") + "' --gap 0.2", "log.wav");
    EXPECT_TRUE(Contains(synthOut, "2 blocks")) << synthOut;

    std::string out;
    ASSERT_EQ(Decode("--hex --no-afc " + dir.File("log.wav"), &out), 0) << out;
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << "nothing but the blocks: " << out;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(lines[i].size(), 5u + 1028u);
        EXPECT_EQ(lines[i].substr(0, 5), "good ");
        const std::vector<uint8_t> block = FromHex(lines[i].substr(5));
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 512),
                  std::vector<uint8_t>(records.begin() + i * 512, records.begin() + (i + 1) * 512));
        EXPECT_EQ(Crc16(block.data(), block.size()), 0);
        char crc[16];
        std::snprintf(crc, sizeof crc, "CRC %02X%02X", block[512], block[513]);
        EXPECT_TRUE(Contains(synthOut, crc)) << "the CRC telvar-synth reported";
    }
}

TEST_F(CommandLineTools, SynthWritesTheFormatsAskedForAsSoxReadsThem)
{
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
    EXPECT_NEAR(std::stod(out), 0.1 + 526 * 8 / 400.0 + 0.1, 0.01);
}

TEST_F(CommandLineTools, DecodeRefusesWhatItCannotUseWithAClearMessage)
{
    Synth("--channels 2 --blocks K", "stereo.wav");
    Synth("--rate 16000 --blocks K", "fast.wav");
    WriteFileBytes(dir.File("text.wav"), std::vector<uint8_t>(100, 'x'));
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {dir.File("stereo.wav"), "Wave file is not 8000Hz, Mono format"},
        {dir.File("fast.wav"), "Wave file is not 8000Hz, Mono format"},
        {dir.File("missing.wav"), "cannot open the file"},
        {dir.File("text.wav"), "not a wave file"},
        {"", "no wave file given"},
        {"--freq 100 x.wav", "--freq needs a frequency from 200 to 3400 Hz"},
        {"--bogus x.wav", "unknown option --bogus"},
        {"--pages x.wav", "--pages is not built yet"},
        {"--log-dir /tmp --call X x.wav", "--log-dir is not built yet"},
        {"--device default", "--device is not built yet"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Decode(c.args, &out), 1) << c.args;
        EXPECT_TRUE(Contains(out, c.message)) << c.args << ": " << out;
    }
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
        {"--tone 3000 --rate 4000", "half the rate"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunCommand(kSynth + " " + c.args + " '" + dir.File("x.wav") + "'", &out), 1) << c.args;
        EXPECT_TRUE(Contains(out, c.message)) << c.args << ": " << out;
    }
    std::string out;
    EXPECT_EQ(RunCommand(kSynth, &out), 1);
    EXPECT_TRUE(Contains(out, "no output file given")) << out;
}
