/*
 * Fakes a capture device whose configuration and counters live in one Shared block. That block is
 * held by FakeAudioDevice and by every input it creates. An input is used as Open, Queue and
 * Start; Start runs a thread that pops queued buffers, fills them with the current fill function
 * and a running serial, then calls the completion. Buffers are completed on a timer when a period
 * is set, or on demand, with CompleteBuffers or completeOnQueue raising requests_ and waiting for
 * the thread to serve them. All state is guarded by Shared's mutex, and the changed condition
 * variable both wakes the thread and reports its progress to waiters.
 */
#include "FakeAudioInput.h"

#include <cstring>
#include <thread>

namespace testsupport {

namespace {
class FakeAudioInput;
}

struct FakeAudioDevice::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::chrono::milliseconds period{0};
    Fill fill;
    std::deque<int> openFailures;
    bool completeOnQueue = false;
    bool acceptsOnlyOwn = false;
    WaveFormat own;
    int opens = 0;
    int closes = 0;
    int queued = 0;
    // This value stays until the first Open records a device.
    int lastDevice = -99;
    WaveFormat lastFormat;
    int nextSerial = 0;
    // Start sets this field and Reset of the same input clears it. CompleteBuffers acts only on
    // the input named here.
    FakeAudioInput* active = nullptr; // the input that is capturing now
};

namespace {

using Shared = FakeAudioDevice::Shared;

class FakeAudioInput final : public AudioInput {
public:
    explicit FakeAudioInput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~FakeAudioInput() override { Close(); }

    int Open(int device, const WaveFormat& format, Completion onBufferFilled) override
    {
        // Reopening first resets and closes the input. The close is counted before the new open.
        Close();
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->lastDevice = device;
        shared_->lastFormat = format;
        // Each Open consumes one code from openFailures. A code of 0 is consumed without failing
        // and the open goes ahead, while any other code is returned.
        if (!shared_->openFailures.empty()) {
            const int code = shared_->openFailures.front();
            shared_->openFailures.pop_front();
            if (code != 0) return code;
        }
        // Only the sample rate and channel count are compared. A mismatch gives format error 32
        // without counting an open.
        if (shared_->acceptsOnlyOwn &&
            (format.samplesPerSecond != shared_->own.samplesPerSecond || format.channels != shared_->own.channels)) {
            return 32;
        }
        ++shared_->opens;
        open_ = true;
        onFilled_ = std::move(onBufferFilled);
        return 0;
    }

    int Queue(AudioBuffer* buffer) override
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (!open_) return 5;
        queue_.push_back(buffer);
        ++shared_->queued;
        // With completeOnQueue set and the thread running, Queue asks for one completion and
        // blocks until the thread has served all requests or stopped. The thread takes the queue's
        // front buffer, which may be an earlier one.
        if (shared_->completeOnQueue && running_) {
            ++requests_;
            shared_->changed.notify_all();
            shared_->changed.wait(lock, [this] { return requests_ == 0 || !running_; });
        }
        return 0;
    }

