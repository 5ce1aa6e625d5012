// Receiving straight from an SDR. A synthesized pass (three blocks, each after idle
// bytes, the carrier drifting at 30 Hz/s) is turned into IQ samples by the tests'
// independent writer (numpy), with the carrier up to the search width away from
// where it is expected: SigMF recordings of cu8, ci16_le and cf32_le, raw samples,
// an rtl_tcp server of the test's own and SoapySDR through the tests' module that
// plays a recording. The worker must find exactly the blocks that were sent, with
// the SDR's tuning following the carrier; and whatever cannot be received is refused
// with the input and the reason.
#include "Engine.h"
#include "IqTestSupport.h"
#include "LibraryEngine.h"
#include "SampleBlocks.h"
#include "TestSignal.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Message = MessageQueueWindow::Message;

namespace {

constexpr double kCentreHz = 145.8e6;
constexpr double kDriftHzPerS = 30.0;

struct Received {
    bool good = false;
    TelemetryBlock bytes{};
};

// The pass's audio as a receiver in USB gives it, the tone at 1600 Hz at the start.
struct Pass {
    std::string wave;
    std::vector<TelemetryBlock> blocks;
    double durationS = 0.0;
};

Pass MakePass(const std::string& path, double driftHzPerS)
{
    TestSignalSettings s;
    s.leadInS = 0.5;
    s.gapS = 0.3;
    s.driftHzPerS = driftHzPerS;
    CSampleBlockMaker maker(11, CSampleBlockMaker::DefaultStartUtc());
    Pass pass;
    pass.blocks = {maker.Make('A', 0.5), maker.Make('E', 11.5), maker.Make('K', 22.5)};
    std::vector<int16_t> pcm;
    CTestSignal signal(s, pass.blocks);
    for (double x : signal.RenderAll()) pcm.push_back(static_cast<int16_t>(std::lround(x)));
    pass.durationS = signal.DurationS();
    WaveContent content;
    content.data = Pcm16(pcm);
    WriteFileBytes(path, MakeWaveBytes(content));
    pass.wave = path;
    return pass;
}

class SdrReceive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseSoapyTestModule();
        dir = new TempDir;
        rising = MakePass(dir->File("rising.wav"), kDriftHzPerS);
        falling = MakePass(dir->File("falling.wav"), -kDriftHzPerS);
        // cu8 at an RTL-SDR's lowest usual rate, 4800 Hz off the expected 100 kHz, with
        // the dongle's DC offset: a SigMF recording, and the samples for rtl_tcp and SoapySDR
        std::string out;
        ASSERT_EQ(WriteIqFromAudio(rising.wave, dir->File("dongle"),
                                   "--rate 250000 --format cu8 --carrier 104800 --ebn0 20 --dc 0.03 -0.02 --sigmf " +
                                       std::to_string(kCentreHz),
                                   &out),
                  0)
            << out;
        dongleSamples = dir->File("dongle.sigmf-data");
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        host.onPost = [this](const Message& m) {
            if (m.message != MV_MSG_BLOCK_READY) return;
            Received r;
            r.good = engine.Receiver().CopyBlock(r.bytes.data()) == 1;
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(r);
        };
    }
    void TearDown() override { engine.Stop(); }

    // unpaced files
    static EngineParts Parts()
    {
        EngineParts parts;
        parts.timing.filePace = 0ms;
        return parts;
    }

    std::vector<Received> Blocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    // Every block sent, good and as sent, and nothing else.
    static void ExpectExactly(const std::vector<Received>& got, const Pass& pass)
    {
        ASSERT_EQ(got.size(), pass.blocks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].good) << "block " << i;
            EXPECT_EQ(got[i].bytes, pass.blocks[i]) << "block " << i;
        }
    }

    static IqSourceSettings Dongle()
    {
        IqSourceSettings s;
        s.centreHz = kCentreHz;
        s.sampleRateHz = 250000;
        s.tuning.offsetHz = 100000;
        return s;
    }

    static TempDir* dir;
    static Pass rising;
    static Pass falling;
    static std::string dongleSamples;

    CEngine engine{Parts()};
    MessageQueueWindow host;
    std::mutex mutex;
    std::vector<Received> received;
};

