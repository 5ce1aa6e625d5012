// Rig control through Hamlib: against Hamlib's own dummy radio in the process, and
// against a real rigctld serving it. The rig thread's time is moved by hand where
// rates and periods are checked; only Hamlib's own exchanges take real time.
#include "CatRigProbe.h"
#include "Demodulator.h"
#include "ManualRigClock.h"
#include "RigController.h"
#include "RigctldProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::RigctldProcess;

namespace {

constexpr RateMode kManual = RateMode::kManual;
constexpr RateMode kAutomatic = RateMode::kAutomatic;

// What the radios a test opens were asked, and how they are to behave.
struct RigLog {
    struct Set {
        RigClock::TimePoint at;
        int64_t hz;
    };

    mutable std::mutex mutex;
    int opens = 0;
    int opensToFail = 0;
    std::vector<RigClock::TimePoint> openedAt;
    std::vector<int64_t> reads;
    std::vector<Set> sets;
    bool setsFail = false;
    std::chrono::microseconds setTakes{0}; // of the manual clock's time

    std::vector<Set> Sets() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sets;
    }
};

// Hamlib's radio, with every exchange written to the log.
class LoggedRig final : public CatRig {
public:
    LoggedRig(std::unique_ptr<CatRig> rig, RigLog& log, ManualRigClock* clock)
        : rig_(std::move(rig)),
          log_(log),
          clock_(clock)
    {
    }
    bool ReadFrequency(int64_t* hz, std::string* error) override
    {
        if (!rig_->ReadFrequency(hz, error)) return false;
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.reads.push_back(*hz);
        return true;
    }
    bool SetFrequency(int64_t hz, std::string* error) override
    {
        std::chrono::microseconds takes;
        {
            std::lock_guard<std::mutex> lock(log_.mutex);
            if (log_.setsFail) {
                *error = "the radio said no";
                return false;
            }
            log_.sets.push_back({clock_ ? clock_->Now() : RigClock::TimePoint(), hz});
            takes = log_.setTakes;
        }
        if (clock_) clock_->Advance(takes);
        return rig_->SetFrequency(hz, error);
    }

private:
    std::unique_ptr<CatRig> rig_;
    RigLog& log_;
    ManualRigClock* clock_;
};

CatRigOpener LoggedOpener(RigLog& log, ManualRigClock* clock)
{
    return [&log, clock](const CatRigSettings& settings, std::string* error) -> std::unique_ptr<CatRig> {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            ++log.opens;
            log.openedAt.push_back(clock ? clock->Now() : RigClock::TimePoint());
            if (log.opensToFail > 0) {
                --log.opensToFail;
                *error = "nobody there";
                return nullptr;
            }
        }
        std::unique_ptr<CatRig> rig = OpenHamlibRig(settings, error);
        if (!rig) return nullptr;
        return std::make_unique<LoggedRig>(std::move(rig), log, clock);
    };
}

CatRigSettings DummyRadio()
{
    CatRigSettings rig;
    rig.model = CatRigSettings::kDummyModel;
    return rig;
}

class CatRigControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.SetStepListener([this](int shiftHz) { demodulator.ShiftFrequency(shiftHz); });
        demodulator.SetFrequency(1480, true);
    }
    void TearDown() override
    {
        if (clock) clock->RunFreely();
        rig.StopThread();
        rig.SetClock(nullptr);
    }

    void UseManualClock()
    {
        clock = std::make_unique<ManualRigClock>();
        rig.SetClock(clock.get());
    }
    void Control(const CatRigSettings& radio, RateMode mode, int stepHz, bool upperSideband = false)
    {
        rig.SetCatRigOpener(LoggedOpener(log, clock.get()));
        RateSettings rates;
        rates.mode = mode;
        rates.centreHz = 1600;
        rates.upperSideband = upperSideband;
        rates.stepHz = stepHz;
        rig.ControlCatRig(radio, rates);
    }
    // Moves the rig thread's time on, one wait at a time, until the radio was set n times.
    void AdvanceUntilSets(size_t n)
    {
        ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        while (log.Sets().size() < n) {
            ASSERT_TRUE(clock->AdvanceToNextWait()) << "the rig thread is stuck";
            ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        }
    }
    int64_t FirstRead() const
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        return log.reads.empty() ? 0 : log.reads.front();
    }

    // declared before the controller, which still uses them while it is destroyed
    RigLog log;
    std::unique_ptr<ManualRigClock> clock;
    CDemodulator demodulator;
    CRigController rig;
};

} // namespace

