/*
 * Fakes serial ports for tests. Opener hands the code under test FakeSerialPort objects, and each
 * of their calls becomes an Event on the shared FakeSerialPorts, stamped by Now(). The failure
 * switches and the write limit are read under mutex_ at the moment of each call, so a test can
 * change them while the rig thread runs. A port records Open when it is built and Close when it is
 * destroyed, which keeps openNow_ equal to the number of ports alive. Tests read back snapshots:
 * Events copies the log, and Pulses, Writes, Rts and Dtr are all derived from that copy.
 */
#include "FakeSerialPort.h"

#include <algorithm>
#include <thread>

// Each port holds a reference to its owner, so FakeSerialPorts must outlive every port it has
// opened.
class FakeSerialPort : public SerialPort {
public:
    FakeSerialPort(FakeSerialPorts& owner, int port) : owner_(owner), port_(port)
    {
        Record(FakeSerialPorts::Kind::Open);
    }
    ~FakeSerialPort() override { Record(FakeSerialPorts::Kind::Close); }

    bool Configure(const SerialLineSettings& settings) override
    {
        // The event is recorded even when configuring then fails, so tests still see the attempt.
        FakeSerialPorts::Event e = Make(FakeSerialPorts::Kind::Configure);
        e.settings = settings;
        owner_.Record(e);
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        return !owner_.configureFails_;
    }

    bool SetRts(bool on) override { return Line(FakeSerialPorts::Kind::Rts, on); }
    bool SetDtr(bool on) override { return Line(FakeSerialPorts::Kind::Dtr, on); }

    int Write(const uint8_t* bytes, int count) override
    {
        int limit;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            limit = owner_.writeLimit_;
        }
        // A negative limit passes every byte; otherwise the count is cut short. For example, limit
        // 3 and count 10 records and returns 3, a short write for the caller to handle.
        const int n = limit < 0 ? count : std::min(count, limit);
        FakeSerialPorts::Event e = Make(FakeSerialPorts::Kind::Write);
        e.bytes.assign(bytes, bytes + n);
        owner_.Record(e);
        return n;
    }

private:
    FakeSerialPorts::Event Make(FakeSerialPorts::Kind kind) const
    {
        // Now() takes mutex_, so Make must run while no lock on it is held here. The fields on,
        // bytes and settings start empty and are filled by the caller.
        return FakeSerialPorts::Event{kind, port_, false, {}, {}, owner_.Now()};
    }

    void Record(FakeSerialPorts::Kind kind) { owner_.Record(Make(kind)); }

    bool Line(FakeSerialPorts::Kind kind, bool on)
    {
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            // A failing line is not recorded, so Pulses, Rts and Dtr keep the level from before
            // the call.
            if (owner_.linesFail_) return false;
        }
        FakeSerialPorts::Event e = Make(kind);
        e.on = on;
        owner_.Record(e);
        return true;
    }

    FakeSerialPorts& owner_;
    int port_;
};

std::function<std::unique_ptr<SerialPort>(int)> FakeSerialPorts::Opener()
{
    // The lambda captures this, so it must not be called after FakeSerialPorts is gone. Port 0
    // always yields null, as does any port while SetOpenFails is on.
    return [this](int port) -> std::unique_ptr<SerialPort> {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (openFails_ || port == 0) return nullptr;
        }
        return std::make_unique<FakeSerialPort>(*this, port);
    };
}

void FakeSerialPorts::SetClock(std::function<Clock::time_point()> now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::move(now);
}

FakeSerialPorts::Clock::time_point FakeSerialPorts::Now() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // now_ runs while mutex_ is held, so a clock given to SetClock must not call back into this
    // object.
    return now_ ? now_() : Clock::now();
}

void FakeSerialPorts::Record(Event event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Open and Close come only from a port's constructor and destructor, so openNow_ counts the
    // ports alive.
    if (event.kind == Kind::Open) ++openNow_;
    if (event.kind == Kind::Close) --openNow_;
    events_.push_back(std::move(event));
}

void FakeSerialPorts::SetOpenFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openFails_ = fails;
}

void FakeSerialPorts::SetConfigureFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    configureFails_ = fails;
}

void FakeSerialPorts::SetLinesFail(bool fail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    linesFail_ = fail;
}

void FakeSerialPorts::SetWriteLimit(int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writeLimit_ = bytes;
}

void FakeSerialPorts::ClearEvents()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::vector<FakeSerialPorts::Event> FakeSerialPorts::Events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<FakeSerialPorts::Pulse> FakeSerialPorts::Pulses() const
{
    std::vector<Pulse> pulses;
    bool rts = false, dtr = false;
    Clock::time_point rtsRise, dtrRise;
    // Works on a copy from Events(), so recording can go on meanwhile, and levels are merged
    // across all ports. A pulse needs an on and then an off on the same line. For example, Rts on
    // at t1, on again at t2 and off at t3 gives one pulse from t1 to t3. An off with no on before
    // it gives none.
    for (const Event& e : Events()) {
        bool& level = e.kind == Kind::Rts ? rts : dtr;
        Clock::time_point& rise = e.kind == Kind::Rts ? rtsRise : dtrRise;
        if (e.kind != Kind::Rts && e.kind != Kind::Dtr) continue;
        if (e.on && !level) rise = e.at;
        if (!e.on && level) pulses.push_back({e.kind, rise, e.at});
        level = e.on;
    }
    return pulses;
}

std::vector<std::vector<uint8_t>> FakeSerialPorts::Writes() const
{
    std::vector<std::vector<uint8_t>> writes;
    for (const Event& e : Events()) {
        if (e.kind == Kind::Write) writes.push_back(e.bytes);
    }
    return writes;
}

int FakeSerialPorts::Count(Kind kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [kind](const Event& e) { return e.kind == kind; }));
}

int FakeSerialPorts::OpenNow() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openNow_;
}

bool FakeSerialPorts::Rts() const
{
    bool level = false;
    // The last Rts event of any port decides the level.
    for (const Event& e : Events()) {
        if (e.kind == Kind::Rts) level = e.on;
    }
    return level;
}

bool FakeSerialPorts::Dtr() const
{
    bool level = false;
    for (const Event& e : Events()) {
        if (e.kind == Kind::Dtr) level = e.on;
    }
    return level;
}

bool FakeSerialPorts::WaitFor(const std::function<bool(const FakeSerialPorts&)>& done,
                              std::chrono::milliseconds timeout) const
{
    // Uses the real steady clock, not the one from SetClock. done is called without mutex_ held,
    // so it may call Events or Count. With a zero timeout, done is checked only once.
    const auto until = Clock::now() + timeout;
    while (!done(*this)) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
