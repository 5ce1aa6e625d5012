#include "RigController.h"

#include "RigCommandString.h"
#include "ThreadPriority.h"
#include "moravel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>

using namespace std::chrono_literals;

namespace {

constexpr int kManualMode = 0;
constexpr int kAutomaticMode = 1;
constexpr int kStepModeAboveHz = 20;
constexpr int kIdleStepIntervalMs = 50;
constexpr int kCloseBetweenCommandsAboveMs = 250;
constexpr auto kIdlePause = 50ms;
constexpr auto kQueuedStepPause = 200ms;
constexpr auto kEndingPause = 10ms;
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600};

// centre - f without overflow for any pair of ints the exports may pass
int Difference(int a, int b)
{
    const int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<int>(std::clamp<int64_t>(d, -INT_MAX, INT_MAX));
}

} // namespace

CRigController::CRigController() : openPort_(OpenSerialPort) {}

CRigController::~CRigController()
{
    StopThread();
    if (straggler_.joinable()) straggler_.join();
    // Whatever happened to the thread, the radio is left with both lines down
    // and the port free.
    EndingSteps();
}

void CRigController::SetSerialPortOpener(SerialPortOpener opener) { openPort_ = std::move(opener); }

// ---------------------------------------------------------------- settings

int CRigController::SetOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz)
{
    if (port == 0) {
        StopThread();
        return 0;
    }
    // a running CAT thread cannot turn into a serial one
    if (method_ == kCat) StopThread();
    method_ = mvSerialSetting(serialSettings, MV_SERIAL_METHOD) == 1 ? kCommands : kPulses;
    ApplyControlSettings(mode, centreHz, upperSideband, stepHz);
    port_ = port;

    const size_t baudIndex = static_cast<size_t>(mvSerialSetting(serialSettings, MV_SERIAL_BIT_RATE));
    if (baudIndex < std::size(kBaudRates)) baudRate_ = kBaudRates[baudIndex];
    switch (mvSerialSetting(serialSettings, MV_SERIAL_PARITY)) {
    case 0:
        parity_ = static_cast<int>(SerialParity::None);
        break;
    case 1:
        parity_ = static_cast<int>(SerialParity::Even);
        break;
    case 2:
        parity_ = static_cast<int>(SerialParity::Odd);
        break;
    default:
        break;
    }
    switch (mvSerialSetting(serialSettings, MV_SERIAL_DATA_BITS)) {
    case 0:
        dataBits_ = 7;
        break;
    case 1:
        dataBits_ = 8;
        break;
    default:
        break;
    }

    if (!HasThread()) {
        CheckPort(port);
        StartThread();
    }
    return 0;
}

int CRigController::SetCatOptions(const CatRigSettings& rig, int mode, int centreHz, int upperSideband, int stepHz)
{
    // Another radio, or a serial thread running: a new thread opens it. The same
    // radio keeps its thread, which picks the new values up as it goes.
    if (method_ != kCat || catLink_.Settings() != rig) StopThread();
    catLink_.Configure(rig);
    method_ = kCat;
    port_ = 0; // no serial port is held
    ApplyControlSettings(mode, centreHz, upperSideband, stepHz);
    if (!HasThread()) StartThread();
    return 0;
}

void CRigController::ApplyControlSettings(int mode, int centreHz, int upperSideband, int stepHz)
{
    integrator_ = 0.0;
    stepSizeHz_ = stepHz;
    mode_ = mode & ~0x80;
    upperSideband_ = upperSideband ? 1 : 0;
    centreHz_ = centreHz;
    SetRateFields(0, kIdleStepIntervalMs, true);
    pendingSteps_ = 0;
    stepCorrectionDone_ = 0;
}

int CRigController::CheckPort(int port)
{
    StopThread();
    if (port == 0 || port == port_) return 1;
    std::lock_guard<std::mutex> lock(lock_);
    return openPort_(port) ? 1 : 0; // closed again at once
}

int CRigController::SetCommandStrings(const char* up, const char* down)
{
    uint8_t upBytes[kCommandCapacity];
    uint8_t downBytes[kCommandCapacity];
    const int upLength = ParseRigCommandString(up, upBytes, kCommandCapacity);
    const int downLength = ParseRigCommandString(down, downBytes, kCommandCapacity);
    std::lock_guard<std::mutex> lock(lock_);
    std::memcpy(upCommand_, upBytes, static_cast<size_t>(upLength));
    std::memcpy(downCommand_, downBytes, static_cast<size_t>(downLength));
    upLength_ = upLength;
    downLength_ = downLength;
    return 0;
}

