#pragma once

#include "Engine.h"
#include "moravel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Runs one receive for a command-line program with an engine of its own and the
// library's worker cycle (spectrum, signal search, demodulator): a recording as
// fast as the machine allows (without the library's pacing between blocks), raw
// audio from a pipe until its end, or live sound-card or UDP audio until stopped.
// Each block is copied on the worker's thread the moment it is announced and handed
// to the caller's thread through a queue.
class CReceiveSession {
public:
    struct Block {
        bool good = false;
        std::array<uint8_t, MV_BLOCK_BYTES> bytes{};
        // end of the audio block in which it was completed, in the recording or the
        // pipe's audio; for the sound card and UDP, time since the start
        double timeS = 0.0;
        int frequencyHz = 0;
        double driftHzPerS = 0.0;
        double ebN0Db = 0.0; // the detector's measure of the block
        int64_t receivedUtcMs = 0;
    };
    struct Event {
        // kNoAudio: a live input has brought nothing for 2 s; kAudioAgain: it does again
        enum Kind { kBlock, kProgress, kNoAudio, kAudioAgain, kEnd } kind = kEnd;
        Block block;
        int progressPercent = 0;
    };

    CReceiveSession();
    ~CReceiveSession();
    CReceiveSession(const CReceiveSession&) = delete;
    CReceiveSession& operator=(const CReceiveSession&) = delete;

    // The detector (MV_DETECTOR_STANDARD or MV_DETECTOR_COHERENT) the next start
    // uses; false for a value that is no detector.
    bool SelectDetector(int detector) { return engine_.Receiver().SelectDetector(detector) == 1; }
    // What every start takes: where to tune first, the signal search, and the file
    // to record a live input into (none when empty).
    struct Tuning {
        int startFrequencyHz = MV_DEFAULT_RECEIVE_HZ;
        bool afc = true;
        std::string recordPath;
    };

    // Starts decoding a recording in any format from channel `channel` (0 = the
    // first); false with a message when the file cannot be used.
    bool StartFile(const std::string& path, int channel, const Tuning& tuning, std::string* error);
    // Starts receiving from a sound card (-1 = the default input); false with the
    // library's message on failure.
    bool StartSoundCard(int device, const Tuning& tuning, std::string* error);
    bool StartNetwork(const NetworkAudioSettings& settings, const Tuning& tuning, std::string* error);
    // Raw audio from a descriptor, until its end.
    bool StartStream(int fd, const std::string& name, const RawAudioFormat& format, const Tuning& tuning,
                     std::string* error);
    // Where the carrier goes, known in advance (the orbit's Doppler shift), for the
    // next start; nullptr for none.
    void SetFrequencyPlan(std::shared_ptr<FrequencyPlan> plan) { engine_.Receiver().SetFrequencyPlan(std::move(plan)); }
    // Ends a receive; the kEnd event follows.
    void Stop();

    // Rig control through Hamlib while receiving live: the radio is moved at a
    // manual rate, or follows the signal's drift. The rig thread connects on its
    // own, and ends with the receive.
    struct RigControl {
        // Through Hamlib (radio), or on a serial port by pulses or command strings.
        bool serial = false;
        CatRigSettings radio;
        SerialRigSettings serialRig;
        std::string upCommand = "UP";
        std::string downCommand = "DN";
        int centreHz = MV_DEFAULT_RECEIVE_HZ;
        int stepHz = 10;
        bool upperSideband = true;
        bool manual = false;
        int rateHzPerS = 0;
    };
    void StartRigControl(const RigControl& rig);
    void StopRigControl();
    CCatRigLink::Status RigStatus() const { return engine_.Rig().CatStatus(); }
    // Called on the worker's thread whenever an event is queued, for a caller with an
    // event loop of its own (it then takes the events with NextWithin(0)).
    void SetEventWake(std::function<void()> wake) { wake_ = std::move(wake); }
    // Rises while the receive's loop turns; see CReceiver::LoopTurns.
    unsigned long long LoopTurns() const { return engine_.Receiver().LoopTurns(); }
    // Waits for the next event; after kEnd there are no more.
    Event Next();
    // As Next, but gives up after the timeout; false then.
    bool NextWithin(std::chrono::milliseconds timeout, Event* event);
    // After kEnd: empty when the file was read to its end, else why it was not.
    std::string EndError() const;
    int ReceiveFrequency() const;
    // After kEnd: with the standard detector, when even the loudest second of the input
    // was too quiet for it, the notice for the user ("input level about -52 dBFS: ...");
    // empty otherwise.
    std::string InputLevelNotice() const;
    CEngine::NetworkAudioStatus NetworkStatus() const { return engine_.NetworkStatus(); }

private:
    struct HostWindow {
        MvWindow base;
        CReceiveSession* owner;
    };
    static void PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam);
    void OnPost(unsigned int message, intptr_t wParam);
    void Push(const Event& event);
    bool Prepare(const Tuning& tuning, bool wallClock, std::string* error);
    bool Began(int started, std::string* error) const;

    HostWindow window_;
    int lastProgress_ = -1; // worker thread only
    bool noAudio_ = false;  // worker thread only
    // the level of the loudest second so far: written by the worker, read after kEnd
    std::atomic<double> loudestLevelDbfs_{-120.0};
    bool wallClock_ = false;
    std::chrono::steady_clock::time_point started_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    std::function<void()> wake_;
    // Last, so destroyed first: a worker that outlived Stop's wait is joined while the queue still exists.
    CEngine engine_;
};
