#include "ReceiveSession.h"

#include <algorithm>
#include <chrono>

namespace {

// A message for one line of a terminal.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

CReceiveSession::CReceiveSession()
{
    window_.base.post = &PostThunk;
    window_.owner = this;
    controller_.SetWaveBlockPause(std::chrono::milliseconds(0));
}

CReceiveSession::~CReceiveSession() { controller_.Stop(); }

bool CReceiveSession::Start(const std::string& path, int startFrequencyHz, bool afc, std::string* error)
{
    if (!controller_.Initialize()) {
        *error = "out of memory";
        return false;
    }
    int frames = 0;
    if (controller_.CheckWaveFile(path.c_str(), 0, &frames) != 0) {
        *error = OneLine(controller_.ErrorDetail());
        return false;
    }
    controller_.Tune(startFrequencyHz);
    return Began(controller_.Start(&window_.base, ReceiveSource::WaveFile, 0, afc ? 1 : 0), error);
}

bool CReceiveSession::StartSoundCard(int device, const std::string& recordPath, int startFrequencyHz, bool afc,
                                     std::string* error)
{
    if (!controller_.Initialize()) {
        *error = "out of memory";
        return false;
    }
    bool record = !recordPath.empty();
    if (record && controller_.SetOutputWavePath(recordPath.c_str(), 0) <= 0) {
        *error = "no room for a recording at " + recordPath;
        return false;
    }
    controller_.Tune(startFrequencyHz);
    controller_.SetSoundDevice(device);
    live_ = true;
    started_ = std::chrono::steady_clock::now();
    return Began(controller_.Start(&window_.base, ReceiveSource::SoundCard, record ? 1 : 0, afc ? 1 : 0), error);
}

// Start gives 0 once receiving has begun (and when a file ends during the start), a
// running state when the worker is already further, else a state or code of failure.
bool CReceiveSession::Began(int started, std::string* error) const
{
    const int code = controller_.LastErrorCode();
    const bool running = started >= MV_STATE_LOOKING_FOR_SIGNAL && started <= MV_STATE_CAPTURE_RESTARTED;
    if (started == 0 || (running && code == 0)) return true;
    if (code != 0) {
        *error = OneLine(controller_.ErrorDetail());
    } else {
        *error = started == 10 ? "out of memory" : "cannot start the receive thread";
    }
    return false;
}

void CReceiveSession::Stop()
{
    // A worker that outlives the stop's wait posts nothing more: end the events here.
    if (!controller_.Stop()) Push(Event{});
}

void CReceiveSession::StartRigControl(const RigControl& rig)
{
    const int mode = 0x80 | (rig.manual ? 0 : 1); // as the program passes it: a rig is chosen
    controller_.SetCatRigOptions(rig.radio, mode, rig.centreHz, rig.upperSideband ? 1 : 0, rig.stepHz);
    if (rig.manual) controller_.ApplyManualRate(rig.rateHzPerS);
}

void CReceiveSession::StopRigControl() { controller_.SetRigOptions(0, 0, 0, 0, 0, 100); }

void CReceiveSession::PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t)
{
    reinterpret_cast<HostWindow*>(window)->owner->OnPost(message, wParam);
}

// Runs on the worker's thread; a block-ready post comes from inside the
// demodulator's Process, so the block is stable while it is copied here.
void CReceiveSession::OnPost(unsigned int message, intptr_t wParam)
{
    Event event;
    if (message == MV_MSG_BLOCK_READY) {
        event.kind = Event::kBlock;
        event.block.good = controller_.CopyBlock(event.block.bytes.data()) == 1;
        event.block.timeS = live_ ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()
                                  : controller_.SamplesDone() / static_cast<double>(MV_SAMPLE_RATE);
        event.block.frequencyHz = controller_.ReceiveFrequency();
        event.block.driftHzPerS = controller_.DriftRate();
    } else if (message == MV_MSG_DISPLAY_TICK) {
        const int percent = wParam > 100 ? 100 : static_cast<int>(wParam);
        if (percent == lastProgress_) return;
        lastProgress_ = percent;
        event.kind = Event::kProgress;
        event.progressPercent = percent;
    } else if (message == MV_MSG_RECEIVE_STATE && wParam == MV_STATE_STOPPED) {
        event.kind = Event::kEnd;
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
    changed_.notify_one();
}

CReceiveSession::Event CReceiveSession::Next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !events_.empty(); });
    Event event = events_.front();
    events_.pop_front();
    return event;
}

bool CReceiveSession::NextWithin(std::chrono::milliseconds timeout, Event* event)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return false;
    *event = events_.front();
    events_.pop_front();
    return true;
}

std::string CReceiveSession::EndError() const
{
    return controller_.LastErrorCode() == 0 ? std::string() : OneLine(controller_.ErrorDetail());
}

int CReceiveSession::ReceiveFrequency() const { return controller_.ReceiveFrequency(); }
