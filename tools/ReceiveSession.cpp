/*
 * Runs one receive on an engine it owns and turns the library's window posts into a queue of
 * events for the caller's thread. A Start method first runs Prepare, then starts the engine with
 * window_ as the post target, and Began turns the start's result into true or an error message.
 * PostThunk and OnPost run on the worker's thread and queue block, progress, no-audio, audio-again
 * and end events through Push. Next and NextWithin take them on the caller's side under the same
 * mutex. The level, error and frequency queries are meant for after kEnd.
 */
#include "ReceiveSession.h"

#include "InputLevelMeter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// A message for one line of a terminal.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

namespace {

// No pacing and no pauses: a recording is decoded as fast as the machine allows.
CEngine::Parts ImmediateParts()
{
    CEngine::Parts parts;
    // Immediate timing means a file is read with no pauses between blocks; live sources are still
    // paced by their own input.
    parts.timing = ReceiveTiming::Immediate();
    return parts;
}

} // namespace

CReceiveSession::CReceiveSession() : engine_(ImmediateParts())
{
    // PostThunk gets back to this object by casting the MvWindow pointer to HostWindow, which
    // works only while base stays the first member.
    window_.base.post = &PostThunk;
    window_.owner = this;
}

CReceiveSession::~CReceiveSession() { engine_.Stop(); }

// Everything a start needs before the controller's; false with a message.
bool CReceiveSession::Prepare(const Tuning& tuning, bool wallClock, std::string* error)
{
    if (!engine_.Initialize()) {
        *error = "out of memory";
        return false;
    }
    // A path is only set when recording was asked for; a SetPath result of zero or below stops the
    // start before any thread runs.
    if (!tuning.recordPath.empty() && engine_.Recording().SetPath(tuning.recordPath, false) <= 0) {
        *error = "no room for a recording at " + tuning.recordPath;
        return false;
    }
    engine_.Receiver().Tune(tuning.startFrequencyHz);
    wallClock_ = wallClock;
    // Prepare runs before every start, so the clock, the loudest level and the tuning are reset
    // for each receive.
    started_ = std::chrono::steady_clock::now();
    loudestLevelDbfs_ = CInputLevelMeter::kSilenceDbfs;
    return true;
}

bool CReceiveSession::StartFile(const std::string& path, int channel, const Tuning& tuning, std::string* error)
{
    // A file is timed by its audio frames, not by the wall clock, because it is decoded faster
    // than real time.
    if (!Prepare(tuning, false, error)) return false;
    return Began(engine_.StartAudioFile(&window_.base, path, channel, 0, tuning.afc), error);
}

bool CReceiveSession::StartSoundCard(int device, const Tuning& tuning, std::string* error)
{
    if (!Prepare(tuning, true, error)) return false;
    return Began(engine_.StartSoundCard(&window_.base, device, !tuning.recordPath.empty(), tuning.afc), error);
}

bool CReceiveSession::StartNetwork(const NetworkAudioSettings& settings, const Tuning& tuning, std::string* error)
{
    if (!Prepare(tuning, true, error)) return false;
    return Began(engine_.StartNetworkAudio(&window_.base, settings, !tuning.recordPath.empty(), tuning.afc), error);
}

bool CReceiveSession::StartStream(int fd, const std::string& name, const RawAudioFormat& format, const Tuning& tuning,
                                  std::string* error)
{
    // A pipe is also timed by its frames: its audio keeps its own time even when it arrives in
    // bursts.
    if (!Prepare(tuning, false, error)) return false;
    return Began(engine_.StartStreamAudio(&window_.base, fd, name, format, !tuning.recordPath.empty(), tuning.afc),
                 error);
}

// Start gives 0 once receiving has begun (and when a file ends during the start), a
// running state when the worker is already further, else a state or code of failure.
bool CReceiveSession::Began(int started, std::string* error) const
{
    // A start that reports a running state still fails when the engine has logged an error code,
    // so the code is read first.
    const int code = engine_.Errors().LastCode();
    // The running states form one range from looking-for-signal to capture-restarted; any value
    // outside it, other than 0, is a failure.
    const bool running = started >= MV_STATE_LOOKING_FOR_SIGNAL && started <= MV_STATE_CAPTURE_RESTARTED;
    if (started == 0 || (running && code == 0)) return true;
    if (code != 0) {
        *error = OneLine(engine_.Errors().Detail());
    } else {
        *error = started == 10 ? "out of memory" : "cannot start the receive thread";
    }
    return false;
}

// Event{} has the kind kEnd by default, so the pushed event ends the caller's loop just as the
// worker's stop post would.
void CReceiveSession::Stop()
{
    // A worker that outlives the stop's wait posts nothing more: end the events here.
    if (!engine_.Stop()) Push(Event{});
}