std::vector<uint8_t> CRigController::UpCommand() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::vector<uint8_t>(upCommand_, upCommand_ + upLength_);
}

std::vector<uint8_t> CRigController::DownCommand() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::vector<uint8_t>(downCommand_, downCommand_ + downLength_);
}

// ---------------------------------------------------------------- rates

void CRigController::SetRate(int rate)
{
    rate = std::clamp(rate, -kMaxRateHzPerS, kMaxRateHzPerS);
    if (upperSideband_) rate = -rate;
    int intervalMs = kIdleStepIntervalMs;
    if (rate != 0) {
        // one step of step size every step size / |rate| seconds, the pulse included
        const int64_t ms = static_cast<int64_t>(stepSizeHz_) * 1000 / std::abs(rate) - kPulseMs;
        intervalMs = static_cast<int>(std::clamp<int64_t>(ms, INT_MIN, INT_MAX));
    }
    SetRateFields(rate, intervalMs, true);
}

void CRigController::SetRateFields(int rate, int stepIntervalMs, bool drivesSteps)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        correctionRate_ = rate;
        stepIntervalMs_ = stepIntervalMs;
        rateDrivesSteps_ = drivesSteps;
    }
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        rateChanged_ = true;
    }
    signal_.notify_all();
}

CRigController::RateStep CRigController::CurrentRateStep() const
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!rateDrivesSteps_) return {0, stepIntervalMs_};
    return {correctionRate_, stepIntervalMs_};
}

int CRigController::CorrectionRateAsSet() const
{
    int rate;
    {
        std::lock_guard<std::mutex> lock(lock_);
        rate = correctionRate_;
    }
    return upperSideband_ ? -rate : rate;
}

int CRigController::StepIntervalMs() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return stepIntervalMs_;
}

int CRigController::ApplyManualRate(int rate)
{
    if (mode_ != kManualMode) return 0;
    integrator_ = 0.0;
    SetRate(rate);
    stepCorrectionDone_ = 0;
    return CorrectionRateAsSet();
}

void CRigController::Reset()
{
    if (mode_ != kAutomaticMode) return;
    integrator_ = 0.0;
    SetRate(0);
    pendingSteps_ = 0;
    stepCorrectionDone_ = 0;
}

void CRigController::Track(int frequencyHz, double driftHzPerS, int blockState)
{
    if (mode_ != kAutomaticMode) return;

    if (blockState == 0) {
        // the signal is lost: the correction starts again from nothing
        pendingSteps_ = 0;
        stepCorrectionDone_ = 0;
        Reset();
        return;
    }

    const int stepHz = stepSizeHz_;
    const bool upper = upperSideband_ != 0;
    if (stepHz > kStepModeAboveHz) {
        // one correction in whole steps per sync search
        SetRate(0);
        if (blockState == 1 && !stepCorrectionDone_) {
            int offsetHz = Difference(centreHz_, frequencyHz);
            if (upper) offsetHz = -offsetHz;
            stepCorrectionDone_ = 1;
            const int steps = offsetHz / stepHz;
            int shiftHz = steps > 0 ? stepHz : -stepHz;
            if (upper) shiftHz = -shiftHz;
            stepShiftHz_ = shiftHz;
            // reported as a rate for the display, but the batch alone moves the radio
            SetRateFields(steps * stepHz, kIdleStepIntervalMs, false);
            pendingSteps_ = steps; // last: the rig thread may start the batch at once
        } else if (blockState == 2) {
            pendingSteps_ = 0;
            stepCorrectionDone_ = 0;
        }
        return;
    }

    // Continuous rate: correct the offset unless the tone already drifts toward
    // the centre at least that fast.
    const int offsetHz = Difference(centreHz_, frequencyHz);
    const bool correct = (offsetHz > 0 && driftHzPerS < offsetHz) || (offsetHz < 0 && driftHzPerS >= offsetHz);
    const double x = correct ? offsetHz : 0.0;
    const double integrator = std::clamp(integrator_ + 0.01 * x, -200.0, 200.0);
    integrator_ = integrator;
    const double rate = std::clamp(integrator + 0.7 * x, double(-kMaxRateHzPerS), double(kMaxRateHzPerS));
    SetRate(static_cast<int>(rate)); // truncated toward zero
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
    running_ = 0;
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        stopRequested_ = 0;
        threadEnded_ = false;
    }
    portHandle_.reset();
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
    running_ = 0;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(signalMutex_);
        stopRequested_ = 1;
        signal_.notify_all();
        ended = signal_.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return threadEnded_; });
    }
    if (ended) {
        thread_.join();
        portHandle_.reset(); // the thread closed it on its way out
    } else {
        straggler_ = std::move(thread_);
    }
}

