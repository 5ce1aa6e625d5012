// Rig control through Hamlib: against Hamlib's own dummy radio in the process,
// against a real rigctld serving it, and against rigctlds of the test's own that
// answer slowly, never, or with nonsense. The rig thread's time is moved by hand where
// rates and periods are checked; only Hamlib's own exchanges take real time.
#include "CatRigProbe.h"
#include "CatTuningRange.h"
#include "Demodulator.h"
#include "FakeRigctld.h"
#include "ManualRigClock.h"
#include "RigController.h"
#include "RigctldProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::RigctldProcess;

namespace {

// Short names for the two rate modes the tests switch between.
constexpr RateMode kManual = RateMode::kManual;
constexpr RateMode kAutomatic = RateMode::kAutomatic;

// What the radios a test opens were asked, and how they are to behave.
struct RigLog {
    // One setting the radio was given: the rig clock's time when it was asked, or a default
    // TimePoint with no manual clock, and the frequency in Hz.
    struct Set {
        RigClock::TimePoint at;
        int64_t hz;
    };

    // Mutable so that the const Sets() can lock it; the rig thread appends while the test thread
    // reads.
    mutable std::mutex mutex;
    int opens = 0;
    // Counts down once per open; while above zero each open fails, so 2 gives two failures and
    // then a real radio.
    int opensToFail = 0;
    std::vector<RigClock::TimePoint> openedAt;
    std::vector<int64_t> reads;
    std::vector<Set> sets;
    bool setsFail = false;
    // Each set moves the manual clock on by this much before Hamlib is asked, which is how a radio
    // slow to answer is imitated.
    std::chrono::microseconds setTakes{0}; // of the manual clock's time

    // Returns a copy taken under the lock, so the test can look at it while the rig thread keeps
    // appending.
    std::vector<Set> Sets() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sets;
    }
};

// Hamlib's radio, with every exchange written to the log.
class LoggedRig final : public CatRig {
public:
    // Takes ownership of Hamlib's rig; the log and the clock are borrowed and must outlive it, and
    // the clock may be null.
    LoggedRig(std::unique_ptr<CatRig> rig, RigLog& log, ManualRigClock* clock)
        : rig_(std::move(rig)),
          log_(log),
          clock_(clock)
    {
    }
    bool ReadFrequency(int64_t* hz, std::string* error) override
    {
        // Only reads that succeeded are logged, so FirstRead() is the frequency control started
        // from.
        if (!rig_->ReadFrequency(hz, error)) return false;
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.reads.push_back(*hz);
        return true;
    }
    // The set is logged before Hamlib is asked, so a set Hamlib then fails still appears in the
    // log.
    bool SetFrequency(int64_t hz, std::string* error) override
    {
        std::chrono::microseconds takes;
        {
            std::lock_guard<std::mutex> lock(log_.mutex);
            // With setsFail the real rig is never asked, so the dummy stays where it was and only
            // the error text reaches the controller.
            if (log_.setsFail) {
                *error = "the radio said no";
                return false;
            }
            log_.sets.push_back({clock_ ? clock_->Now() : RigClock::TimePoint(), hz});
            takes = log_.setTakes;
        }
        // The lock is already released here, so the test's Sets() calls are not held up while the
        // clock moves or Hamlib answers.
        if (clock_) clock_->Advance(takes);
        return rig_->SetFrequency(hz, error);
    }

private:
    std::unique_ptr<CatRig> rig_;
    RigLog& log_;
    ManualRigClock* clock_;
};

// Every open is counted and timed before it is allowed to fail; an open that succeeds gets
// Hamlib's radio wrapped so that its exchanges are logged.
CatRigOpener LoggedOpener(RigLog& log, ManualRigClock* clock)
{
    return [&log, clock](const CatRigSettings& settings, CatRigInterrupt& interrupt,
                         std::string* error) -> std::unique_ptr<CatRig> {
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
        std::unique_ptr<CatRig> rig = OpenHamlibRig(settings, interrupt, error);
        if (!rig) return nullptr;
        return std::make_unique<LoggedRig>(std::move(rig), log, clock);
    };
}