TempDir* SdrReceive::dir = nullptr;
Pass SdrReceive::rising;
Pass SdrReceive::falling;
std::string SdrReceive::dongleSamples;

} // namespace

// Each recording from its first sample to its end; the carrier found where the search
// reaches and followed by the SDR's tuning, so that at the end the detector listens
// on the carrier's radio frequency.
TEST_F(SdrReceive, RecordingsGiveExactlyTheBlocksSent)
{
    struct Case {
        const char* what;
        const Pass* pass;
        std::string writerOptions; // and --sigmf CENTRE for the SigMF ones
        std::string named;
        IqSourceSettings settings;
        double carrierHz; // at the start, from the centre
    };
    std::vector<Case> cases;
    {
        Case c{"SigMF cu8, the meta file named", &rising, "", "dongle.sigmf-meta", {}, 104800};
        c.settings.tuning.offsetHz = 100000;
        cases.push_back(c);
    }
    {
        Case c{"SigMF ci16_le, the data file named",
               &falling,
               "--rate 96000 --format ci16_le --carrier -24900 --ebn0 20 --sigmf 435e6",
               "ci16.sigmf-data",
               {},
               -24900};
        c.settings.tuning.offsetHz = -20000;
        cases.push_back(c);
    }
    {
        Case c{"SigMF cf32_le",   &rising, "--rate 48000 --format cf32_le --carrier 10000 --ebn0 20 --sigmf 145.9e6",
               "cf32.sigmf-meta", {},      10000};
        c.settings.tuning.offsetHz = 7000;
        cases.push_back(c);
    }
    {
        Case c{"raw cs8",    &falling, "--rate 256000 --format cs8 --carrier 53000 --ebn0 20 --dc 0.01 0.01",
               "hackrf.cs8", {},       53000};
        c.settings.format = IqFormat::kCs8;
        c.settings.sampleRateHz = 256000;
        c.settings.tuning.offsetHz = 50000;
        cases.push_back(c);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.writerOptions.empty()) {
            std::string out;
            std::string name = c.named;
            if (c.writerOptions.find("--sigmf") != std::string::npos) name = name.substr(0, name.find(".sigmf"));
            ASSERT_EQ(WriteIqFromAudio(c.pass->wave, dir->File(name), c.writerOptions, &out), 0) << out;
        }
        c.settings.source = dir->File(c.named);
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.clear();
        }
        host.Clear();
        ASSERT_EQ(engine.StartIq(host.Window(), c.settings, false, true), 0) << engine.Errors().Detail();
        ASSERT_TRUE(host.WaitFor(Stopped, 120s));
        engine.Stop();
        EXPECT_EQ(engine.Errors().LastCode(), 0) << engine.Errors().Detail();
        ExpectExactly(Blocks(), *c.pass);

        const CEngine::IqStatus status = engine.SdrStatus();
        ASSERT_TRUE(status.known);
        const double drift = c.pass == &rising ? kDriftHzPerS : -kDriftHzPerS;
        const double carrierAtEndHz = status.source.centreHz + c.carrierHz + drift * c.pass->durationS;
        EXPECT_NEAR(status.source.receiveRadioHz, carrierAtEndHz, 30) << "the detector listens on the carrier";
        // the tuning, not the detector, followed the carrier: the tone stayed near 1600 Hz
        EXPECT_NEAR(status.source.movedHz, c.carrierHz - c.settings.tuning.offsetHz + drift * c.pass->durationS, 100);
    }
}

