#pragma once

#include "CatActuator.h"
#include "CatRigLink.h"
#include "RateControl.h"
#include "RigActuator.h"
#include "RigClock.h"
#include "SerialActuators.h"
#include "SerialLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Which way the radio is stepped.
enum class RigMethod { kPulses, kCommandStrings, kCat };

// A radio on a serial port, stepped by pulses or command strings.
struct SerialRigSettings {
    int port = 0; // 1 to 8
    RigMethod method = RigMethod::kPulses;
    SerialLineSettings line; // for command strings; two stop bits always
};

// Keeps the satellite's tone near a centre frequency by stepping the radio at the
// rate CRateControl chooses, on a thread of its own that times the steps, through
// one of three actuators (pulses, command strings, CAT).
//
// Three threads use it: the host (settings), the worker (Track, Reset, StopThread)
// and the rig thread.
class CRigController final : private RigWaits {
    using TimePoint = RigClock::TimePoint;

public:
    using SerialPortOpener = CSerialLink::Opener;
    // Told, on the rig thread, of each step that reached the radio and how far it
    // moves the tone (Hz), so the receiver can follow it.
    using StepListener = std::function<void(int shiftHz)>;

    static constexpr int kStopWaitMs = 2500;

    CRigController();
    ~CRigController() override;
    CRigController(const CRigController&) = delete;
    CRigController& operator=(const CRigController&) = delete;

    // Tests hand in fake ports and radios and their own clock (which must outlive
    // the controller); all before the rig thread first runs.
    void SetSerialPortOpener(SerialPortOpener opener) { serial_.SetOpener(std::move(opener)); }
    void SetCatRigOpener(CatRigOpener opener) { catLink_.SetOpener(std::move(opener)); }
    void SetStepListener(StepListener listener) { stepListener_ = std::move(listener); }
    void SetClock(RigClock* clock) { clock_ = clock ? clock : &steadyClock_; }

    // Control over a serial port; a running thread of the same kind takes the new
    // values as it goes.
    void ControlSerialRig(const SerialRigSettings& rig, const RateSettings& rates);
    // Control through a CAT radio: each step sets the frequency the radio reported
    // when control began plus the steps made. Never waits for the radio.
    void ControlCatRig(const CatRigSettings& rig, const RateSettings& rates);
    // No more control: the thread ends, the settings stay.
    void StopControl() { StopThread(); }
    CCatRigLink::Status CatStatus() const { return catLink_.GetStatus(); }
    // Stops the thread; 1 when the port is the present one, none, or can be opened.
    int CheckPort(int port);
    void SetCommandStrings(const char* up, const char* down) { commands_.SetCommandStrings(up, down); }
    // The serial rig as last set (the line settings as the command strings use them).
    SerialRigSettings SerialRig();

    // The rates (manual rate, tracking, what the steps follow).
    CRateControl& Rates() { return rates_; }
    const CRateControl& Rates() const { return rates_; }
    int ApplyManualRate(int rate) { return rates_.ApplyManualRate(rate); }
    void Reset() { rates_.Reset(); }
    void Track(int frequencyHz, double driftHzPerS, RigSignal signal)
    {
        rates_.Track(frequencyHz, driftHzPerS, signal);
    }

    int StartThread();
    void StopThread();
    bool HasThread() const;
    const CCommandActuator& Commands() const { return commands_; }

private:
    void ThreadMain();
    RigActuator& Actuator();
    void RunQueuedSteps(RigActuator& actuator);
    void EndingSteps();
    void WaitForNextRateStep(RigActuator& actuator, TimePoint stepStart, int steps);
    void PauseUnlessStopped(std::chrono::milliseconds pause);
    bool StopRequested() const { return stopRequested_; }
    void WakeRateWaits();

    // RigWaits
    TimePoint Now() const override { return clock_->Now(); }
    void PauseFully(std::chrono::milliseconds pause) override;
    void PauseUntilUnlessStopped(TimePoint until) override;

    CRateControl rates_;
    std::atomic<RigMethod> method_{RigMethod::kPulses};
    CSerialLink serial_;
    CCatRigLink catLink_{CCatActuator::kRetrySeconds};
    CPulseActuator pulses_{serial_, *this};
    CCommandActuator commands_{serial_};
    CCatActuator cat_{catLink_, rates_, *this};

    std::atomic<int> stopRequested_{0};
    StepListener stepListener_;
    SteadyRigClock steadyClock_;
    RigClock* clock_ = &steadyClock_;

    // The thread's life: lifeMutex_ keeps a start and a stop (host and worker may
    // both stop) from crossing. The thread never waits on a radio (a CAT radio's
    // exchanges run on a session's thread, given up on a stop), so it ends soon
    // after a stop; one that outlives the bounded wait all the same (a serial
    // driver that blocks) is kept in straggler_ and joined before the next start
    // and at destruction.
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
