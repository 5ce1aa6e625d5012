// telvar-decode straight from an SDR, as a user runs it: recordings that numpy wrote
// from a pass of telvar-synth, an rtl_tcp server of the test's own, SoapySDR's
// devices, and the options' refusals.
#include "IqTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

const std::string kSynth = TELVAR_SYNTH;
const std::string kDecode = TELVAR_DECODE;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SdrDecode : public ::testing::Test {
protected:
    // Built once for the whole suite: a three-block pass with drift, its audio hex decode as the
    // reference, and the same pass converted to cu8 IQ. The carrier there is 63500 Hz from centre,
    // with DC offsets added.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        std::string out;
        ASSERT_EQ(RunCommand(kSynth + " --blocks AEK --drift 30 --seed 4 '" + dir->File("pass.wav") + "'", &out), 0)
            << out;
        ASSERT_EQ(RunCommand(kDecode + " --hex '" + dir->File("pass.wav") + "'", &audioBlocks), 0) << audioBlocks;
        ASSERT_EQ(WriteIqFromAudio(dir->File("pass.wav"), dir->File("pass.cu8"),
                                   "--rate 240000 --format cu8 --carrier 63500 --ebn0 20 --dc 0.02 0.02", &out),
                  0)
            << out;
    }
    // dir is a static pointer so the folder lives across all tests in the suite and is removed
    // only here.
    static void TearDownTestSuite() { delete dir; }

    // stdout alone
    static int Decode(const std::string& args, std::string* out)
    {
        // The braces make 2>/dev/null apply to the decoder alone, so only its stdout reaches out
        // and can be compared with audioBlocks line for line.
        return RunCommand("{ " + kDecode + " " + args + " 2>/dev/null; }", out);
    }

    static TempDir* dir;
    static std::string audioBlocks;
};

TempDir* SdrDecode::dir = nullptr;
std::string SdrDecode::audioBlocks;

} // namespace

TEST_F(SdrDecode, AnIqRecordingGivesTheBlocksOfItsAudio)
{
    // One --hex line per block, so three lines means the reference decode found all three blocks.
    ASSERT_EQ(std::count(audioBlocks.begin(), audioBlocks.end(), '\n'), 3) << audioBlocks;
    std::string out;
    // --iq-offset 60000 tunes near the carrier, which is placed at 63500 Hz; the decoder must
    // close the remaining gap for its output to match the audio's exactly.
    ASSERT_EQ(
        Decode("--hex --iq '" + dir->File("pass.cu8") + "' --iq-format cu8 --iq-rate 240000 --iq-offset 60000", &out),
        0)
        << out;
    EXPECT_EQ(out, audioBlocks);

    // with what the SDR's tuning did, on stderr
    ASSERT_EQ(RunCommand(kDecode + " --iq '" + dir->File("pass.cu8") +
                             "' --iq-format cu8 --iq-rate 240000 --iq-offset 60000 --centre 435e6",
                         &out),
              0)
        << out;
    EXPECT_TRUE(Contains(out, "3 blocks: 3 good, 0 bad")) << out;
    EXPECT_TRUE(Contains(out, "telvar-decode: the SDR's tuning moved +4")) << out; // 3500 Hz found, 1000 followed
}

// rtl_tcp's stream until the server goes away: every block it carried, then why the
// receive ended.
TEST_F(SdrDecode, AnRtlTcpServersStreamDecodesUntilTheServerGoesAway)
{
    RtlTcpTestServer::Options options;
    options.samples = ReadFileBytes(dir->File("pass.cu8"));
    // The server sends the recording once, then closes and refuses any reconnect; so the run ends
    // with exit 1 even though every block was decoded.
    options.closeAfterSamples = true;
    options.oneConnectionOnly = true;
    RtlTcpTestServer server(options);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    std::string out;
    EXPECT_EQ(
        Decode("--hex --rtl-tcp " + address + " --centre 435e6 --iq-rate 240000 --iq-offset 60000 --gain 20", &out), 1);
    EXPECT_EQ(out, audioBlocks);
    // rtl_tcp command codes with their values: sample rate, centre frequency, manual gain mode,
    // then gain in tenths of a dB, so --gain 20 arrives as 200.
    const std::vector<std::pair<int, uint32_t>> told = {{0x02, 240000}, {0x01, 435000000}, {0x03, 1}, {0x04, 200}};
    EXPECT_EQ(server.Commands(), told);

    // A fresh server with the same options; this run shows stderr, which must name the lost
    // connection and the refused reopen.
    RtlTcpTestServer again(options);
    EXPECT_EQ(RunCommand(kDecode + " --rtl-tcp 127.0.0.1:" + std::to_string(again.Port()) +
                             " --centre 435e6 --iq-rate 240000 --iq-offset 60000",
                         &out),
              1);
    EXPECT_TRUE(Contains(out, "telvar-decode: rtl_tcp 127.0.0.1:" + std::to_string(again.Port()) +
                                  ": receiving stopped early: rtl_tcp 127.0.0.1:" + std::to_string(again.Port()) +
                                  ": the connection was lost: the server closed the connection; opening it again "
                                  "failed: Connection refused"))
        << out;
}

