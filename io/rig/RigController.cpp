#include "RigController.h"

#include "ThreadPriority.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

using namespace std::chrono_literals;

namespace {

constexpr auto kIdlePause = 50ms;
constexpr auto kQueuedStepPause = 200ms;
constexpr auto kEndingPause = 10ms;

} // namespace

CRigController::CRigController()
{
    rates_.SetRateListener([this] { WakeRateWaits(); });
}

CRigController::~CRigController()
{
    StopThread();
    if (straggler_.joinable()) straggler_.join();
    // Whatever happened to the thread, the radio is left with both lines down
    // and the port free.
    EndingSteps();
}

// ---------------------------------------------------------------- settings

void CRigController::ControlSerialRig(const SerialRigSettings& rig, const RateSettings& rates)
{
    // a running CAT thread cannot turn into a serial one
    if (method_ == RigMethod::kCat) StopThread();
    method_ = rig.method == RigMethod::kCommandStrings ? RigMethod::kCommandStrings : RigMethod::kPulses;
    rates_.Apply(rates);
    serial_.SetPort(rig.port);
    SerialLineSettings line = rig.line;
    line.stopBits = 2;
    serial_.SetLineSettings(line);
    if (!HasThread()) {
        CheckPort(rig.port);
        StartThread();
    }
}

void CRigController::ControlCatRig(const CatRigSettings& rig, const RateSettings& rates)
{
    // Another radio, or a serial thread running: a new thread opens it. The same
    // radio keeps its thread, which picks the new values up as it goes.
    if (method_ != RigMethod::kCat || catLink_.Settings() != rig) StopThread();
    catLink_.Configure(rig);
    method_ = RigMethod::kCat;
    serial_.SetPort(0); // no serial port is held
    rates_.Apply(rates);
    if (!HasThread()) StartThread();
}

SerialRigSettings CRigController::SerialRig()
{
    SerialRigSettings rig;
    rig.port = serial_.Port();
    rig.method = method_ == RigMethod::kCommandStrings ? RigMethod::kCommandStrings : RigMethod::kPulses;
    rig.line = serial_.LineSettings();
    return rig;
}

int CRigController::CheckPort(int port)
{
    StopThread();
    if (port == 0 || port == serial_.Port()) return 1;
    return serial_.CanOpen(port) ? 1 : 0;
}

// ---------------------------------------------------------------- the thread

bool CRigController::HasThread() const
{
    std::lock_guard<std::mutex> lock(lifeMutex_);
    return thread_.joinable();
}

int CRigController::StartThread()
{
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (thread_.joinable()) return 0;
    if (straggler_.joinable()) straggler_.join();
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        stopRequested_ = 0;
        threadEnded_ = false;
    }
    serial_.Close();
    try {
        thread_ = std::thread(&CRigController::ThreadMain, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(signalMutex_);
        threadEnded_ = true;
        return 1;
    }
    return 0;
}

void CRigController::StopThread()
{
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        stopRequested_ = 1;
    }
    signal_.notify_all();
    // A radio's exchange under way is given up, its thread left to end by itself.
    catLink_.Stop();
    bool ended;
    {
        std::unique_lock<std::mutex> lock(signalMutex_);
        ended = signal_.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return threadEnded_; });
    }
    if (ended) {
        thread_.join();
        serial_.Close(); // the thread closed it on its way out
    } else {
        straggler_ = std::move(thread_);
    }
}

RigActuator& CRigController::Actuator()
{
    switch (method_.load()) {
    case RigMethod::kCommandStrings:
        return commands_;
    case RigMethod::kCat:
        return cat_;
    case RigMethod::kPulses:
        break;
    }
    return pulses_;
}

void CRigController::ThreadMain()
{
    LowerCurrentThreadPriority(); // best effort
    serial_.ForgetLineState();
    RigActuator& actuator = Actuator();
    actuator.Begin();
    int stepsAtOnce = 1;
    while (!StopRequested()) {
        if (!actuator.Ready()) {
            // Steps queued while the radio is away are dropped: by the time it is
            // back, the signal has moved on.
            rates_.ClearPendingSteps();
            stepsAtOnce = 1;
            continue;
        }
        if (rates_.PendingSteps() != 0) {
            RunQueuedSteps(actuator);
            continue;
        }
        const CRateControl::RateStep step = rates_.CurrentRateStep();
        if (step.rateHzPerS == 0) {
            stepsAtOnce = 1;
            actuator.Idle();
            PauseUnlessStopped(kIdlePause);
            continue;
        }
        const auto stepStart = clock_->Now();
        actuator.RateStep(step, step.rateHzPerS > 0, stepsAtOnce);
        const auto took = clock_->Now() - stepStart;
        WaitForNextRateStep(actuator, stepStart, stepsAtOnce);
        if (actuator.BatchesSlowSteps()) {
            stepsAtOnce =
                static_cast<int>(1 + took / actuator.RateStepPeriod(rates_.CurrentRateStep(), rates_.StepSizeHz()));
        }
    }
    actuator.End();
    EndingSteps();
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        threadEnded_ = true;
    }
    signal_.notify_all();
}

void CRigController::EndingSteps()
{
    rates_.Idle();
    serial_.SetLines(CSerialLink::kAfterUp);
    serial_.SetLines(CSerialLink::kAfterDown);
    serial_.SetLines(CSerialLink::kLinesClosed);
    PauseFully(kEndingPause);
}

void CRigController::RunQueuedSteps(RigActuator& actuator)
{
    // One reading gives count and direction, so a change by the worker halfway
    // cannot turn the remaining steps around.
    const int steps = rates_.PendingSteps();
    for (int i = 0; i < std::abs(steps) && !StopRequested(); ++i) {
        // The receiver follows only a step that reached the radio.
        if (actuator.QueuedStep(steps > 0) && stepListener_) stepListener_(rates_.StepShiftHz());
        PauseUnlessStopped(kQueuedStepPause);
    }
    rates_.ClearPendingSteps();
}

// ---------------------------------------------------------------- waits

void CRigController::WakeRateWaits()
{
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        rateChanged_ = true;
    }
    signal_.notify_all();
}

void CRigController::PauseUnlessStopped(std::chrono::milliseconds pause)
{
    PauseUntilUnlessStopped(clock_->Now() + pause);
}

void CRigController::PauseFully(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(signalMutex_);
    clock_->WaitUntil(lock, signal_, clock_->Now() + pause, [] { return false; });
}

void CRigController::PauseUntilUnlessStopped(TimePoint until)
{
    std::unique_lock<std::mutex> lock(signalMutex_);
    clock_->WaitUntil(lock, signal_, until, [this] { return stopRequested_ != 0; });
}

void CRigController::WaitForNextRateStep(RigActuator& actuator, TimePoint stepStart, int steps)
{
    // The interval is read again whenever the rate changes, so a faster rate
    // does not wait out the slow step it replaced.
    for (;;) {
        const auto due = stepStart + steps * actuator.RateStepPeriod(rates_.CurrentRateStep(), rates_.StepSizeHz());
        std::unique_lock<std::mutex> lock(signalMutex_);
        if (stopRequested_ || clock_->Now() >= due) return;
        if (rateChanged_) {
            rateChanged_ = false;
            continue;
        }
        clock_->WaitUntil(lock, signal_, due, [this] { return stopRequested_ || rateChanged_; });
    }
}