// Hamlib's dummy model, which the probe test shows reads 145 MHz.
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
        // Steps the controller reports as done move the demodulator, so the tests can see which
        // steps counted.
        rig.SetStepListener([this](int shiftHz) { demodulator.ShiftFrequency(shiftHz); });
        // 1480 Hz is 120 Hz below the 1600 Hz centre that Control() sets.
        demodulator.SetFrequency(1480, true);
    }
    void TearDown() override
    {
        // A thread waiting on the manual clock must be let run before it can see the stop.
        if (clock) clock->RunFreely();
        rig.StopThread();
        rig.SetClock(nullptr);
    }

    void UseManualClock()
    {
        clock = std::make_unique<ManualRigClock>();
        rig.SetClock(clock.get());
    }
    // The opener is set again on each call so that it logs against whichever clock is current.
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
        // The thread must be at a wait before the sets are counted, so no set is half made.
        ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        while (log.Sets().size() < n) {
            ASSERT_TRUE(clock->AdvanceToNextWait()) << "the rig thread is stuck";
            ASSERT_TRUE(clock->WaitForTheThreadToWait()) << "the rig thread is stuck";
        }
    }
    // 0 before any read, which the ASSERT_GT(start, 0) checks reject.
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
    // rate in Hz/s, upperSideband as 0 or 1, deltaHz the expected change per set, period the
    // expected time between sets.
    struct Case {
        int rate, upperSideband, stepHz;
        int deltaHz;
        std::chrono::microseconds period;
    };
    // The period is stepHz / |rate|: 10 / 50 = 200 ms, 1 / 200 = 5 ms, 3 / 7 = 428571.4 µs kept as
    // 428571 µs, 100 / 200 = 500 ms; a negative rate and upper sideband each reverse the
    // direction, so the last case reverses twice and goes up.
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
        // The previous case stopped its thread at the end of its iteration, so nothing writes the
        // log while it is cleared.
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
            // Set i lands i + 1 steps from the first read: at +10 Hz, F + 10, F + 20 and so on.
            EXPECT_EQ(sets[i].hz, start + int64_t(i + 1) * c.deltaHz) << "step " << i;
            if (i > 0) {
                // Exact equality holds only because the manual clock, not real time, stamps each
                // set.
                EXPECT_EQ(sets[i].at - sets[i - 1].at, c.period) << "step " << i;
            }
        }
        const CCatRigLink::Status status = rig.CatStatus();
        EXPECT_EQ(status.state, CCatRigLink::kConnected);
        EXPECT_EQ(status.radioHz, sets.back().hz);
        // Six sets of +10 Hz give movedHz 60.
        EXPECT_EQ(status.movedHz, int64_t(sets.size()) * c.deltaHz);
        EXPECT_EQ(demodulator.ReceiveFrequency(), 1480) << "rate steps leave the receiver to its own tracking";

        // running freely, the thread may make further steps before it stops
        clock->RunFreely();
        rig.StopThread();
        EXPECT_EQ(rig.CatStatus().state, CCatRigLink::kOff);
        // Counted after the stop, over every set the free-running thread made, which may be more
        // than six.
        EXPECT_EQ(rig.CatStatus().movedHz, int64_t(log.Sets().size()) * c.deltaHz) << "kept for the summary";
    }
}

TEST_F(CatRigControl, ARadioSlowerThanTheStepsIsMovedSeveralStepsAtOnceSoTheRateHolds)
{
    UseManualClock();
    log.setTakes = 25ms; // each set: five 1 Hz steps at 200 Hz/s
    Control(DummyRadio(), kManual, 1);
    rig.ApplyManualRate(200);
    // With 5 ms per step and 25 ms per set, the controller must fold steps together to keep 200
    // Hz/s.
    AdvanceUntilSets(8);

    const auto sets = log.Sets();
    EXPECT_EQ(sets[0].hz - FirstRead(), 1); // before the radio's pace is known
    // The check starts at the third set; only the first set and the steady pattern from the third
    // on are pinned down.
    for (size_t i = 2; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sets[i].hz - sets[i - 1].hz, 6);    // whole steps of 1 Hz, six at a time
        // 25 ms of the set plus 5 ms of wait make 30 ms, and six 1 Hz steps in 30 ms are 200 Hz/s.
        EXPECT_EQ(sets[i].at - sets[i - 1].at, 30ms); // 6 Hz in 30 ms: 200 Hz/s
    }
}