    int Start() override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Error 5 is returned both before Open and when the input is already running.
        if (!open_ || running_) return 5;
        running_ = true;
        stopping_ = false;
        // The thread starts while the mutex is held, so Run waits for the lock and sees active
        // already set.
        thread_ = std::thread([this] { Run(); });
        shared_->active = this;
        return 0;
    }

    void Reset() override
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (shared_->active == this) shared_->active = nullptr;
        stopping_ = true;
        shared_->changed.notify_all();
        // The mutex must be released before join, because Run needs it to see stopping_ and leave
        // its loop. Joining while holding it would deadlock.
        lock.unlock();
        if (thread_.joinable()) thread_.join();
        lock.lock();
        running_ = false;
        requests_ = 0;
        // Buffers still queued are dropped without being completed and are taken off the shared
        // count.
        shared_->queued -= static_cast<int>(queue_.size());
        queue_.clear();
        // Any Queue or CompleteBuffers caller still waiting wakes here and sees that running_ is
        // false.
        shared_->changed.notify_all();
    }

    void Close() override
    {
        Reset();
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Closing an input that is not open counts nothing. The destructor therefore calls Close
        // harmlessly.
        if (!open_) return;
        open_ = false;
        ++shared_->closes;
    }

    int DefaultFormat(int, WaveFormat* format) override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        *format = shared_->own;
        return 0;
    }

    // With shared->mutex held: asks for n completions and waits for them.
    int Complete(std::unique_lock<std::mutex>& lock, int n)
    {
        // At most the number of queued buffers is requested. For example, with 3 queued and n = 5,
        // done is 3, and the wait ends once Run has served three requests.
        const int done = std::min<int>(n, static_cast<int>(queue_.size()));
        requests_ += done;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [this] { return requests_ == 0 || !running_; });
        return done;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        // The initial value of -1 differs from the default period of 0, so the first pass always
        // takes the new period and sets next.
        std::chrono::milliseconds period{-1};
        std::chrono::steady_clock::time_point next;
        while (!stopping_) {
            if (shared_->period != period) {
                // a new rate starts from now, with no backlog of the old one
                period = shared_->period;
                next = std::chrono::steady_clock::now() + period;
            }
            // A period of 0 means buffers complete only on request, and the thread sleeps until it
            // is notified.
            const bool timed = period.count() > 0;
            const bool due = requests_ > 0 || (timed && std::chrono::steady_clock::now() >= next);
            if (!due) {
                if (timed) {
                    shared_->changed.wait_until(lock, next);
                } else {
                    shared_->changed.wait(lock);
                }
                continue;
            }
            const bool asked = requests_ > 0;
            // A timed completion moves next on by exactly one period, so a late thread catches up
            // with back-to-back completions. A requested completion leaves the schedule alone.
            if (!asked) next += period;
            // With nothing queued, the serial is still used up, so the next filled buffer shows
            // the gap.
            if (queue_.empty()) {
                // Nothing queued: this stretch of audio is lost.
                ++shared_->nextSerial;
                if (asked) --requests_;
                shared_->changed.notify_all();
                continue;
            }
            AudioBuffer* buffer = queue_.front();
            queue_.pop_front();
            --shared_->queued;
            const int serial = shared_->nextSerial++;
            // The fill function is copied so it can run without the mutex while SetFill replaces
            // it.
            const FakeAudioDevice::Fill fill = shared_->fill;
            // The mutex is released around the fill and the callback so that the callback can call
            // into this input or the device, which take the same mutex.
            lock.unlock();
            fill(buffer->data, buffer->lengthBytes, serial);
            onFilled_();
            lock.lock();
            // The request is counted as served only after the callback returns, so CompleteBuffers
            // returns after the completion has been delivered.
            if (asked) --requests_;
            shared_->changed.notify_all();
        }
    }

    std::shared_ptr<Shared> shared_;
    // under shared_->mutex
    bool open_ = false;
    bool running_ = false;
    bool stopping_ = false;
    int requests_ = 0;
    std::deque<AudioBuffer*> queue_;
    Completion onFilled_;
    std::thread thread_;
};

} // namespace

FakeAudioDevice::FakeAudioDevice() : shared_(std::make_shared<Shared>())
{
    shared_->fill = [](uint8_t* data, int bytes, int serial) {
        // By default every byte of a buffer is its serial number truncated to 8 bits.
        std::memset(data, serial & 0xFF, static_cast<size_t>(bytes));
    };
}

FakeAudioDevice::~FakeAudioDevice() = default;

std::unique_ptr<AudioInput> FakeAudioDevice::NewInput() { return std::make_unique<FakeAudioInput>(shared_); }

void FakeAudioDevice::SetPeriod(std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->period = period;
    shared_->changed.notify_all();
}

void FakeAudioDevice::SetFill(Fill fill)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->fill = std::move(fill);
}

void FakeAudioDevice::FailOpens(std::deque<int> codes)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->openFailures = std::move(codes);
}

int FakeAudioDevice::CompleteBuffers(int n)
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // Without a started input, nothing can be completed and the result is 0.
    if (!shared_->active) return 0;
    return shared_->active->Complete(lock, n);
}

void FakeAudioDevice::SetCompleteOnQueue(bool on)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->completeOnQueue = on;
}

void FakeAudioDevice::AcceptOnly(const WaveFormat& format)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->acceptsOnlyOwn = true;
    shared_->own = format;
}

int FakeAudioDevice::Opens() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->opens;
}

int FakeAudioDevice::Closes() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->closes;
}

int FakeAudioDevice::QueuedBuffers() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->queued;
}

int FakeAudioDevice::LastDevice() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->lastDevice;
}

WaveFormat FakeAudioDevice::LastFormat() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->lastFormat;
}

} // namespace testsupport
