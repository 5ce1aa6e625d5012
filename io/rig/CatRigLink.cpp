/*
 * Implements the link under two locks. sessionMutex_ guards session_ and stopped_, so Stop from
 * any thread reaches the current session. mutex_ guards the settings and status that other threads
 * read. Connect opens a session and records the radio's range and frequency. Step sends that
 * frequency plus the confirmed steps plus hz. Any failure drops the session, so the next Connect
 * reads the frequency afresh. Begin must come before Connect, since it clears stopped_.
 */
#include "CatRigLink.h"

#include <algorithm>

namespace {

std::chrono::milliseconds Deadline(const CatRigSettings& settings, int timeouts)
{
    // A time-out of 500 ms gives 5000 ms for opening (×10). A time-out of 0 or less still gives 10
    // ms. The product is taken in int64_t.
    return std::chrono::milliseconds(int64_t(std::max(settings.timeoutMs, 1)) * timeouts);
}

// "no complete answer within 10 s"
std::string NoAnswerWithin(std::chrono::milliseconds deadline)
{
    // Rounds to the nearest tenth of a second: 5000 ms gives "5", 2550 ms gives 26 tenths and
    // "2.6", and 1234 ms gives "1.2".
    const int64_t tenths = (deadline.count() + 50) / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10 != 0) seconds += "." + std::to_string(tenths % 10);
    return "no complete answer within " + seconds + " s";
}

} // namespace

CCatRigLink::CCatRigLink(int retrySeconds) : open_(OpenHamlibRig), retrySeconds_(retrySeconds) {}

void CCatRigLink::Configure(const CatRigSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

CatRigSettings CCatRigLink::Settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

CCatRigLink::Status CCatRigLink::GetStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void CCatRigLink::Stop()
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    stopped_ = true;
    // The rig thread waits for its exchange without holding sessionMutex_, so this lock is free
    // and the stop reaches the waiting session.
    if (session_) session_->Stop();
}

void CCatRigLink::Begin()
{
    // Any leftover session is dropped before stopped_ is cleared, and the whole status, movedHz
    // included, starts again from zero.
    Drop();
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        stopped_ = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = Status();
}

bool CCatRigLink::Keep(std::unique_ptr<CCatRigSession> session)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    if (stopped_) return false;
    session_ = std::move(session);
    return true;
}

void CCatRigLink::Drop()
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    session_.reset(); // gives it up; never waits
}

bool CCatRigLink::Connect()
{
    const CatRigSettings settings = Settings();
    const std::string where = DescribeCatRig(settings);
    Report(kConnecting, "Rig control: connecting to " + where);

    // Keep fails only after a Stop; no retry is reported then, because the rig thread is ending.
    if (!Keep(std::make_unique<CCatRigSession>(open_, settings))) return false;
    const std::chrono::milliseconds deadline = Deadline(settings, kOpenTimeouts);
    CCatRigSession::Reading reading;
    std::string reason;
    // Only the rig thread sets session_, so it reads session_ here without the lock.
    const CCatRigSession::Outcome outcome = session_->Open(deadline, &reading, &reason);
    if (outcome != CCatRigSession::kDone) {
        Drop();
        if (outcome == CCatRigSession::kStopped) return false;
        // An abandoned exchange has no reason of its own, so the deadline is given instead. A
        // failed one keeps the session's reason.
        if (outcome == CCatRigSession::kAbandoned) reason = NoAnswerWithin(deadline);
        ReportRetrying((reading.opened ? "no frequency from " : "no answer from ") + where + " (" + reason + ")");
        return false;
    }
    // A frequency read outside the radio's own range is not taken as the base for later steps.
    const CCatTuningRange range(reading.ranges);
    if (!range.Contains(reading.hz)) {
        Drop();
        ReportRetrying(where + " reports " + FormatRadioFrequency(reading.hz) + ", outside " + range.Describe());
        return false;
    }
    // The rig-thread fields change only on success, so a failed Connect leaves the previous range
    // and deadline in place.
    range_ = range;
    setDeadline_ = Deadline(settings, kSetTimeouts);
    baseHz_ = reading.hz;
    stepsHz_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = kConnected;
    status_.radioHz = reading.hz;
    status_.unconfirmedHz = 0;
    status_.text = "Rig control: radio at " + FormatRadioFrequency(reading.hz) + " through " + where;
    return true;
}

bool CCatRigLink::Step(int hz)
{
    if (!session_) return false;
    // The base and the sum of the steps each lie within 300 GHz of 0, being
    // within the range: the sum cannot overflow.
    const int64_t target = baseHz_ + stepsHz_ + hz;
    const std::string where = DescribeCatRig(Settings());
    // Nothing is sent and the link is kept; only the text changes, while the state stays
    // connected.
    if (!range_.Contains(target)) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.text = "Rig control: radio at " + FormatRadioFrequency(status_.radioHz) + " through " + where +
                       "; not moved to " + FormatRadioFrequency(target) + ", outside " + range_.Describe();
        return false;
    }
    std::string reason;
    const CCatRigSession::Outcome outcome = session_->SetFrequency(target, setDeadline_, &reason);
    if (outcome == CCatRigSession::kDone) {
        // stepsHz_ grows only once the radio confirms. With a base of 14200000 Hz and two +10
        // steps, the next +10 targets 14200030.
        stepsHz_ += hz;
        std::lock_guard<std::mutex> lock(mutex_);
        status_.radioHz = target;
        status_.movedHz += hz;
        status_.unconfirmedHz = 0;
        return true;
    }
    Drop();
    if (outcome == CCatRigSession::kStopped) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The target is recorded as unconfirmed, since the radio may or may not have taken it
        // before the exchange failed.
        status_.unconfirmedHz = target;
    }
    if (outcome == CCatRigSession::kAbandoned) {
        // An exchange abandoned while Stop was coming in is not reported as a lost radio.
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (stopped_) return false; // ending: the summary tells
        reason = NoAnswerWithin(setDeadline_);
    }
    ReportRetrying("lost " + where + " (" + reason + "); " + FormatRadioFrequency(target) +
                   " was sent but not confirmed");
    return false;
}

bool CCatRigLink::Check()
{
    if (!session_) return false;
    std::string reason;
    int64_t hz = 0;
    // The frequency read is discarded; only whether the radio answers within setDeadline_ matters.
    const CCatRigSession::Outcome outcome = session_->ReadFrequency(setDeadline_, &hz, &reason);
    if (outcome == CCatRigSession::kDone) return true;
    Drop();
    if (outcome == CCatRigSession::kStopped) return false;
    if (outcome == CCatRigSession::kAbandoned) {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (stopped_) return false;
        reason = NoAnswerWithin(setDeadline_);
    }
    ReportRetrying("lost " + DescribeCatRig(Settings()) + " (" + reason + ")");
    return false;
}

void CCatRigLink::End()
{
    // a radio that answers is let go properly, its port free for what comes next
    if (session_) session_->Close(setDeadline_);
    // Drop follows Close; radioHz and movedHz stay for the user, while the state turns off with
    // empty text.
    Drop();
    Report(kOff, std::string());
}

void CCatRigLink::Report(State state, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = state;
    status_.text = text;
}

void CCatRigLink::ReportRetrying(const std::string& what)
{
    Report(kRetrying,
           "Rig control: " + what + "; receiving goes on, retrying every " + std::to_string(retrySeconds_) + " s");
}