TEST_F(CatRigControl, QueuedStepsMoveTheReceiverOnlyOnceTheRadioConfirmedThem)
{
    struct Case {
        // radioSaysNo makes every set fail; receiverMovedHz is the demodulator's change, positive
        // in either sideband.
        bool radioSaysNo;
        int upperSideband;
        int radioMovedHz, receiverMovedHz;
    };
    // 120 Hz below the centre with 50 Hz steps: two steps
    const Case cases[] = {{false, 0, +100, +100}, {false, 1, -100, +100}, {true, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.radioSaysNo) + " " + std::to_string(c.upperSideband));
        // Stops the previous case's thread before its log and demodulator are reset; the first
        // case has none yet.
        rig.StopThread();
        log.sets.clear();
        log.reads.clear();
        log.setsFail = c.radioSaysNo;
        // The previous case moved the demodulator by 100 Hz.
        demodulator.SetFrequency(1480, true);
        Control(DummyRadio(), kAutomatic, 50, c.upperSideband);
        // This test runs on real time, so it waits for the connection instead of stepping a clock.
        ASSERT_TRUE(Eventually([&] { return rig.CatStatus().state == CCatRigLink::kConnected; }));

        rig.Track(1480, 0.0, RigSignal::kSearchingForSync);
        // The queue empties either by sending or by giving up, so the cases are checked only once
        // it is empty.
        ASSERT_TRUE(Eventually([&] { return rig.Rates().PendingSteps() == 0; }));
        EXPECT_EQ(rig.CatStatus().movedHz, c.radioMovedHz);
        // When the radio refused, the demodulator stays at 1480: only confirmed steps move it.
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
    // Two failed opens and a third that connects, each 3 s of manual time after the last.
    log.opensToFail = 2;
    Control(DummyRadio(), kManual, 10);
    rig.ApplyManualRate(100);

    ASSERT_TRUE(clock->WaitForTheThreadToWait());
    CCatRigLink::Status status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kRetrying);
    // Model 1 is the dummy, as the HamlibRigModels test shows.
    EXPECT_EQ(status.text, "Rig control: no answer from Hamlib rig model 1 (nobody there); receiving goes on, "
                           "retrying every 3 s");
    AdvanceUntilSets(2);

    // The rig thread is still running and may append, so the log is read under its lock.
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.opens, 3);
    EXPECT_EQ(log.openedAt[1] - log.openedAt[0], 3s);
    EXPECT_EQ(log.openedAt[2] - log.openedAt[1], 3s);
    // One read after the connection, and none while the radio could not be reached.
    ASSERT_EQ(log.reads.size(), 1u);
    // Rate 100 with 10 Hz steps: the first two sets are the read plus 10 and plus 20 Hz.
    EXPECT_EQ(log.sets[0].hz, log.reads[0] + 10);
    EXPECT_EQ(log.sets[1].hz, log.reads[0] + 20);
}