void CRigController::ThreadMain()
{
    LowerCurrentThreadPriority(); // best effort
    running_ = 1;
    lastLineState_ = kNoLineState;
    switch (method_) {
    case kCommands:
        CommandLoop();
        break;
    case kCat:
        CatLoop();
        break;
    default:
        LineLoop();
        break;
    }
    EndingSteps();
    running_ = 0;
    {
        std::lock_guard<std::mutex> lock(signalMutex_);
        threadEnded_ = true;
    }
    signal_.notify_all();
}

void CRigController::EndingSteps()
{
    SetRateFields(0, kIdleStepIntervalMs, true);
    SetLines(kAfterUp);
    SetLines(kAfterDown);
    SetLines(kLinesClosed);
    PauseFully(kEndingPause);
}

void CRigController::LineLoop()
{
    while (!StopRequested()) {
        if (pendingSteps_ != 0) {
            RunQueuedSteps([this](bool up) {
                const bool sent = Pulse(up);
                SetLines(kAfterUp);
                SetLines(kAfterDown);
                return sent;
            });
            continue;
        }
        const RateStep step = CurrentRateStep();
        if (step.rateHzPerS == 0) {
            SetLines(kAfterUp);
            SetLines(kAfterDown);
            PauseUnlessStopped(kIdlePause);
        } else {
            const auto stepStart = clock_->Now();
            Pulse(step.rateHzPerS > 0);
            WaitForNextRateStep(stepStart);
        }
    }
}

void CRigController::CommandLoop()
{
    while (!StopRequested()) {
        if (pendingSteps_ != 0) {
            RunQueuedSteps([this](bool up) { return WriteCommand(up); });
            continue;
        }
        const RateStep step = CurrentRateStep();
        if (step.rateHzPerS != 0) {
            const auto stepStart = clock_->Now();
            WriteCommand(step.rateHzPerS > 0);
            // slow steps leave the port free for other programs in between
            if (step.stepIntervalMs > kCloseBetweenCommandsAboveMs) ClosePort();
            WaitForNextRateStep(stepStart);
        } else {
            ClosePort();
            PauseUnlessStopped(kIdlePause);
        }
    }
    ClosePort();
}

void CRigController::CatLoop()
{
    catLink_.Begin();
    nextCatAttempt_ = clock_->Now();
    int stepsAtOnce = 1;
    while (!StopRequested()) {
        if (!catLink_.Connected()) {
            // Steps queued while the radio is away are dropped: by the time it is
            // back, the signal has moved on.
            pendingSteps_ = 0;
            stepsAtOnce = 1;
            if (clock_->Now() < nextCatAttempt_) {
                PauseUntilUnlessStopped(nextCatAttempt_);
            } else if (!catLink_.Connect()) {
                nextCatAttempt_ = clock_->Now() + std::chrono::seconds(kCatRetrySeconds);
            }
            continue;
        }
        if (pendingSteps_ != 0) {
            RunQueuedSteps([this](bool up) { return CatStep(up); });
            continue;
        }
        const RateStep step = CurrentRateStep();
        if (step.rateHzPerS == 0) {
            stepsAtOnce = 1;
            PauseUnlessStopped(kIdlePause);
            continue;
        }
        // A radio that takes longer to confirm a step than the rate allows is
        // moved several steps at a time, so that the rate holds.
        const auto stepStart = clock_->Now();
        CatStep(step.rateHzPerS > 0, stepsAtOnce);
        const auto took = clock_->Now() - stepStart;
        WaitForNextRateStep(stepStart, stepsAtOnce);
        stepsAtOnce = static_cast<int>(1 + took / RateStepPeriod(CurrentRateStep()));
    }
    catLink_.End();
}

bool CRigController::CatStep(bool up, int steps)
{
    if (!catLink_.Connected()) return false;
    const int stepHz = stepSizeHz_ * steps;
    if (catLink_.Step(up ? stepHz : -stepHz)) return true;
    nextCatAttempt_ = clock_->Now() + std::chrono::seconds(kCatRetrySeconds);
    return false;
}

