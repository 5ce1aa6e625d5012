#include "CatRigSession.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

enum Job { kNoJob, kOpenJob, kSetJob, kReadJob, kCloseJob };

} // namespace

// What the caller and the session's thread share; the thread keeps it, and with it
// the radio's interrupt, alive for as long as it runs.
struct CCatRigSession::Shared {
    Shared(const CatRigOpener& opener, const CatRigSettings& radio) : open(opener), settings(radio) {}

    const CatRigOpener open;
    const CatRigSettings settings;
    CatRigInterrupt interrupt;

    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false; // the thread was started
    int job = kNoJob;     // handed over and not yet taken
    int64_t setHz = 0;
    bool finished = true; // the last job handed over has its result
    bool ok = false;
    std::string reason;
    Reading reading;
    bool stopped = false;
    bool givenUp = false; // the thread closes the radio and ends once its exchange is over
};

CCatRigSession::CCatRigSession(const CatRigOpener& opener, const CatRigSettings& settings)
    : shared_(std::make_shared<Shared>(opener, settings))
{
    try {
        std::thread(&CCatRigSession::Serve, shared_).detach();
        shared_->serving = true;
    } catch (const std::system_error&) {
        // every exchange fails with its reason
    }
}

CCatRigSession::~CCatRigSession() { GiveUp(); }

CCatRigSession::Outcome CCatRigSession::Open(std::chrono::milliseconds deadline, Reading* reading, std::string* reason)
{
    const Outcome outcome = Run(kOpenJob, 0, deadline, reason);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    *reading = outcome == kDone || outcome == kFailed ? shared_->reading : Reading();
    return outcome;
}

CCatRigSession::Outcome CCatRigSession::SetFrequency(int64_t hz, std::chrono::milliseconds deadline,
                                                     std::string* reason)
{
    return Run(kSetJob, hz, deadline, reason);
}

CCatRigSession::Outcome CCatRigSession::ReadFrequency(std::chrono::milliseconds deadline, int64_t* hz,
                                                      std::string* reason)
{
    const Outcome outcome = Run(kReadJob, 0, deadline, reason);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (outcome == kDone) *hz = shared_->reading.hz;
    return outcome;
}

CCatRigSession::Outcome CCatRigSession::Close(std::chrono::milliseconds deadline)
{
    std::string reason;
    return Run(kCloseJob, 0, deadline, &reason);
}

void CCatRigSession::Stop()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopped = true;
    }
    shared_->changed.notify_all();
}

void CCatRigSession::GiveUp()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->givenUp = true;
    }
    shared_->changed.notify_all();
    shared_->interrupt.Interrupt();
}

CCatRigSession::Outcome CCatRigSession::Run(int job, int64_t hz, std::chrono::milliseconds deadline,
                                            std::string* reason)
{
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // closing is let run for the stop grace even once stopped: a radio that answers is let go properly
    if (s.stopped && job != kCloseJob) return kStopped;
    if (!s.serving || s.givenUp) {
        *reason = s.serving ? "the connection was given up" : "cannot start a thread for the radio";
        return kFailed;
    }
    s.job = job;
    s.setHz = hz;
    s.finished = false;
    s.changed.notify_all();
    s.changed.wait_for(lock, deadline, [&s] { return s.finished || s.stopped; });
    if (!s.finished && s.stopped) s.changed.wait_for(lock, kStopGrace, [&s] { return s.finished; });
    if (s.finished) {
        *reason = s.reason;
        return s.ok ? kDone : kFailed;
    }
    lock.unlock();
    GiveUp();
    return kAbandoned;
}

void CCatRigSession::Serve(std::shared_ptr<Shared> shared)
{
    // A cut shuts the radio's connection under Hamlib: its next write must fail
    // with EPIPE, not end the process.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);

    Shared& s = *shared;
    std::unique_ptr<CatRig> rig;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&s] { return s.job != kNoJob || s.givenUp; });
        if (s.givenUp) break;
        const int job = s.job;
        const int64_t hz = s.setHz;
        s.job = kNoJob;
        lock.unlock();

        std::string reason;
        Reading reading;
        bool ok = false;
        if (job == kOpenJob) {
            rig = s.open(s.settings, s.interrupt, &reason);
            reading.opened = rig != nullptr;
            ok = rig && rig->ReadFrequency(&reading.hz, &reason);
            if (ok) reading.ranges = rig->Ranges();
        } else if (job == kCloseJob) {
            rig.reset();
            ok = true;
        } else if (job == kReadJob && rig) {
            ok = rig->ReadFrequency(&reading.hz, &reason);
        } else if (rig) {
            ok = rig->SetFrequency(hz, &reason);
        } else {
            reason = "the radio is not open";
        }

        lock.lock();
        s.finished = true;
        s.ok = ok;
        s.reason = reason;
        s.reading = reading;
        s.changed.notify_all();
    }
    lock.unlock();
    rig.reset(); // closed here, never on the caller's thread
}
