// Rig control: rates, steps and the thread's pulses on a recording fake port;
// command bytes through a real pseudo-terminal.
#include "RigController.h"
#include "Demodulator.h"
#include "FakeSerialPort.h"
#include "ManualRigClock.h"
#include "PseudoTerminal.h"
#include "RigCommandString.h"
#include "TermiosSerialPort.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::Eventually;
using Kind = FakeSerialPorts::Kind;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kPort = 3;
constexpr RigMethod kPulses = RigMethod::kPulses;
constexpr RigMethod kCommands = RigMethod::kCommandStrings;
constexpr RateMode kManual = RateMode::kManual;
constexpr RateMode kAutomatic = RateMode::kAutomatic;
constexpr RigSignal kLost = RigSignal::kLost;
constexpr RigSignal kSyncSearch = RigSignal::kSearchingForSync;
constexpr RigSignal kInBlock = RigSignal::kReadingBlock;

SerialRigSettings SerialRig(RigMethod method, SerialLineSettings line = SerialLineSettings())
{
    SerialRigSettings rig;
    rig.port = kPort;
    rig.method = method;
    rig.line = line;
    return rig;
}

RateSettings Rates(RateMode mode, int stepHz, bool upperSideband = false)
{
    RateSettings rates;
    rates.mode = mode;
    rates.centreHz = 1600;
    rates.upperSideband = upperSideband;
    rates.stepHz = stepHz;
    return rates;
}

std::vector<FakeSerialPorts::Pulse> PulsesOn(const FakeSerialPorts& ports, Kind line)
{
    std::vector<FakeSerialPorts::Pulse> out;
    for (const auto& p : ports.Pulses()) {
        if (p.line == line) out.push_back(p);
    }
    return out;
}

class RigControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.SetSerialPortOpener(ports.Opener());
        rig.SetStepListener([this](int shiftHz) { demodulator.ShiftFrequency(shiftHz); });
        demodulator.SetFrequency(1480, true);
    }

    void Options(RateMode mode, int stepHz, bool upperSideband = false, RigMethod method = kPulses)
    {
        rig.ControlSerialRig(SerialRig(method), Rates(mode, stepHz, upperSideband));
    }

    int DemodulatorMovedHz() const { return demodulator.ReceiveFrequency() - 1480; }

    // declared before the controller, which still uses them while it is destroyed
    FakeSerialPorts ports;
    CDemodulator demodulator;
    CRigController rig;
};

} // namespace

// ---------------------------------------------------------------- rates

TEST_F(RigControl, ManualRatesAreLimitedAndGiveTheirStepInterval)
{
    struct Case {
        int rate;
        bool upperSideband;
        int stepHz;
        int returned, intervalMs;
    };
    const Case cases[] = {
        {250, false, 10, 200, 25},                            // the limit: one step every 50 ms
        {-300, false, 10, -200, 25}, {7, false, 10, 7, 1403}, // one step every 1428 ms
        {5, false, 10, 5, 1975},     {0, false, 10, 0, 50},
        {250, true, 10, 200, 25}, // reported as set, although the radio steps the other way
        {-30, false, 60, -30, 1975},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Options(kManual, c.stepHz, c.upperSideband);
        EXPECT_EQ(rig.ApplyManualRate(c.rate), c.returned);
        EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), c.returned);
        EXPECT_EQ(rig.Rates().StepIntervalMs(), c.intervalMs);
    }
}

TEST_F(RigControl, OnlyTheMatchingModeMovesTheRate)
{
    Options(kAutomatic, 10);
    EXPECT_EQ(rig.ApplyManualRate(7), 0);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);
    rig.Track(1580, 0.0, kSyncSearch);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 14);

    Options(kManual, 10);
    EXPECT_EQ(rig.ApplyManualRate(7), 7);
    rig.Track(1580, 0.0, kSyncSearch);
    rig.Reset();
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 7);

    Options(RateMode::kNone, 10);
    EXPECT_EQ(rig.ApplyManualRate(7), 0);
    rig.Track(1580, 0.0, kSyncSearch);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);
}