void CReceiveSession::StartRigControl(const RigControl& rig)
{
    RateSettings rates;
    // Without a manual rate the rig follows the drift that the receiver measures.
    rates.mode = rig.manual ? RateMode::kManual : RateMode::kAutomatic;
    rates.centreHz = rig.centreHz;
    rates.upperSideband = rig.upperSideband;
    rates.stepHz = rig.stepHz;
    if (rig.serial) {
        // The up and down strings are set only for a serial rig; a Hamlib rig takes its settings
        // from rig.radio.
        engine_.Rig().SetCommandStrings(rig.upCommand.c_str(), rig.downCommand.c_str());
        engine_.Rig().ControlSerialRig(rig.serialRig, rates);
    } else {
        engine_.Rig().ControlCatRig(rig.radio, rates);
    }
    // The manual rate is applied after control has started, so the rig thread begins with it.
    if (rig.manual) engine_.Rig().ApplyManualRate(rig.rateHzPerS);
}

void CReceiveSession::StopRigControl() { engine_.Rig().StopControl(); }

void CReceiveSession::PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t)
{
    reinterpret_cast<HostWindow*>(window)->owner->OnPost(message, wParam);
}

// Runs on the worker's thread; a block-ready post comes from inside the
// demodulator's Process, so the block is stable while it is copied here.
void CReceiveSession::OnPost(unsigned int message, intptr_t wParam)
{
    // Only the messages below produce an event; any other message returns early and nothing is
    // queued.
    Event event;
    if (message == MV_MSG_BLOCK_READY) {
        event.kind = Event::kBlock;
        event.block.good = engine_.Receiver().CopyBlock(event.block.bytes.data()) == 1;
        // For a file or a pipe, time is received frames over the sample rate: twice MV_SAMPLE_RATE
        // frames gives 2.0 s, whatever the decoding speed.
        event.block.timeS = wallClock_
                                ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()
                                : static_cast<double>(engine_.Receiver().ReceivedFrames()) / MV_SAMPLE_RATE;
        event.block.frequencyHz = engine_.Receiver().ReceiveFrequency();
        event.block.driftHzPerS = engine_.Receiver().DriftRate();
        event.block.ebN0Db = engine_.Receiver().BlockEbN0Db();
        event.block.receivedUtcMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    } else if (message == MV_MSG_DISPLAY_TICK) {
        // the spectrum and the level have just taken in a block
        if (const CInputLevelMeter* meter = engine_.Receiver().InputLevel())
            loudestLevelDbfs_ = std::max<double>(loudestLevelDbfs_, meter->LevelDbfs());
        // Progress is capped at 100 and queued only when it changes, so a long file gives at most
        // about a hundred progress events.
        const int percent = wParam > 100 ? 100 : static_cast<int>(wParam);
        if (percent == lastProgress_) return;
        lastProgress_ = percent;
        event.kind = Event::kProgress;
        event.progressPercent = percent;
    } else if (message == MV_MSG_RECEIVE_STATE && wParam == MV_STATE_STOPPED) {
        event.kind = Event::kEnd;
    } else if (message == MV_MSG_RECEIVE_STATE && (wParam == MV_STATE_NO_AUDIO) != noAudio_) {
        noAudio_ = !noAudio_;
        event.kind = noAudio_ ? Event::kNoAudio : Event::kAudioAgain;
    } else {
        return;
    }
    Push(event);
}

void CReceiveSession::Push(const Event& event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // The notify follows the unlock, so a woken Next can take the lock at once.
    changed_.notify_one();
    // wake_ runs on the worker's thread, so it must only signal the caller's loop and not take
    // events itself.
    if (wake_) wake_();
}

CReceiveSession::Event CReceiveSession::Next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits with no limit; a caller that may never see kEnd should use NextWithin.
    changed_.wait(lock, [this] { return !events_.empty(); });
    Event event = events_.front();
    events_.pop_front();
    return event;
}

bool CReceiveSession::NextWithin(std::chrono::milliseconds timeout, Event* event)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With a zero timeout this only checks the queue, which is how a caller with its own event
    // loop empties it after wake_.
    if (!changed_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return false;
    *event = events_.front();
    events_.pop_front();
    return true;
}

std::string CReceiveSession::EndError() const
{
    // A receive that ended with no logged error code, such as a file read to its end, gives an
    // empty string.
    return engine_.Errors().LastCode() == 0 ? std::string() : OneLine(engine_.Errors().Detail());
}

int CReceiveSession::ReceiveFrequency() const { return engine_.Receiver().ReceiveFrequency(); }

std::string CReceiveSession::InputLevelNotice() const
{
    if (engine_.Receiver().DetectorInUse() != MV_DETECTOR_STANDARD)
        return std::string(); // the coherent one does not care
    const double level = loudestLevelDbfs_;
    // The loudest level is compared, so one loud enough second anywhere in the input is enough to
    // suppress the notice.
    if (level >= CInputLevelMeter::kStandardDetectorFloorDbfs) return std::string();
    char text[128];
    std::snprintf(text, sizeof text, "input level about %.0f dBFS: raise the audio gain or use the coherent detector",
                  level);
    return text;
}