TEST_F(CatRigControl, ThroughRigctldKilledAndRestartedControlResumesFromTheRadiosFrequency)
{
    if (!RigctldProcess::Installed()) GTEST_SKIP() << "rigctld and rigctl (package libhamlib-utils) are not installed";
    RigctldProcess rigctld;
    ASSERT_TRUE(rigctld.Start()) << "rigctld did not come up";
    // Read through rigctl from outside the controller, as a reference.
    const long long startHz = rigctld.ReadFrequency();
    ASSERT_GT(startHz, 0);

    CatRigSettings radio;
    radio.model = CatRigSettings::kRigctldModel;
    radio.port = rigctld.Address();
    UseManualClock();
    Control(radio, kManual, 10);
    // Period 10 / 100 = 100 ms; three sets leave the radio 30 Hz higher.
    rig.ApplyManualRate(100); // 10 Hz every 100 ms
    AdvanceUntilSets(3);
    EXPECT_EQ(rigctld.ReadFrequency(), startHz + 30);
    const auto before = log.Sets();
    EXPECT_EQ(before[2].at - before[1].at, 100ms);

    // lost in the middle of a pass: the next step finds nobody
    rigctld.Kill();
    log.sets.clear();
    // One wait on: the step that finds rigctld gone.
    ASSERT_TRUE(clock->AdvanceToNextWait());
    ASSERT_TRUE(clock->WaitForTheThreadToWait());
    CCatRigLink::Status status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kRetrying);
    // rfind at 0 checks that the text begins with this; the reason in brackets depends on the
    // platform.
    EXPECT_EQ(status.text.rfind("Rig control: lost " + rigctld.Address() + " (", 0), 0u) << status.text;
    // The 30 Hz already confirmed are kept through the loss.
    EXPECT_EQ(status.movedHz, 30);

    // back, with the radio tuned elsewhere meanwhile: control continues from there
    ASSERT_TRUE(rigctld.Start());
    // Retuned while the controller was away, to show control resumes from a fresh read, not from
    // its old frequency.
    ASSERT_TRUE(rigctld.SetFrequency(435000000));
    log.sets.clear();
    // Advances through the 3 s retry until the reconnected radio has been set twice.
    AdvanceUntilSets(2);
    EXPECT_EQ(rigctld.ReadFrequency(), 435000020);
    status = rig.CatStatus();
    EXPECT_EQ(status.state, CCatRigLink::kConnected);
    EXPECT_EQ(status.radioHz, 435000020);
    // 30 Hz before the loss plus 20 Hz after it.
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
    // Each text is a prefix of the result; the error text in the brackets comes from the system or
    // Hamlib and may go on.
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
    // One probe is reused, so each Start() must also work after an earlier run has finished.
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
        // A failed probe reports 0 Hz, not the -1 it was given.
        EXPECT_EQ(hz, c.state == CCatRigProbe::kPassed ? 145000000 : 0);
    }
}

TEST(HamlibRigModels, SortedByMakerAndNameWithTheDummyAndRigctld)
{
    const auto& models = HamlibRigModels();
    // Only counts that any build of Hamlib's list exceeds are checked, not exact totals.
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
        // The maker, a newline, then the name, all lower case: the newline sorts below any
        // printable character, so a maker that is a prefix of another's still sorts first, and
        // names compare only within a maker.
        const auto key = [](const CatRigModel& m) {
            std::string k = m.maker + '\n' + m.name;
            std::transform(k.begin(), k.end(), k.begin(), [](unsigned char ch) { return std::tolower(ch); });
            return k;
        };
        EXPECT_LE(key(models[i - 1]), key(models[i])) << models[i].maker << " " << models[i].name;
    }
}

// ------------------------------------------------ radios that misbehave