TEST_F(CatRigControl, ManualRateMovesTheDummyRadioOneStepAtATimeAtTheRate)
{
    struct Case {
        int rate, upperSideband, stepHz;
        int deltaHz;
        std::chrono::microseconds period;
    };
    const Case cases[] = {
        {50, 0, 10, +10, 200ms},     {-50, 0, 10, -10, 200ms},
        {50, 1, 10, -10, 200ms},     // upper sideband: the tone rises as the radio goes down
        {200, 0, 1, +1, 5ms},        // steps far shorter than a serial pulse keep the rate
        {7, 0, 3, +3, 428571us},     // 3 Hz every 3/7 s
        {-200, 1, 100, +100, 500ms}, // the limit, and reversed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz/s, " + std::to_string(c.stepHz) + " Hz steps, USB " +
                     std::to_string(c.upperSideband));
        log.sets.clear();
        log.reads.clear();
        UseManualClock();
        Control(DummyRadio(), kManual, c.stepHz, c.upperSideband);
        rig.ApplyManualRate(c.rate);
        AdvanceUntilSets(6);

        const auto sets = log.Sets();
        const int64_t start = FirstRead();
        ASSERT_GT(start, 0);
        for (size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(sets[i].hz, start + int64_t(i + 1) * c.deltaHz) << "step " << i;
            if (i > 0) {
                EXPECT_EQ(sets[i].at - sets[i - 1].at, c.period) << "step " << i;
            }
        }
        const CCatRigLink::Status status = rig.CatStatus();
        EXPECT_EQ(status.state, CCatRigLink::kConnected);
        EXPECT_EQ(status.radioHz, sets.back().hz);
        EXPECT_EQ(status.movedHz, int64_t(sets.size()) * c.deltaHz);
        EXPECT_EQ(demodulator.ReceiveFrequency(), 1480) << "rate steps leave the receiver to its own tracking";

        // running freely, the thread may make further steps before it stops
        clock->RunFreely();
        rig.StopThread();
        EXPECT_EQ(rig.CatStatus().state, CCatRigLink::kOff);
        EXPECT_EQ(rig.CatStatus().movedHz, int64_t(log.Sets().size()) * c.deltaHz) << "kept for the summary";
    }
}

TEST_F(CatRigControl, ARadioSlowerThanTheStepsIsMovedSeveralStepsAtOnceSoTheRateHolds)
{
    UseManualClock();
    log.setTakes = 25ms; // each set: five 1 Hz steps at 200 Hz/s
    Control(DummyRadio(), kManual, 1);
    rig.ApplyManualRate(200);
    AdvanceUntilSets(8);

    const auto sets = log.Sets();
    EXPECT_EQ(sets[0].hz - FirstRead(), 1); // before the radio's pace is known
    for (size_t i = 2; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sets[i].hz - sets[i - 1].hz, 6);    // whole steps of 1 Hz, six at a time
        EXPECT_EQ(sets[i].at - sets[i - 1].at, 30ms); // 6 Hz in 30 ms: 200 Hz/s
    }
}

TEST_F(CatRigControl, QueuedStepsMoveTheReceiverOnlyOnceTheRadioConfirmedThem)
{
    struct Case {
        bool radioSaysNo;
        int upperSideband;
        int radioMovedHz, receiverMovedHz;
    };
    // 120 Hz below the centre with 50 Hz steps: two steps
    const Case cases[] = {{false, 0, +100, +100}, {false, 1, -100, +100}, {true, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.radioSaysNo) + " " + std::to_string(c.upperSideband));
        rig.StopThread();
        log.sets.clear();
        log.reads.clear();
        log.setsFail = c.radioSaysNo;
        demodulator.SetFrequency(1480, true);
        Control(DummyRadio(), kAutomatic, 50, c.upperSideband);
        ASSERT_TRUE(Eventually([&] { return rig.CatStatus().state == CCatRigLink::kConnected; }));

        rig.Track(1480, 0.0, RigSignal::kSearchingForSync);
        ASSERT_TRUE(Eventually([&] { return rig.Rates().PendingSteps() == 0; }));
        EXPECT_EQ(rig.CatStatus().movedHz, c.radioMovedHz);
        EXPECT_EQ(demodulator.ReceiveFrequency() - 1480, c.receiverMovedHz);
        if (c.radioSaysNo) {
            EXPECT_EQ(rig.CatStatus().state, CCatRigLink::kRetrying);
            EXPECT_NE(rig.CatStatus().text.find("the radio said no"), std::string::npos) << rig.CatStatus().text;
        } else {
            EXPECT_EQ(log.Sets().back().hz - FirstRead(), c.radioMovedHz);
        }
    }
}

TEST_F(CatRigControl, AnUnreachableRadioIsTriedAgainEvery3sAndItsFrequencyReadOnceItAnswers)
{
    UseManualClock();
    log.opensToFail = 2;
    Control(DummyRadio(), kManual, 10);
    rig.ApplyManualRate(100);

    ASSERT_TRUE(clock->WaitForTheThreadToWait());
    CCatRigLink::Status status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kRetrying);
    EXPECT_EQ(status.text, "Rig control: no answer from Hamlib rig model 1 (nobody there); receiving goes on, "
                           "retrying every 3 s");
    AdvanceUntilSets(2);

    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.opens, 3);
    EXPECT_EQ(log.openedAt[1] - log.openedAt[0], 3s);
    EXPECT_EQ(log.openedAt[2] - log.openedAt[1], 3s);
    ASSERT_EQ(log.reads.size(), 1u);
    EXPECT_EQ(log.sets[0].hz, log.reads[0] + 10);
    EXPECT_EQ(log.sets[1].hz, log.reads[0] + 20);
}