// The server is told the rate, the frequency, the gain mode and the gain, in that
// order and in rtl_tcp's encoding, and its stream decodes.
TEST_F(SdrReceive, AnRtlTcpServerIsDrivenAndItsStreamDecodes)
{
    RtlTcpTestServer::Options options;
    options.samples = ReadFileBytes(dongleSamples);
    RtlTcpTestServer server(options);
    IqSourceSettings s = Dongle();
    s.kind = IqSourceSettings::Kind::kRtlTcp;
    s.source = "127.0.0.1:" + std::to_string(server.Port());
    s.gainDb = 49.6;
    ASSERT_EQ(engine.StartIq(host.Window(), s, false, true), 0) << engine.Errors().Detail();
    ASSERT_TRUE(Eventually([&] { return Blocks().size() >= 3; }, 120s));
    engine.Stop();
    ExpectExactly(Blocks(), rising);
    const std::vector<std::pair<int, uint32_t>> told = {{0x02, 250000}, {0x01, 145800000}, {0x03, 1}, {0x04, 496}};
    EXPECT_EQ(server.Commands(), told);
    EXPECT_EQ(server.Connections(), 1);
}

// A device that SoapySDR's module finds is tuned as asked, and what it delivers decodes.
TEST_F(SdrReceive, ASoapySdrDeviceIsSetUpAndItsStreamDecodes)
{
    const std::string log = dir->File("player.log");
    IqSourceSettings s = Dongle();
    s.kind = IqSourceSettings::Kind::kSoapy;
    s.source = "driver=telvarfile,rate=250000,file=" + dongleSamples + ",log=" + log;
    s.gainDb = 30;
    ASSERT_EQ(engine.StartIq(host.Window(), s, false, true), 0) << engine.Errors().Detail();
    ASSERT_TRUE(Eventually([&] { return Blocks().size() >= 3; }, 120s));
    engine.Stop();
    ExpectExactly(Blocks(), rising);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"rate 250000", "frequency 145800000", "gain mode manual", "gain 30"}));
}

// The device stops delivering and cannot be opened again: the receive tries once,
// then ends with what happened; whoever runs it starts it again once the device is
// back, and receiving goes on.
TEST_F(SdrReceive, ADeviceThatVanishesEndsTheReceiveAndAnotherStartTakesItAgain)
{
    const std::string gone = dir->File("gone");
    IqSourceSettings s = Dongle();
    s.kind = IqSourceSettings::Kind::kSoapy;
    s.source = "driver=telvarfile,rate=250000,file=" + dongleSamples + ",vanish_after=500000,gone=" + gone;
    ASSERT_EQ(engine.StartIq(host.Window(), s, false, true), 0) << engine.Errors().Detail();
    ASSERT_TRUE(host.WaitFor(Stopped, 120s));
    const std::vector<intptr_t> states = ReceiveStates(host.Messages());
    EXPECT_NE(std::find(states.begin(), states.end(), MV_STATE_CAPTURE_RESTARTED), states.end());
    EXPECT_EQ(engine.Errors().LastCode(), 138);
    EXPECT_EQ(engine.Errors().Detail(), "SoapySDR " + s.source +
                                            ": the SDR device failed: the device stopped delivering: STREAM_ERROR; "
                                            "opening it again failed: the device is gone");

    std::remove(gone.c_str());
    host.Clear();
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }
    s.source = "driver=telvarfile,rate=250000,file=" + dongleSamples;
    ASSERT_EQ(engine.StartIq(host.Window(), s, false, true), 0) << engine.Errors().Detail();
    ASSERT_TRUE(Eventually([&] { return Blocks().size() >= 3; }, 120s))
        << Blocks().size() << " blocks, receive frequency " << engine.Receiver().ReceiveFrequency();
}

// The server closes the connection halfway and takes no other: the receive ends
// with both facts.
TEST_F(SdrReceive, AServerThatGoesAwayEndsTheReceiveWithWhatHappened)
{
    RtlTcpTestServer::Options options;
    options.samples = ReadFileBytes(dongleSamples);
    options.samples.resize(options.samples.size() / 2);
    options.closeAfterSamples = true;
    options.oneConnectionOnly = true;
    RtlTcpTestServer server(options);
    IqSourceSettings s = Dongle();
    s.kind = IqSourceSettings::Kind::kRtlTcp;
    s.source = "127.0.0.1:" + std::to_string(server.Port());
    ASSERT_EQ(engine.StartIq(host.Window(), s, false, true), 0) << engine.Errors().Detail();
    ASSERT_TRUE(host.WaitFor(Stopped, 120s));
    EXPECT_EQ(engine.Errors().LastCode(), 136);
    EXPECT_EQ(engine.Errors().Detail(), "rtl_tcp " + s.source +
                                            ": the connection was lost: the server closed the connection; opening it "
                                            "again failed: Connection refused");
    EXPECT_GE(Blocks().size(), 1u) << "what came before was received";
}

