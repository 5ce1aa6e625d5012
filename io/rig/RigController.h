#pragma once

#include "CatRigLink.h"
#include "RigClock.h"
#include "SerialPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Keeps the satellite's tone near a centre frequency by stepping the radio: over a
// serial port by control-line pulses or command strings, or through Hamlib by
// setting its frequency (CAT); at a manual rate or following the measured drift.
//
// Three threads use it: the host (the exports), the worker (Track, Reset,
// StopThread) and its own thread, which times the steps. Single values are
// atomics; lock_ guards the rate with its step interval, the command buffers and
// every opening of the port.
class CRigController {
public:
    using SerialPortOpener = std::function<std::unique_ptr<SerialPort>(int portNumber)>;
    // Told, on the rig thread, of each step that reached the radio and how far it
    // moves the tone (Hz), so the receiver can follow it.
    using StepListener = std::function<void(int shiftHz)>;

    static constexpr int kCommandCapacity = 50;
    static constexpr int kMaxRateHzPerS = 200;
    static constexpr int kPulseMs = 25;
    static constexpr int kStopWaitMs = 2500;
    // How often a CAT radio that cannot be reached is tried again.
    static constexpr int kCatRetrySeconds = 3;

    CRigController();
    virtual ~CRigController();
    CRigController(const CRigController&) = delete;
    CRigController& operator=(const CRigController&) = delete;

    // Tests hand in a fake port; the default opens the numbered device.
    void SetSerialPortOpener(SerialPortOpener opener);
    // Tests hand in their own radios; the default opens them through Hamlib. Set
    // before the rig thread first runs.
    void SetCatRigOpener(CatRigOpener opener) { catLink_.SetOpener(std::move(opener)); }
    // Set before the rig thread first runs.
    void SetStepListener(StepListener listener) { stepListener_ = std::move(listener); }
    // The rig thread's time (the steady clock unless a test gives its own, which
    // must outlive the controller); set before the rig thread first runs.
    void SetClock(RigClock* clock) { clock_ = clock ? clock : &steadyClock_; }

    int SetOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz);
    // Control through a CAT radio instead of a serial port: each step sets the
    // frequency the radio reported when control began plus the steps made. The rig
    // thread opens the radio, and tries again every kCatRetrySeconds while it cannot
    // be reached; this call never waits for the radio. SetOptions with port 0 stops
    // it, with a port goes back to the serial methods.
    int SetCatOptions(const CatRigSettings& rig, int mode, int centreHz, int upperSideband, int stepHz);
    CCatRigLink::Status CatStatus() const { return catLink_.GetStatus(); }
    int CheckPort(int port);
    int ApplyManualRate(int rate);
    int CorrectionRateAsSet() const;
    int SetCommandStrings(const char* up, const char* down);

    void Reset();
    void Track(int frequencyHz, double driftHzPerS, int blockState);
    int StartThread();
    void StopThread();

    int StepIntervalMs() const;
    int PendingSteps() const { return pendingSteps_; }
    double Integrator() const { return integrator_; }
    bool HasThread() const;
    std::vector<uint8_t> UpCommand() const;
    std::vector<uint8_t> DownCommand() const;

private:
    using TimePoint = RigClock::TimePoint;

    struct RateStep {
        int rateHzPerS;
        int stepIntervalMs;
    };

    enum LineState { kLinesClosed = 0, kStepUp = 1, kAfterUp = 2, kStepDown = 3, kAfterDown = 4, kNoLineState = 255 };
    enum Method { kPulses = 0, kCommands = 1, kCat = 2 };

    void ApplyControlSettings(int mode, int centreHz, int upperSideband, int stepHz);

    void SetRate(int rate);
    void SetRateFields(int rate, int stepIntervalMs, bool drivesSteps);
    RateStep CurrentRateStep() const;

    void ThreadMain();
    void LineLoop();
    void CommandLoop();
    void CatLoop();
    bool CatStep(bool up, int steps = 1);
    void RunQueuedSteps(const std::function<bool(bool up)>& step);
    void EndingSteps();
    bool Pulse(bool up);
    bool SetLines(int state);
    bool OpenLinePort();
    void OpenCommandPort();
    bool WriteCommand(bool up);
    void ClosePort();

    // Bounded waits of the rig thread: end early on a stop request.
    void PauseUnlessStopped(std::chrono::milliseconds pause);
    void PauseFully(std::chrono::milliseconds pause);
    void PauseUntilUnlessStopped(TimePoint until);
    std::chrono::microseconds RateStepPeriod(const RateStep& step) const;
    void WaitForNextRateStep(TimePoint stepStart, int steps = 1);
    bool StopRequested() const { return stopRequested_; }

    std::atomic<int> stepShiftHz_{0};
    std::atomic<int> stepCorrectionDone_{0};
    std::atomic<int> pendingSteps_{0};
    std::atomic<int> stepSizeHz_{10};
    std::atomic<int> method_{kPulses};
    std::atomic<int> centreHz_{1600};
    std::atomic<double> integrator_{0.0};
    std::atomic<int> mode_{0};
    std::atomic<int> upperSideband_{0};
    int lastLineState_ = kNoLineState; // rig thread only (and the destructor after it)
    std::atomic<int> port_{0};
    std::unique_ptr<SerialPort> portHandle_; // rig thread only (and the destructor after it)
    std::atomic<int> baudRate_{9600};
    std::atomic<int> parity_{static_cast<int>(SerialParity::None)};
    std::atomic<int> dataBits_{8};

    // Under lock_. Step mode reports its batch as a rate that must not drive
    // rate steps, hence rateDrivesSteps_.
    int correctionRate_ = 0;
    int stepIntervalMs_ = 50;
    bool rateDrivesSteps_ = true;
    int upLength_ = 1;
    int downLength_ = 1;
    uint8_t upCommand_[kCommandCapacity] = {'U'};
    uint8_t downCommand_[kCommandCapacity] = {'D'};
    mutable std::mutex lock_;

    std::atomic<int> stopRequested_{0};
    std::atomic<int> running_{0};
    StepListener stepListener_;
    SteadyRigClock steadyClock_;
    RigClock* clock_ = &steadyClock_;
    SerialPortOpener openPort_;
    CCatRigLink catLink_{kCatRetrySeconds};
    TimePoint nextCatAttempt_; // rig thread only

    // The thread's life: lifeMutex_ keeps a start and a stop (host and worker may
    // both stop) from crossing. A thread that outlives the bounded wait is kept in
    // straggler_ and joined before the next start and at destruction.
    mutable std::mutex lifeMutex_;
    std::thread thread_;
    std::thread straggler_;
    // Wakes the rig thread's waits (stop, a new rate) and tells StopThread the
    // thread has ended.
    std::mutex signalMutex_;
    std::condition_variable signal_;
    bool rateChanged_ = false; // under signalMutex_
    bool threadEnded_ = true;  // under signalMutex_
};