TEST_F(RigControl, ContinuousRateFollowsOffsetAndDrift)
{
    struct Case {
        const char* what;
        int toneHz;
        double driftHzPerS;
        int rate;
        double integrator;
    };
    const Case cases[] = {
        {"tone below the centre", 1580, 0.0, 14, 0.2}, // trunc(0.2 + 14)
        {"tone above the centre", 1620, 0.0, -14, -0.2},
        {"drifting toward the centre fast enough", 1580, 25.0, 0, 0.0},
        {"drifting toward the centre too slowly", 1580, 19.0, 14, 0.2},
        {"drifting down toward the centre", 1620, -25.0, 0, 0.0},
        {"on the centre", 1600, 0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options(kAutomatic, 10);
        rig.Track(c.toneHz, c.driftHzPerS, kSyncSearch);
        EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), c.rate);
        EXPECT_DOUBLE_EQ(rig.Rates().Integrator(), c.integrator);
    }
}

TEST_F(RigControl, IntegratorGrowsEachBlockWithinItsLimit)
{
    Options(kAutomatic, 10);
    for (int i = 0; i < 5; ++i) rig.Track(1580, 0.0, kInBlock);
    EXPECT_NEAR(rig.Rates().Integrator(), 1.0, 1e-9);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 15);

    Options(kAutomatic, 10);
    for (int i = 0; i < 20; ++i) rig.Track(3400, 0.0, kInBlock); // 18 Hz/s more each time
    EXPECT_DOUBLE_EQ(rig.Rates().Integrator(), -200.0);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), -200);
}

TEST_F(RigControl, LosingTheSignalClearsTheCorrection)
{
    Options(kAutomatic, 10);
    rig.Track(1580, 0.0, kSyncSearch);
    rig.Track(1580, 0.0, kInBlock);
    rig.Track(1580, 0.0, kLost);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);
    EXPECT_EQ(rig.Rates().Integrator(), 0.0);
    EXPECT_EQ(rig.Rates().StepIntervalMs(), 50);

    Options(kAutomatic, 50);
    rig.StopThread(); // keep the queue where the test can see it
    rig.Track(1480, 0.0, kSyncSearch);
    EXPECT_EQ(rig.Rates().PendingSteps(), 2);
    rig.Track(1480, 0.0, kLost);
    EXPECT_EQ(rig.Rates().PendingSteps(), 0);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);
}

// ---------------------------------------------------------------- step mode

TEST_F(RigControl, StepModeQueuesWholeStepsOncePerSyncSearch)
{
    Options(kAutomatic, 50);
    rig.Reset();
    rig.StopThread();                  // look at the queue before a thread takes it
    rig.Track(1480, 0.0, kSyncSearch); // 120 Hz below the centre: 2 steps of 50
    EXPECT_EQ(rig.Rates().PendingSteps(), 2);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 100);
    EXPECT_EQ(rig.Rates().StepIntervalMs(), 50);

    rig.Track(1300, 0.0, kSyncSearch); // computed once per sync search
    EXPECT_EQ(rig.Rates().PendingSteps(), 2);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);

    rig.Track(1300, 0.0, kInBlock); // reading a block drops what was not sent
    EXPECT_EQ(rig.Rates().PendingSteps(), 0);
    rig.Track(1300, 0.0, kSyncSearch); // and the next sync search computes afresh
    EXPECT_EQ(rig.Rates().PendingSteps(), 6);
}

TEST_F(RigControl, QueuedCommandsMoveTheDemodulatorOnlyWhenWritten)
{
    rig.SetCommandStrings("UP;", "DN;");
    Options(kAutomatic, 50, false, kCommands);
    rig.Reset();
    rig.Track(1720, 0.0, kSyncSearch); // 120 Hz above: 2 steps down
    ASSERT_TRUE(Eventually([&] { return rig.Rates().PendingSteps() == 0; }));
    EXPECT_EQ(ports.Writes(), (std::vector<Bytes>{{'D', 'N', ';'}, {'D', 'N', ';'}}));
    EXPECT_EQ(DemodulatorMovedHz(), -100);

    // a port that cannot be opened moves neither the radio nor the demodulator
    ports.SetOpenFails(true);
    rig.Track(1300, 0.0, kInBlock);
    rig.Track(1380, 0.0, kSyncSearch);
    ASSERT_TRUE(Eventually([&] { return rig.Rates().PendingSteps() == 0; }));
    EXPECT_EQ(DemodulatorMovedHz(), -100);
    EXPECT_EQ(ports.Count(Kind::Write), 2);
}