TEST_F(CatRigControl, ThroughRigctldKilledAndRestartedControlResumesFromTheRadiosFrequency)
{
    if (!RigctldProcess::Installed()) GTEST_SKIP() << "rigctld and rigctl (package libhamlib-utils) are not installed";
    RigctldProcess rigctld;
    ASSERT_TRUE(rigctld.Start()) << "rigctld did not come up";
    const long long startHz = rigctld.ReadFrequency();
    ASSERT_GT(startHz, 0);

    CatRigSettings radio;
    radio.model = CatRigSettings::kRigctldModel;
    radio.port = rigctld.Address();
    UseManualClock();
    Control(radio, kManual, 10);
    rig.ApplyManualRate(100); // 10 Hz every 100 ms
    AdvanceUntilSets(3);
    EXPECT_EQ(rigctld.ReadFrequency(), startHz + 30);
    const auto before = log.Sets();
    EXPECT_EQ(before[2].at - before[1].at, 100ms);

    // lost in the middle of a pass: the next step finds nobody
    rigctld.Kill();
    log.sets.clear();
    ASSERT_TRUE(clock->AdvanceToNextWait());
    ASSERT_TRUE(clock->WaitForTheThreadToWait());
    CCatRigLink::Status status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kRetrying);
    EXPECT_EQ(status.text.rfind("Rig control: lost " + rigctld.Address() + " (", 0), 0u) << status.text;
    EXPECT_EQ(status.movedHz, 30);

    // back, with the radio tuned elsewhere meanwhile: control continues from there
    ASSERT_TRUE(rigctld.Start());
    ASSERT_TRUE(rigctld.SetFrequency(435000000));
    log.sets.clear();
    AdvanceUntilSets(2);
    EXPECT_EQ(rigctld.ReadFrequency(), 435000020);
    status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kConnected);
    EXPECT_EQ(status.radioHz, 435000020);
    EXPECT_EQ(status.movedHz, 50);
}

TEST(CatRigProbe, ReadsTheRadioOnItsOwnThreadOrSaysWhyNot)
{
    struct Case {
        int model;
        std::string port;
        CCatRigProbe::State state;
        std::string text;
    };
    const Case cases[] = {
        {CatRigSettings::kDummyModel, "", CCatRigProbe::kPassed, "145.000000 MHz"},
        {CatRigSettings::kDummyModel, "localhost:4532", CCatRigProbe::kPassed, "145.000000 MHz"}, // takes no port
        {CatRigSettings::kRigctldModel, "127.0.0.1:1", CCatRigProbe::kFailed,
         "No answer from 127.0.0.1:1 (Connection refused)"},
        {CatRigSettings::kRigctldModel, "no-such-host.invalid:4532", CCatRigProbe::kFailed,
         "No answer from no-such-host.invalid:4532 ("},
        {99999, "", CCatRigProbe::kFailed, "No answer from Hamlib rig model 99999 (Hamlib has no rig model 99999)"},
        {1035, "/nonexistent/tty", CCatRigProbe::kFailed, "No answer from /nonexistent/tty (IO error"},
    };
    CCatRigProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CatRigSettings radio;
        radio.model = c.model;
        radio.port = c.port;
        ASSERT_TRUE(probe.Start(radio));
        int64_t hz = -1;
        std::string text;
        ASSERT_TRUE(Eventually([&] { return probe.Result(&hz, &text) != CCatRigProbe::kRunning; }));
        EXPECT_EQ(probe.Result(&hz, &text), c.state);
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_EQ(hz, c.state == CCatRigProbe::kPassed ? 145000000 : 0);
    }
}

TEST(HamlibRigModels, SortedByMakerAndNameWithTheDummyAndRigctld)
{
    const auto& models = HamlibRigModels();
    ASSERT_GT(models.size(), 100u);
    const auto find = [&](int model) {
        return std::find_if(models.begin(), models.end(), [model](const CatRigModel& m) { return m.model == model; });
    };
    ASSERT_NE(find(1), models.end());
    EXPECT_EQ(find(1)->maker, "Hamlib");
    EXPECT_EQ(find(1)->name, "Dummy");
    EXPECT_EQ(find(1)->port, CatPortKind::None);
    ASSERT_NE(find(2), models.end());
    EXPECT_EQ(find(2)->name, "NET rigctl");
    EXPECT_EQ(find(2)->port, CatPortKind::Network);
    EXPECT_GT(
        std::count_if(models.begin(), models.end(), [](const CatRigModel& m) { return m.port == CatPortKind::Serial; }),
        50);
    for (size_t i = 1; i < models.size(); ++i) {
        const auto key = [](const CatRigModel& m) {
            std::string k = m.maker + '\n' + m.name;
            std::transform(k.begin(), k.end(), k.begin(), [](unsigned char ch) { return std::tolower(ch); });
            return k;
        };
        EXPECT_LE(key(models[i - 1]), key(models[i])) << models[i].maker << " " << models[i].name;
    }
}