TEST_F(SdrDecode, SoapySdrDevicesAreListedAndAMissingOneIsNamed)
{
    // Points SoapySDR at the test's module folder, so the test driver is one of the devices it
    // finds.
    const std::string path = "SOAPY_SDR_PLUGIN_PATH='" + SoapyTestModuleFolder() + "' ";
    std::string out;
    ASSERT_EQ(RunCommand(path + kDecode + " --list-devices", &out), 0) << out;
    EXPECT_TRUE(
        Contains(out, "SDR devices (--soapy ARGS):\n  Telvar test file player\n      --soapy 'driver=telvarfile'"))
        << out;
    // An unknown driver must exit 1 and pass on SoapySDR's own error text.
    EXPECT_EQ(RunCommand(path + kDecode + " --soapy driver=nosuchdriver --centre 145.8e6", &out), 1);
    EXPECT_TRUE(Contains(out, "telvar-decode: SoapySDR driver=nosuchdriver: no such SDR device: "
                              "SoapySDR::Device::make() no match"))
        << out;
}

TEST_F(SdrDecode, SdrOptionsThatDoNotGoTogetherAreRefused)
{
    // Each case pairs arguments with the message that must appear; the decoder must exit 1 for
    // every one of them.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--iq x.cu8", "raw IQ samples need --iq-format and --iq-rate"},
        {"--iq x.cu8 --iq-format cu8", "raw IQ samples need --iq-format and --iq-rate"},
        {"--iq x.sigmf-meta --iq-rate 1e6", "a SigMF recording names its own format and rate"},
        {"--iq x.sigmf-data --gain 10", "--gain goes with a live SDR"},
        {"--iq x.cu8 --iq-format s16 --iq-rate 1e6", "--iq-format needs cu8, cs8, cs16 or cf32"},
        {"--iq x.cu8 --iq-format cu8 --iq-rate 4000", "--iq-rate needs a sample rate from 8000 to 100000000"},
        {"--rtl-tcp 127.0.0.1:1234", "--rtl-tcp needs --centre, the frequency to tune to"},
        {"--rtl-tcp 127.0.0.1:99999 --centre 1e8", "--rtl-tcp needs HOST:PORT"},
        {"--rtl-tcp ::1:1234 --centre 1e8", "--rtl-tcp needs HOST:PORT"},
        {"--soapy driver=rtlsdr --centre 1e8 --iq-format cu8", "--soapy sets its own format"},
        {"--soapy '' --centre 1e8", "--soapy needs SoapySDR's device arguments"},
        {"--rtl-tcp localhost --soapy driver=rtlsdr --centre 1e8", "one source at a time"},
        {"--iq x.sigmf-meta pass.wav", "one source at a time"},
        {"--iq x.sigmf-meta --udp 7355", "one source at a time"},
        {"--centre 1e8 pass.wav", "go with --iq, --rtl-tcp or --soapy"},
        {"--iq-search 3000 pass.wav", "go with --iq, --rtl-tcp or --soapy"},
        {"--iq x.sigmf-meta --iq-search -1", "--iq-search needs a width in Hz, 0 or more"},
        {"--iq x.sigmf-meta --centre -5", "--centre needs a frequency in Hz above 0"},
        {"--iq x.sigmf-meta --duration 5", "--duration goes with live audio"},
        {"--iq x.sigmf-meta --rig hamlib:1", "--rig needs a live source"},
        {"--iq '" + dir->File("none.sigmf-meta") + "'",
         "telvar-decode: " + dir->File("none.sigmf-meta") +
             ": cannot read the IQ recording: " + dir->File("none.sigmf-meta") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Stdin comes from /dev/null, so a case that wrongly fell through to reading stdin would
        // end and not hang the test.
        EXPECT_EQ(RunCommand(kDecode + " " + c.args + " </dev/null", &out), 1) << c.args;
        EXPECT_TRUE(Contains(out, c.message)) << c.args << ": " << out;
    }
}