TEST_F(RigControl, UnsentPulsesDoNotMoveTheDemodulator)
{
    Options(kAutomatic, 50);
    rig.Reset();
    ports.SetLinesFail(true);
    rig.Track(1480, 0.0, kSyncSearch);
    ASSERT_TRUE(Eventually([&] { return rig.Rates().PendingSteps() == 0; }));
    EXPECT_EQ(DemodulatorMovedHz(), 0);
    // each failure closed the port, so a re-plugged adapter is opened afresh
    EXPECT_EQ(ports.OpenNow(), 0);
}

// ---------------------------------------------------------------- the line loop

// The rig thread's time is moved by hand here: lengths and periods come out exact.
class RigTiming : public RigControl {
protected:
    void SetUp() override
    {
        RigControl::SetUp();
        NewClock();
    }
    void TearDown() override
    {
        StopRig();
        // the controller outlives this clock and still ends its steps at destruction
        rig.SetClock(nullptr);
        ports.SetClock(nullptr);
    }

    // A fresh clock for the next rig thread.
    void NewClock()
    {
        clock = std::make_unique<ManualRigClock>();
        rig.SetClock(clock.get());
        ports.SetClock([clock = clock.get()] { return clock->Now(); });
    }
    void StopRig()
    {
        clock->RunFreely();
        rig.StopThread();
    }

    // Moves the rig thread's time on, one wait at a time, until `line` has carried n
    // pulses; the thread has come to its next wait whenever the pulses are counted.
    void AdvanceUntilPulses(Kind line, size_t n)
    {
        ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        while (PulsesOn(ports, line).size() < n) {
            ASSERT_TRUE(clock->AdvanceToNextWait()) << "the rig thread is stuck";
            ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        }
    }

    std::unique_ptr<ManualRigClock> clock;
};

TEST_F(RigTiming, RateStepsAre25msPulsesOneStepSizePerRate)
{
    struct Case {
        int rate;
        Kind line, quiet;
    };
    for (const Case c : {Case{50, Kind::Rts, Kind::Dtr}, Case{-50, Kind::Dtr, Kind::Rts}}) {
        SCOPED_TRACE(c.rate);
        ports.ClearEvents();
        Options(kManual, 10);
        rig.ApplyManualRate(c.rate); // 10 Hz steps at 50 Hz/s: one every 200 ms
        AdvanceUntilPulses(c.line, 5);

        const auto pulses = PulsesOn(ports, c.line);
        for (const auto& p : pulses) EXPECT_EQ(p.fall - p.rise, 25ms);
        for (size_t i = 1; i < pulses.size(); ++i) EXPECT_EQ(pulses[i].rise - pulses[i - 1].rise, 200ms);
        EXPECT_TRUE(PulsesOn(ports, c.quiet).empty());
        StopRig();
        NewClock();
    }
}

TEST_F(RigTiming, QueuedStepsPulseTheRadioAndMoveTheDemodulator)
{
    struct Case {
        bool upperSideband;
        Kind line;
    };
    for (const Case c : {Case{false, Kind::Rts}, Case{true, Kind::Dtr}}) {
        SCOPED_TRACE(c.upperSideband);
        ports.ClearEvents();
        demodulator.SetFrequency(1480, true);
        Options(kAutomatic, 50, c.upperSideband);
        rig.Reset();
        rig.Track(1480, 0.0, kSyncSearch);
        EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 100);
        AdvanceUntilPulses(c.line, 2);
        while (rig.Rates().PendingSteps() != 0) ASSERT_TRUE(clock->AdvanceToNextWait()); // the pause after the last
        EXPECT_EQ(DemodulatorMovedHz(), 100); // +50 Hz after each step, either sideband

        // the batch is the whole correction: the reported rate steps nothing more
        for (int wait = 0; wait < 20; ++wait) ASSERT_TRUE(clock->AdvanceToNextWait());
        const auto pulses = ports.Pulses();
        ASSERT_EQ(pulses.size(), 2u);
        for (const auto& p : pulses) {
            EXPECT_EQ(p.line, c.line);
            EXPECT_EQ(p.fall - p.rise, 25ms);
        }
        EXPECT_EQ(pulses[1].rise - pulses[0].rise, 225ms) << "the pulse and the pause after a queued step";
        StopRig();
        NewClock();
    }
}