namespace {

using testsupport::FakeRigctld;
using Answer = FakeRigctld::Answer;

// A fake rigctld's radio, with a time-out for each read that its dribble never trips.
CatRigSettings Through(const FakeRigctld& fake)
{
    // 500 ms for each read, which a dribble of a byte now and then never exceeds.
    CatRigSettings radio;
    radio.model = CatRigSettings::kRigctldModel;
    radio.port = fake.Address();
    radio.timeoutMs = 500;
    return radio;
}

// Upper sideband by default, so a positive rate moves the radio down; 10 Hz steps.
RateSettings ManualRates(bool upperSideband = true)
{
    RateSettings rates;
    rates.mode = kManual;
    rates.centreHz = 1600;
    rates.upperSideband = upperSideband;
    rates.stepHz = 10;
    return rates;
}

// Runs what on a thread of its own. When it has not returned after the patience,
// which only guards against a hang, the test fails and the process ends: what is
// stuck cannot be cleaned up after.
void ExpectReturns(const char* what, const std::function<void()>& call, std::chrono::seconds patience = 60s)
{
    // Shared with the detached thread, which may still write it after this function has given up.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    // Detached, so a call that never returns cannot block the test from reporting it.
    std::thread([done, call] {
        call();
        std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(done->mutex);
    if (done->changed.wait_for(lock, patience, [&] { return done->done; })) return;
    ADD_FAILURE() << what << " waited on the radio";
    // Ends at once without running destructors; anything here could otherwise block on the stuck
    // call or free what it still uses.
    std::_Exit(1);
}

} // namespace

// Hamlib's time-out is for each read: a rigctld that sends a byte now and then never
// trips it, and one that says nothing trips it only after a while. Neither may hold
// up a stop, a change of radio or the end; the call stuck inside Hamlib is cut short
// and its connection closed by its own thread.
TEST(CatRigStalls, ARadioThatDoesNotFinishItsAnswerHoldsUpNeitherStopNorAnotherRadioNorTheEnd)
{
    enum class Ending { kOtherRadio, kStop, kDestroy };
    struct Case {
        const char* name;
        FakeRigctld::Behaviour behaviour;
        // The command the fake must have received before the ending is tried, so the controller is
        // known to be inside the stalled exchange.
        const char* stuckAfter;
        Ending ending;
    };
    // The cases cover a dribble and silence, at the first exchange and at a setting, and end them
    // in the three ways between them.
    const Case cases[] = {
        {"dribbles from the start",
         {"145000000", Answer::kDribble, Answer::kWhole, Answer::kWhole},
         "\\chk_vfo",
         Ending::kOtherRadio},
        {"silent from the start",
         {"145000000", Answer::kSilent, Answer::kWhole, Answer::kWhole},
         "\\chk_vfo",
         Ending::kDestroy},
        {"dribbles after a setting",
         {"145000000", Answer::kWhole, Answer::kWhole, Answer::kDribble},
         "F ",
         Ending::kStop},
        {"silent after a setting",
         {"145000000", Answer::kWhole, Answer::kWhole, Answer::kSilent},
         "F ",
         Ending::kOtherRadio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRigctld fake(c.behaviour);
        // Held by pointer so that its destruction can be timed inside ExpectReturns.
        auto rig = std::make_unique<CRigController>();
        rig->ControlCatRig(Through(fake), ManualRates());
        rig->ApplyManualRate(100);
        ASSERT_TRUE(Eventually([&] { return fake.Received(c.stuckAfter); }));

        switch (c.ending) {
        case Ending::kOtherRadio:
            // The dummy is opened through Hamlib while the fake's exchange is still stalled.
            ExpectReturns("a change of radio", [&] { rig->ControlCatRig(DummyRadio(), ManualRates()); });
            // Hamlib is free for it, the first radio's call having been cut short
            EXPECT_TRUE(Eventually([&] { return rig->CatStatus().state == CCatRigLink::kConnected; }))
                << rig->CatStatus().text;
            // 145 MHz is the dummy's frequency, so the new radio really answered.
            EXPECT_EQ(rig->CatStatus().radioHz, 145000000);
            break;
        case Ending::kStop:
            ExpectReturns("stop", [&] { rig->StopControl(); });
            EXPECT_EQ(rig->CatStatus().state, CCatRigLink::kOff);
            break;
        case Ending::kDestroy:
            break;
        }
        // Every case ends with the controller destroyed, stalled or not.
        ExpectReturns("the end", [&] { rig.reset(); });
        // Every connection the fake accepted must be closed from the controller's side.
        EXPECT_TRUE(Eventually([&] { return fake.ClosedByClient() == fake.Connections(); }))
            << fake.ClosedByClient() << " of " << fake.Connections();
    }
}

// A setting that overstays its deadline is given up like a lost radio, and what
// was sent is said to be unconfirmed; so is one whose reading back never came.
TEST(CatRigStalls, ASettingNotConfirmedIsReportedAsSentAndTheRadioTriedAgain)
{
    struct Case {
        const char* name;
        Answer setting;
        const char* reason;
    };
    const Case cases[] = {
        {"dribbles", Answer::kDribble, "(no complete answer within 2.5 s)"},
        {"hangs up before the reading back", Answer::kHangUp, "("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the answer to a setting misbehaves; the connection and the first read go through.
        FakeRigctld fake({"145000000", Answer::kWhole, Answer::kWhole, c.setting});
        CRigController rig;
        // Lower sideband with rate 100: the first set asks for 145000000 + 10 = 145000010 Hz.
        rig.ControlCatRig(Through(fake), ManualRates(false));
        rig.ApplyManualRate(100);
        ASSERT_TRUE(Eventually([&] { return rig.CatStatus().state == CCatRigLink::kRetrying; }))
            << rig.CatStatus().text;

        const CCatRigLink::Status status = rig.CatStatus();
        EXPECT_EQ(status.text.rfind("Rig control: lost " + fake.Address() + " " + c.reason, 0), 0u) << status.text;
        EXPECT_NE(
            status.text.find("; 145.000010 MHz was sent but not confirmed; receiving goes on, retrying every 3 s"),
            std::string::npos)
            << status.text;
        // The sent frequency is kept apart from movedHz, which counts only confirmed steps and
        // stays 0.
        EXPECT_EQ(status.unconfirmedHz, 145000010);
        EXPECT_EQ(status.movedHz, 0);
        // A second connection shows the radio was tried again.
        EXPECT_TRUE(Eventually([&] { return fake.Connections() >= 2; })) << "tried again";
        rig.StopControl();
        EXPECT_EQ(rig.CatStatus().unconfirmedHz, 145000010) << "kept for the summary";
    }
}

TEST(CatRigRange, AFrequencyOutsideTheRadiosRangeIsNeitherTakenNorSent)
{
    struct Case {
        const char* reported;
        std::string status; // after "Rig control: "
    };
    // The range that every expected text names.
    const std::string range = "its range (0.150000 to 1500.000000 MHz)";
    const Case cases[] = {
        {"1e300", "no frequency from ADDRESS (the radio reported 1e+300 Hz, which no radio tunes)"},
        {"9.3e18", "no frequency from ADDRESS (the radio reported 9.3e+18 Hz, which no radio tunes)"},
        {"5000000000000", "ADDRESS reports 5000000.000000 MHz, outside " + range},
        {"100000", "ADDRESS reports 0.100000 MHz, outside " + range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        FakeRigctld fake({c.reported, Answer::kWhole, Answer::kWhole, Answer::kWhole});
        std::string expected = "Rig control: " + c.status + "; receiving goes on, retrying every 3 s";
        // 7 is the length of "ADDRESS".
        expected.replace(expected.find("ADDRESS"), 7, fake.Address());
        // Declared before the controller so that it is destroyed after it.
        ManualRigClock clock;
        CRigController rig;
        rig.SetClock(&clock);
        rig.ControlCatRig(Through(fake), ManualRates());
        rig.ApplyManualRate(100);
        ASSERT_TRUE(clock.WaitForTheThreadToWait());
        EXPECT_EQ(rig.CatStatus().state, CCatRigLink::kRetrying);
        EXPECT_EQ(rig.CatStatus().text, expected);

        // the retry, 3 s on, finds the same
        ASSERT_TRUE(clock.AdvanceToNextWait());
        ASSERT_TRUE(clock.WaitForTheThreadToWait());
        // Two dumps of the radio's state: the first attempt and the retry 3 s later.
        EXPECT_EQ(fake.Count("\\dump_state"), 2);
        EXPECT_EQ(rig.CatStatus().text, expected);
        EXPECT_FALSE(fake.Received("F ")) << "nothing was set";
        clock.RunFreely();
        rig.StopControl();
    }

    // at the top of its range, the radio is not stepped beyond it
    FakeRigctld fake({"1499999995", Answer::kWhole, Answer::kWhole, Answer::kWhole});
    ManualRigClock clock;
    CRigController rig;
    rig.SetClock(&clock);
    rig.ControlCatRig(Through(fake), ManualRates(false)); // lower sideband: the radio goes up with the tone
    rig.ApplyManualRate(100);
    ASSERT_TRUE(clock.WaitForTheThreadToWait());
    // Three steps of the wait loop, each of which the test expects to refuse the move.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clock.AdvanceToNextWait());
        ASSERT_TRUE(clock.WaitForTheThreadToWait());
    }
    EXPECT_EQ(rig.CatStatus().state, CCatRigLink::kConnected);
    // 1499999995 + 10 = 1500000005, 5 Hz above the top, so the radio stays connected and unmoved.
    EXPECT_EQ(rig.CatStatus().text, "Rig control: radio at 1499.999995 MHz through " + fake.Address() +
                                        "; not moved to 1500.000005 MHz, outside " + range);
    EXPECT_FALSE(fake.Received("F ")) << "nothing was set";
    clock.RunFreely();
    rig.StopControl();
}

TEST(CatRigProbe, ARadioThatDoesNotAnswerProperlyFailsTheTestAndHoldsUpNobody)
{
    struct Case {
        const char* name;
        FakeRigctld::Behaviour behaviour;
        // After the address is put in, the result must begin with this text.
        std::string text; // what it begins with, after the address
    };
    const Case cases[] = {
        {"dribbles",
         {"145000000", Answer::kDribble, Answer::kWhole, Answer::kWhole},
         "No answer from ADDRESS (no complete answer within 5 s)"},
        {"silent", {"145000000", Answer::kSilent, Answer::kWhole, Answer::kWhole}, "No answer from ADDRESS ("},
        {"dribbles its frequency",
         {"145000000", Answer::kWhole, Answer::kDribble, Answer::kWhole},
         "No answer from ADDRESS (no complete answer within 5 s)"},
        {"impossible",
         {"1e300", Answer::kWhole, Answer::kWhole, Answer::kWhole},
         "No frequency from ADDRESS (the radio reported 1e+300 Hz, which no radio tunes)"},
        {"out of range",
         {"5000000000000", Answer::kWhole, Answer::kWhole, Answer::kWhole},
         "ADDRESS reports 5000000.000000 MHz, outside its range (0.150000 to 1500.000000 MHz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRigctld fake(c.behaviour);
        std::string expected = c.text;
        expected.replace(expected.find("ADDRESS"), 7, fake.Address());
        CCatRigProbe probe;
        ASSERT_TRUE(probe.Start(Through(fake))); // within 5 s
        std::string text;
        int64_t hz = -1;
        ASSERT_TRUE(Eventually([&] { return probe.Result(&hz, &text) != CCatRigProbe::kRunning; }));
        EXPECT_EQ(probe.Result(&hz, &text), CCatRigProbe::kFailed);
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
        EXPECT_EQ(hz, 0);
        // A failed probe leaves no connection open behind it.
        EXPECT_TRUE(Eventually([&] { return fake.ClosedByClient() == fake.Connections(); }));
    }

    // the library's end while a test reads a radio that dribbles
    FakeRigctld fake({"145000000", Answer::kDribble, Answer::kWhole, Answer::kWhole});
    auto probe = std::make_unique<CCatRigProbe>();
    ASSERT_TRUE(probe->Start(Through(fake)));
    ASSERT_TRUE(Eventually([&] { return fake.Received("\\chk_vfo"); }));
    // Destroying the probe while its read dribbles must return and close the connection.
    ExpectReturns("the end of a test", [&] { probe.reset(); });
    EXPECT_TRUE(Eventually([&] { return fake.ClosedByClient() == fake.Connections(); }));
}

TEST(CatRigRange, WhereARadioMayBe)
{
    // A default range is any radio's: 10 kHz to 300 GHz, as the cases below show.
    const CCatTuningRange anyRadio;
    const CCatTuningRange oneBand({{150000, 1500000000}});
    // A range reported past 300 GHz is cut there, while its bands below 10 kHz are kept.
    const CCatTuningRange boastful({{0, 1000000000000000LL}});
    struct Case {
        const CCatTuningRange& range;
        int64_t hz;
        bool contained;
    };
    const Case cases[] = {
        {anyRadio, 9999, false},           {anyRadio, 10000, true},
        {anyRadio, 300000000000LL, true},  {anyRadio, 300000000001LL, false},
        {anyRadio, INT64_MIN, false},      {oneBand, 149999, false},
        {oneBand, 150000, true},           {oneBand, 1500000000, true},
        {oneBand, 1500000001, false},      {boastful, 5000, true}, // its own bands, below 10 kHz too
        {boastful, 300000000001LL, false},                         // but never above 300 GHz
    };
    for (const Case& c : cases) EXPECT_EQ(c.range.Contains(c.hz), c.contained) << c.hz;

    EXPECT_EQ(anyRadio.Describe(), "any radio's range (0.010000 to 300000.000000 MHz)");
    EXPECT_EQ(oneBand.Describe(), "its range (0.150000 to 1500.000000 MHz)");
    // Beyond four ranges, only a count of the rest is given: six give four and "and 2 more".
    const CCatTuningRange sixBands({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}});
    EXPECT_EQ(sixBands.Describe(), "its ranges (0.000001 to 0.000002 MHz, 0.000003 to 0.000004 MHz, 0.000005 to "
                                   "0.000006 MHz, 0.000007 to 0.000008 MHz and 2 more)");
}

TEST(FormatRadioFrequency, AnyFrequencyInMegahertz)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.000000 MHz"},
        {145800000, "145.800000 MHz"},
        {-10, "-0.000010 MHz"},
        {INT64_MAX, "9223372036854.775807 MHz"},
        {INT64_MIN, "-9223372036854.775808 MHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatRadioFrequency(c.first), c.second);
}
