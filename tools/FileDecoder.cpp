/*
 * Runs the receive controller over a wave file and turns what its worker posts into a queue of
 * events for the caller's thread. The constructor points a host window's post hook at PostThunk,
 * which finds this object and calls OnPost on the worker's thread. OnPost copies a finished block,
 * a changed progress percent or the stop into an Event, and Push queues it under the mutex. Next
 * blocks the caller until an event is there, and EndError reads the controller's error once kEnd
 * has been seen.
 */
#include "FileDecoder.h"

#include "Demodulator.h"
#include "ErrorTable.h"
#include "WaveFile.h"

#include <chrono>

namespace {

// Turns the controller's sample count into seconds: 24000 samples done give a block time of 3.0 s.
constexpr double kSampleRate = 8000.0;

} // namespace

std::string DescribeWaveFileError(int code)
{
    switch (code) {
    case kWaveOutOfMemory:
        return "out of memory";
    case kWaveCannotOpen:
        return "cannot open the file";
    case kWaveNoRiffWave:
        return "not a wave file (no RIFF WAVE header)";
    case kWaveNoFormatOrData:
        return "the wave file has no format or no data chunk";
    case kWaveEmptyData:
        return "the wave file holds no samples";
    case kWaveUnsupportedFormat:
        return "not a PCM wave file of 8 or 16 bits, mono or stereo, 5000 to 44100 samples/s";
    case kWaveReadError:
        return "read error";
    default:
        // Codes other than the wave file check's own are looked up in the error table.
        return LookUpError(code).text;
    }
}

CFileDecoder::CFileDecoder()
{
    // PostThunk casts the MvWindow back to a HostWindow, which holds because base is HostWindow's
    // first member.
    window_.base.post = &PostThunk;
    window_.owner = this;
    controller_.SetWaveBlockPause(std::chrono::milliseconds(0));
}

// Stops the worker before the queue, mutex and condition variable it posts into are destroyed.
CFileDecoder::~CFileDecoder() { controller_.Stop(); }

bool CFileDecoder::Start(const std::string& path, int startFrequencyHz, bool afc, std::string* error)
{
    if (!controller_.Initialize()) {
        *error = "out of memory";
        return false;
    }
    int frames = 0;
    const int check = controller_.CheckWaveFile(path.c_str(), 0, &frames);
    if (check != 0) {
        *error = DescribeWaveFileError(check);
        return false;
    }
    controller_.Demodulator()->SetFrequency(startFrequencyHz, true);
    const int started = controller_.Start(&window_.base, ReceiveSource::WaveFile, 0, afc ? 1 : 0);
    // A nonzero return counts as a failure only when the controller also holds an error code.
    if (started != 0 && controller_.LastErrorCode() != 0) {
        *error = DescribeWaveFileError(controller_.LastErrorCode());
        return false;
    }
    return true;
}

void CFileDecoder::PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t)
{
    reinterpret_cast<HostWindow*>(window)->owner->OnPost(message, wParam);
}

// Runs on the worker's thread; a block-ready post comes from inside the
// demodulator's Process, so the block is stable while it is copied here.
void CFileDecoder::OnPost(unsigned int message, intptr_t wParam)
{
    Event event;
    if (message == MV_MSG_BLOCK_READY) {
        const CDemodulator& demodulator = *controller_.Demodulator();
        event.kind = Event::kBlock;
        event.block.good = demodulator.GetDataBlock(event.block.bytes.data()) == 1;
        event.block.timeS = controller_.SamplesDone() / kSampleRate;
        event.block.frequencyHz = demodulator.ReceiveFrequency();
        event.block.driftHzPerS = demodulator.DriftRate();
    } else if (message == MV_MSG_DISPLAY_TICK) {
        // Progress is capped at 100 and repeats are dropped: ticks of 41, 41, 42 queue 41 and 42
        // only.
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

void CFileDecoder::Push(const Event& event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // The waiter is notified after the lock is released, so it can take the mutex at once.
    changed_.notify_one();
}

CFileDecoder::Event CFileDecoder::Next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !events_.empty(); });
    Event event = events_.front();
    events_.pop_front();
    return event;
}

std::string CFileDecoder::EndError() const
{
    const int code = controller_.LastErrorCode();
    return code == 0 ? std::string() : DescribeWaveFileError(code);
}

int CFileDecoder::ReceiveFrequency() const { return controller_.Demodulator()->ReceiveFrequency(); }