TEST_F(RigTiming, AFasterRateDoesNotWaitOutTheSlowStep)
{
    Options(kManual, 10);
    rig.ApplyManualRate(1);           // one step every 10 s
    AdvanceUntilPulses(Kind::Rts, 1); // the thread now waits for the slow step
    rig.ApplyManualRate(100);         // one step every 100 ms
    AdvanceUntilPulses(Kind::Rts, 3);
    const auto pulses = PulsesOn(ports, Kind::Rts);
    EXPECT_EQ(pulses[1].rise - pulses[0].rise, 100ms) << "the new period from the last step, not 10 s";
    EXPECT_EQ(pulses[2].rise - pulses[1].rise, 100ms);
}

TEST_F(RigControl, UpperSidebandReversesAutomaticSteps)
{
    Options(kAutomatic, 10, true);
    rig.Track(1400, 0.0, kSyncSearch); // 200 Hz below: full rate up, which is down the other sideband
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 142);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return PulsesOn(f, Kind::Dtr).size() >= 2; }, 3s));
    rig.StopThread();
    EXPECT_TRUE(PulsesOn(ports, Kind::Rts).empty());
}

// ---------------------------------------------------------------- thread life

TEST_F(RigControl, PortZeroStopsTheThreadAtOnceAndKeepsTheSettings)
{
    Options(kAutomatic, 10, false, kPulses);
    rig.Track(1580, 0.0, kSyncSearch);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return !f.Pulses().empty(); }, 3s));
    ASSERT_TRUE(rig.HasThread());

    rig.StopControl(); // wakes the thread out of its wait and ends it
    EXPECT_FALSE(rig.HasThread());
    EXPECT_FALSE(ports.Rts());
    EXPECT_FALSE(ports.Dtr());
    EXPECT_EQ(ports.OpenNow(), 0);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 0);

    // still automatic, centre 1600, step 10
    EXPECT_EQ(rig.ApplyManualRate(5), 0);
    rig.Track(1580, 0.0, kSyncSearch);
    EXPECT_EQ(rig.Rates().CorrectionRateAsSet(), 14);
}

TEST_F(RigControl, CheckPortStopsTheThreadAndTriesOnlyOtherPorts)
{
    Options(kManual, 10);
    ASSERT_TRUE(rig.HasThread());
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Count(Kind::Open) > 0; }, 3s));
    const int opens = ports.Count(Kind::Open);
    ports.SetOpenFails(true);

    EXPECT_EQ(rig.CheckPort(kPort), 1); // the present port, not touched
    EXPECT_FALSE(rig.HasThread());
    EXPECT_EQ(rig.CheckPort(0), 1);
    EXPECT_EQ(ports.Count(Kind::Open), opens);
    EXPECT_EQ(rig.CheckPort(5), 0);

    ports.SetOpenFails(false);
    EXPECT_EQ(rig.CheckPort(5), 1);
    EXPECT_EQ(ports.OpenNow(), 0);
}

// ---------------------------------------------------------------- the command loop

TEST_F(RigControl, CommandPortTakesTheLineSettingsWithTwoStopBits)
{
    SerialLineSettings line;
    line.baudRate = 14400;
    line.parity = SerialParity::Odd;
    line.dataBits = 7;
    line.stopBits = 1;
    rig.ControlSerialRig(SerialRig(kCommands, line), Rates(kManual, 10));
    rig.ApplyManualRate(200);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Count(Kind::Write) > 0; }, 3s));
    rig.StopControl();
    const auto events = ports.Events();
    const auto configure =
        std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::Configure; });
    ASSERT_NE(configure, events.end());
    EXPECT_EQ(configure->settings.baudRate, 14400);
    EXPECT_EQ(configure->settings.parity, SerialParity::Odd);
    EXPECT_EQ(configure->settings.dataBits, 7);
    EXPECT_EQ(configure->settings.stopBits, 2);
}

TEST_F(RigControl, FailedWritesAndSettingsCloseThePortForTheNextCommand)
{
    rig.SetCommandStrings("UP", "DN");
    ports.SetWriteLimit(1);
    Options(kManual, 10, false, kCommands);
    rig.ApplyManualRate(200);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Count(Kind::Write) >= 3; }, 3s));
    rig.StopThread();
    // every short write closed the port; each command opened and configured it again
    EXPECT_GE(ports.Count(Kind::Configure), 3);
    EXPECT_GE(ports.Count(Kind::Close), 3);

    ports.ClearEvents();
    ports.SetConfigureFails(true);
    rig.StartThread();
    rig.ApplyManualRate(200);
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Count(Kind::Configure) >= 3; }, 3s));
    rig.StopThread();
    EXPECT_EQ(ports.Count(Kind::Write), 0);
    EXPECT_EQ(ports.OpenNow(), 0);
}