void CRigController::RunQueuedSteps(const std::function<bool(bool up)>& step)
{
    // One reading gives count and direction, so a change by the worker halfway
    // cannot turn the remaining steps around.
    const int steps = pendingSteps_;
    for (int i = 0; i < std::abs(steps) && !StopRequested(); ++i) {
        // The receiver follows only a step that reached the radio.
        if (step(steps > 0) && stepListener_) stepListener_(stepShiftHz_);
        PauseUnlessStopped(kQueuedStepPause);
    }
    pendingSteps_ = 0;
}

bool CRigController::Pulse(bool up)
{
    // A pulse always lasts its full length: a shortened one may or may not move
    // the radio.
    const bool sent = SetLines(up ? kStepUp : kStepDown);
    PauseFully(std::chrono::milliseconds(kPulseMs));
    SetLines(up ? kAfterUp : kAfterDown);
    return sent;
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

std::chrono::microseconds CRigController::RateStepPeriod(const RateStep& step) const
{
    if (method_ == kCat && step.rateHzPerS != 0) {
        // No pulse to wait out: one step size every step size / |rate| seconds,
        // also for steps of a few Hz.
        return std::chrono::microseconds(
            std::max<int64_t>(1, int64_t(stepSizeHz_) * 1000000 / std::abs(step.rateHzPerS)));
    }
    return std::chrono::milliseconds(int64_t(std::max(0, step.stepIntervalMs)) + kPulseMs);
}

void CRigController::WaitForNextRateStep(TimePoint stepStart, int steps)
{
    // The interval is read again whenever the rate changes, so a faster rate
    // does not wait out the slow step it replaced.
    for (;;) {
        const auto due = stepStart + steps * RateStepPeriod(CurrentRateStep());
        std::unique_lock<std::mutex> lock(signalMutex_);
        if (stopRequested_ || clock_->Now() >= due) return;
        if (rateChanged_) {
            rateChanged_ = false;
            continue;
        }
        clock_->WaitUntil(lock, signal_, due, [this] { return stopRequested_ || rateChanged_; });
    }
}

// ---------------------------------------------------------------- the port

bool CRigController::SetLines(int state)
{
    if (port_ == 0 || state == lastLineState_) return false;
    lastLineState_ = state;
    if (!OpenLinePort()) return false;

    bool ok;
    switch (state) {
    case kLinesClosed: {
        const bool rts = portHandle_->SetRts(false);
        const bool dtr = portHandle_->SetDtr(false);
        ClosePort();
        return rts && dtr;
    }
    case kStepUp: {
        const bool rts = portHandle_->SetRts(true);
        const bool dtr = portHandle_->SetDtr(false);
        ok = rts && dtr;
        break;
    }
    case kStepDown: {
        const bool dtr = portHandle_->SetDtr(true);
        const bool rts = portHandle_->SetRts(false);
        ok = rts && dtr;
        break;
    }
    default: {
        const bool rts = portHandle_->SetRts(false);
        const bool dtr = portHandle_->SetDtr(false);
        ok = rts && dtr;
        break;
    }
    }
    // An unplugged USB adapter fails here; the next step opens it afresh.
    if (!ok) ClosePort();
    return ok;
}

bool CRigController::OpenLinePort()
{
    if (portHandle_) return true;
    const int port = port_;
    if (port == 0) return false;
    std::lock_guard<std::mutex> lock(lock_);
    portHandle_ = openPort_(port);
    return portHandle_ != nullptr;
}

void CRigController::OpenCommandPort()
{
    if (portHandle_) return;
    if (!OpenLinePort()) return;
    SerialLineSettings settings;
    settings.baudRate = baudRate_;
    settings.parity = static_cast<SerialParity>(parity_.load());
    settings.dataBits = dataBits_;
    settings.stopBits = 2;
    if (!portHandle_->Configure(settings)) ClosePort();
}

bool CRigController::WriteCommand(bool up)
{
    uint8_t bytes[kCommandCapacity];
    int length;
    {
        std::lock_guard<std::mutex> lock(lock_);
        length = up ? upLength_ : downLength_;
        std::memcpy(bytes, up ? upCommand_ : downCommand_, static_cast<size_t>(length));
    }
    OpenCommandPort();
    if (!portHandle_ || length == 0) return false;
    if (portHandle_->Write(bytes, length) != length) {
        ClosePort(); // the next command opens it again
        return false;
    }
    return true;
}

void CRigController::ClosePort() { portHandle_.reset(); }
