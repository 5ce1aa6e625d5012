/*
 * Runs each Test on a thread of its own. Start launches Run, which creates its session under
 * mutex_ so that the destructor can stop it. Run then opens the radio, reads once, closes, and
 * publishes state, frequency and text under mutex_. The destructor sets closing_, stops any
 * session and joins the thread. Start joins a finished thread before it starts the next one.
 */
#include "CatRigProbe.h"

#include "CatTuningRange.h"

#include <system_error>

CCatRigProbe::CCatRigProbe() : open_(OpenHamlibRig) {}

CCatRigProbe::~CCatRigProbe()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        if (session_) session_->Stop();
    }
    // the reading gives up on its radio within the session's stop grace
    if (thread_.joinable()) thread_.join();
}

void CCatRigProbe::SetOpener(CatRigOpener opener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = std::move(opener);
}

bool CCatRigProbe::Start(const CatRigSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // When thread creation fails, Start still returns true, and the result reads as kFailed with
    // its text.
    if (state_ == kRunning) return false;
    if (thread_.joinable()) thread_.join(); // it has given its result and is ending
    state_ = kRunning;
    try {
        thread_ = std::thread(&CCatRigProbe::Run, this, settings);
    } catch (const std::system_error&) {
        state_ = kFailed;
        text_ = "cannot start the test";
    }
    return true;
}

CCatRigProbe::State CCatRigProbe::Result(int64_t* hz, std::string* text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The frequency is given only on a pass, and the text stays empty while a reading runs.
    if (hz) *hz = state_ == kPassed ? hz_ : 0;
    if (text) *text = state_ == kRunning ? std::string() : text_;
    return state_;
}

void CCatRigProbe::Run(const CatRigSettings& settings)
{
    CCatRigSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = std::make_unique<CCatRigSession>(open_, settings);
        // This covers a destructor that ran before the session existed, which it therefore could
        // not stop.
        if (closing_) session_->Stop();
        session = session_.get();
    }
    // A time-out of 500 ms gives a deadline of 5 s for opening and the first reading together.
    const auto deadline = std::chrono::milliseconds(int64_t(settings.timeoutMs) * kDeadlineTimeouts);
    CCatRigSession::Reading reading;
    std::string reason;
    const CCatRigSession::Outcome outcome = session->Open(deadline, &reading, &reason);
    // the radio is free again before the result is given
    if (outcome == CCatRigSession::kDone || outcome == CCatRigSession::kFailed) session->Close(deadline);
    const CCatTuningRange range(reading.ranges);
    const std::string where = DescribeCatRig(settings);
    std::string text;
    if (outcome == CCatRigSession::kDone && range.Contains(reading.hz)) {
        text = FormatRadioFrequency(reading.hz);
    } else if (outcome == CCatRigSession::kDone) {
        text = where + " reports " + FormatRadioFrequency(reading.hz) + ", outside " + range.Describe();
    } else {
        if (outcome == CCatRigSession::kAbandoned || outcome == CCatRigSession::kStopped) {
            // Whole seconds, truncated: a deadline of 2500 ms reads "2 s".
            reason = "no complete answer within " + std::to_string(deadline.count() / 1000) + " s";
        }
        text = (reading.opened ? "No frequency from " : "No answer from ") + where + " (" + reason + ")";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    session_.reset();
    // A pass needs both a completed reading and a frequency within the radio's range.
    state_ = outcome == CCatRigSession::kDone && range.Contains(reading.hz) ? kPassed : kFailed;
    hz_ = reading.hz;
    text_ = text;
}