TEST_F(RigControl, SlowCommandStepsReleaseThePortBetweenCommands)
{
    Options(kManual, 10, false, kCommands);
    rig.ApplyManualRate(30); // 308 ms between steps
    ASSERT_TRUE(ports.WaitFor([](const FakeSerialPorts& f) { return f.Count(Kind::Write) >= 2; }, 3s));
    rig.StopThread();
    for (const auto& w : ports.Writes()) EXPECT_EQ(w, (Bytes{'U'}));
    const auto events = ports.Events();
    int writesSinceOpen = 0;
    for (const auto& e : events) {
        if (e.kind == Kind::Write) {
            EXPECT_LE(++writesSinceOpen, 1);
        }
        if (e.kind == Kind::Close) writesSinceOpen = 0;
    }
}

TEST(RigCommands, BytesReachTheFarSideOfARealTerminal)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    CRigController rig;
    const std::string path = pty.Path();
    rig.SetSerialPortOpener([path](int) { return TermiosSerialPort::Open(path); });
    rig.SetCommandStrings("[255][0][43]", "DN\n");
    rig.ControlSerialRig(SerialRig(kCommands), Rates(kManual, 10));

    rig.ApplyManualRate(200);
    EXPECT_EQ(pty.Read(6, 3s), (Bytes{255, 0, 43, 255, 0, 43}));
    rig.ApplyManualRate(-200);
    // what the up steps still sent before the change, then only the down command
    Bytes after = pty.Read(60, 1s);
    ASSERT_GE(after.size(), 6u);
    const Bytes tail(after.end() - 6, after.end());
    EXPECT_EQ(tail, (Bytes{'D', 'N', '\n', 'D', 'N', '\n'})) << "bytes go out raw, the newline untouched";

    termios t{};
    ASSERT_EQ(tcgetattr(pty.Near(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_lflag & ECHO);
    rig.StopControl();
}

// ---------------------------------------------------------------- command strings

TEST(RigCommandString, BracketCodesBecomeBytes)
{
    struct Case {
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"[255][0][43]", {255, 0, 43}},
        {"UP", {'U', 'P'}},
        {"[]", {'[', ']'}},
        {"a[]b", {'a', '[', ']', 'b'}},
        {"[300]", {44}}, // in 8 bits
        {"[7]x", {7, 'x'}},
        {"[12", {'[', '1', '2'}}, // no "]" before the end: plain text
        {"x[", {'x', '['}},
        {"[123", {'[', '1', '2', '3'}},
        {"[1234]Z", {0, ']', 'Z'}}, // three characters and no "]": byte 0, the fourth dropped
        {"[abcdE", {0, 'E'}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[CCommandActuator::kCommandCapacity];
        const int n = ParseRigCommandString(c.text, out, CCommandActuator::kCommandCapacity);
        EXPECT_EQ(Bytes(out, out + n), c.bytes);
    }
}

TEST(RigCommandString, KeepsAtMostTheBufferAndNeverReadsPastTheText)
{
    const std::string longText = std::string(40, 'A') + "[1][2][3][4][5][6][7][8][9][10][11][12]";
    CRigController rig;
    EXPECT_EQ(rig.Commands().UpCommand(), (Bytes{'U'}));
    EXPECT_EQ(rig.Commands().DownCommand(), (Bytes{'D'}));
    rig.SetCommandStrings(longText.c_str(), nullptr);
    const Bytes up = rig.Commands().UpCommand();
    ASSERT_EQ(up.size(), 50u);
    EXPECT_EQ(up[39], 'A');
    EXPECT_EQ(up[40], 1);
    EXPECT_EQ(up[49], 10);
    EXPECT_TRUE(rig.Commands().DownCommand().empty());

    // a code cut off by the end of an exactly sized text: nothing beyond it is read
    const std::vector<char> text{'[', '9', '9', '\0'};
    uint8_t out[4];
    EXPECT_EQ(ParseRigCommandString(text.data(), out, 4), 3);
    EXPECT_EQ(ParseRigCommandString("[]", out, 1), 1);
    EXPECT_EQ(out[0], '[');
}