namespace {

class SdrExports : public ::testing::Test {
protected:
    static EngineParts Parts()
    {
        EngineParts parts;
        parts.timing.filePace = 0ms;
        return parts;
    }
    static MvIqSettings Settings(int kind, const std::string& source)
    {
        MvIqSettings s{};
        s.size = sizeof s;
        s.kind = kind;
        s.source = source.c_str();
        s.searchHz = MV_IQ_DEFAULT_SEARCH_HZ;
        s.automaticGain = 1;
        return s;
    }
    static std::string Detail()
    {
        char text[512] = {};
        fnGetErrorDetail(text, sizeof text);
        return text;
    }
    TempDir dir;
    MessageQueueWindow host; // outlives the library, which may still be posting its last word
    LibraryEngine library{Parts()};
};

} // namespace

// Started through the C interface: the status tells where the detector listens, the
// wide spectrum shows the carrier where it is, and click-to-tune takes a frequency
// inside the SDR's band only, and only while receiving.
TEST_F(SdrExports, AnSdrReceiveReportsItsTuningAndItsWholeBand)
{
    const Pass pass = MakePass(dir.File("pass.wav"), 0.0);
    std::string out;
    ASSERT_EQ(WriteIqFromAudio(pass.wave, dir.File("pass"),
                               "--rate 240000 --format cu8 --carrier -61000 --ebn0 25 "
                               "--sigmf 435e6",
                               &out),
              0)
        << out;
    const std::string meta = dir.File("pass.sigmf-meta");
    MvIqSettings s = Settings(MV_IQ_FILE, meta);
    s.offsetHz = -60000;
    EXPECT_EQ(fnTuneIq(435e6), 0) << "no SDR receive yet";
    EXPECT_EQ(fnGetIqStatus(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(fnStartIqReceive(host.Window(), &s, 0, 1), 0) << Detail();
    EXPECT_EQ(fnTuneIq(435e6 + 200000), 0) << "outside the band of +-120 kHz";
    ASSERT_TRUE(host.WaitFor(Stopped, 120s));
    EXPECT_EQ(LibraryErrorText(), "");
    EXPECT_EQ(fnTuneIq(435e6 - 61000), 0) << "the receive has ended";

    double centre = 0, rate = 0, receive = 0, moved = 0;
    int correction = -1;
    ASSERT_EQ(fnGetIqStatus(&centre, &rate, &receive, &moved, &correction), 1);
    EXPECT_EQ(centre, 435e6);
    EXPECT_EQ(rate, 240000);
    EXPECT_NEAR(receive, 435e6 - 61000, 30);
    EXPECT_NEAR(moved, -1000, 30);

    std::vector<int> values(480);
    double first = 0, last = 0;
    ASSERT_EQ(fnGetIqSpectrum(values.data(), static_cast<int>(values.size()), &first, &last), 1);
    EXPECT_DOUBLE_EQ(first, 435e6 - 120000 + 250);
    EXPECT_DOUBLE_EQ(last, 435e6 + 120000 - 250);
    const size_t strongest = std::max_element(values.begin(), values.end()) - values.begin();
    EXPECT_NEAR(first + strongest * (last - first) / (values.size() - 1), 435e6 - 61000, 1000);
    EXPECT_EQ(fnGetIqSpectrum(values.data(), static_cast<int>(values.size()), &first, &last), 0)
        << "each spectrum is handed out once";
}

TEST_F(SdrExports, WhatCannotBeReceivedIsRefusedWithTheInputAndTheReason)
{
    const auto write = [&](const std::string& name, const std::string& text) {
        WriteFileBytes(dir.File(name), std::vector<uint8_t>(text.begin(), text.end()));
        return dir.File(name);
    };
    const std::string notJson = write("broken.sigmf-meta", "{\"global\": ");
    const std::string real =
        write("real.sigmf-meta", R"({"global": {"core:datatype": "ri16_le", "core:sample_rate": 1e6}})");
    const std::string noData =
        write("lonely.sigmf-meta", R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}})");
    const std::string raw = write("pass.cu8", std::string(4000, '\x80'));
    RtlTcpTestServer::Options http;
    http.greeting = {'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0'};
    RtlTcpTestServer web(http);
    int refusedPort = 0;
    {
        RtlTcpTestServer closed({});
        refusedPort = closed.Port();
    }
    const std::string webAddress = "127.0.0.1:" + std::to_string(web.Port());
    const std::string refusedAddress = "127.0.0.1:" + std::to_string(refusedPort);
    const std::string noSuchDevice = "driver=nosuchdriver";
    UseSoapyTestModule();

    struct Case {
        std::string what;
        std::function<MvIqSettings()> settings;
        int code;
        std::string detail;
    } cases[] = {
        {"not JSON", [&] { return Settings(MV_IQ_FILE, notJson); }, 131,
         notJson + ": a SigMF meta file this receiver cannot use: not JSON: parse error at line 1, column 12: "
                   "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"real samples", [&] { return Settings(MV_IQ_FILE, real); }, 132,
         real + ": samples in a layout this receiver does not read: datatype \"ri16_le\" is not one this receiver "
                "reads (cu8, ci8, ci16_le, cf32_le)"},
        {"no data file", [&] { return Settings(MV_IQ_FILE, noData); }, 130,
         dir.File("lonely.sigmf-data") + ": cannot read the IQ recording: No such file or directory"},
        {"raw without layout", [&] { return Settings(MV_IQ_FILE, raw); }, 133,
         raw + ": cannot receive so: a raw recording needs its sample format and rate"},
        {"offset beyond the band",
         [&] {
             MvIqSettings s = Settings(MV_IQ_FILE, raw);
             s.format = MV_IQ_CU8;
             s.sampleRate = 48000;
             s.offsetHz = 30000;
             return s;
         },
         133, raw + ": cannot receive so: the offset 30000 Hz lies outside the SDR's band of +-24000 Hz"},
        {"live without a frequency", [&] { return Settings(MV_IQ_RTL_TCP, webAddress); }, 133,
         "rtl_tcp " + webAddress + ": cannot receive so: a live SDR needs the frequency to tune to"},
        {"not rtl_tcp",
         [&] {
             MvIqSettings s = Settings(MV_IQ_RTL_TCP, webAddress);
             s.centreHz = kCentreHz;
             return s;
         },
         135,
         "rtl_tcp " + webAddress + ": not an rtl_tcp server: it greeted with \"HTTP/1.1 200\" instead of \"RTL0\""},
        {"no server",
         [&] {
             MvIqSettings s = Settings(MV_IQ_RTL_TCP, refusedAddress);
             s.centreHz = kCentreHz;
             return s;
         },
         134, "rtl_tcp " + refusedAddress + ": cannot connect: Connection refused"},
        {"no such device",
         [&] {
             MvIqSettings s = Settings(MV_IQ_SOAPY, noSuchDevice);
             s.centreHz = kCentreHz;
             return s;
         },
         137, "SoapySDR driver=nosuchdriver: no such SDR device: SoapySDR::Device::make() no match"},
        {"no settings", [] { return MvIqSettings{}; }, 133, "SDR: cannot receive so: settings of another size"},
        {"no such kind",
         [&] {
             MvIqSettings s = Settings(7, raw);
             return s;
         },
         133, "SDR: cannot receive so: no such kind of SDR input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Clear();
        const MvIqSettings s = c.settings();
        EXPECT_EQ(fnStartIqReceive(host.Window(), &s, 0, 1), c.code);
        EXPECT_EQ(Detail(), c.detail);
        EXPECT_TRUE(host.OfType(MV_MSG_BLOCK_READY).empty());
        fnStopReceive();
    }
    EXPECT_EQ(fnStartIqReceive(host.Window(), nullptr, 0, 1), 133);
    EXPECT_EQ(Detail(), "SDR: cannot receive so: no settings");
}
