#pragma once

#include "BlockSource.h"
#include "FrequencyPlan.h"
#include "ReceiveTiming.h"
#include "SoftwareRig.h"
#include "StopSignal.h"
#include "moravel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CCoherentDemodulator;
class CDemodulator;
class CErrorReport;
class CRecorder;
class CInputLevelMeter;
class CReceiveCycle;
class CRigController;
class CSpectrumAnalyzer;
class Detector;

// The receive: a worker thread that takes the audio of one block source block by
// block and moves each block through the spectrum, the signal search and the
// detector, posting the display tick, the receive state and each finished block to
// the host's window. Whatever the input, the cycle is the same: 2048 samples at
// 8000 samples/s. Live inputs may be recorded while they are received.
//
// The public operations are the host's; values both threads touch are atomics or
// sit under a lock. Its file is about 500 lines because the worker's cycle (open,
// read, measure, detect, follow the plan, the SDR's tuner and the rig, end) reads
// best in one place; the parts it drives are classes of their own.
class CReceiver {
public:
    static constexpr int kSamplesPerBlock = 2048;

    CReceiver(const ReceiveTiming& timing, CErrorReport& errors, CRecorder& recorder, CRigController& rig);
    ~CReceiver();
    CReceiver(const CReceiver&) = delete;
    CReceiver& operator=(const CReceiver&) = delete;

    // The detectors, the spectrum and the sample buffer; false when they cannot be
    // allocated (every start then fails with 10).
    bool Initialize();

    // Receives from source until it ends or Stop. record: a live source is recorded
    // too (CRecorder's plan). Returns 0 once receiving has begun, a running state
    // when the worker is already further, else the failure's code (the error report
    // tells why). A start while a worker runs keeps the worker and its input and
    // returns its last state; the window and the AFC setting are replaced.
    int Start(MvWindow* window, std::unique_ptr<CBlockSource> source, bool record, bool afc);
    // Ends the receive after the worker's present cycle; false when the worker was
    // still busy after the bounded wait (it then ends on its own, unheard).
    bool Stop();

    void SetAfc(bool afc) { afcEnabled_ = afc; }
    // The plan the receive follows (none: nullptr), from the next block on.
    void SetFrequencyPlan(std::shared_ptr<FrequencyPlan> plan) { std::atomic_store(&plan_, std::move(plan)); }
    // Moves the receive frequency at once (clamped to the receivable 200 to 3400 Hz);
    // while no block is being read the rig's correction starts again from there.
    void Tune(int hz);
    int ReceiveFrequency() const;
    double DriftRate() const;
    double FrequencyError() const;
    // The last block announced (514 bytes); 1 when its CRC was good.
    int CopyBlock(uint8_t* block) const;
    // The detector's Eb/N0 (dB) of that block.
    double BlockEbN0Db() const;
    void CopyVectorData(int* values) const; // 16 ints

    // MV_DETECTOR_STANDARD or MV_DETECTOR_COHERENT for the next receive; a running
    // one keeps its own. 0 for a value that is no detector.
    int SelectDetector(int detector);
    int DetectorInUse() const;

    // The display spectrum, each update handed out once; 0s while stopped.
    int CopyDisplaySpectrum(int* values, int firstBin, int lastBin);
    void SetSpectrumParams(int averages, double fullScale, int referenceDb);

    // The input's level over the last second, from any thread.
    const CInputLevelMeter* InputLevel() const;
    // Samples of every block taken in since the worker's loop began.
    long long ReceivedFrames() const { return receivedFrames_; }
    // Rises with every turn of the worker's loop, also while a live input is quiet:
    // a watchdog sees from it that the receive is alive.
    unsigned long long LoopTurns() const { return loopTurns_; }
    // The input of the running or the last receive (closed once it ended).
    const CBlockSource* Source() const { return source_.get(); }
    CBlockSource* Source() { return source_.get(); }
    // The rate at which an SDR's tuning follows the signal (Hz/s of the tone), while
    // the correction goes to it.
    int SoftwareCorrectionRate() const { return softwareRig_.ToneRate(); }

private:
    enum class BlockRead { kGot, kStop, kEnded };

    void WorkerMain(bool record);
    void UseSelectedDetector();
    bool OpenSource(bool record);
    BlockRead ReadNextBlock(bool record, double* block);
    bool RecordBlock(const double* block);
    void ProcessBlock(const double* block);
    void FollowPlan();
    void FailWorker(int code, const std::string& detail);
    void ReleaseResources();
    void SetReceiveState(int code);
    void PostReceiveState(int code);
    void Post(unsigned int message, intptr_t wParam, intptr_t lParam);
    void OpenPosts();
    void ClosePosts(std::chrono::steady_clock::time_point deadline);
    void MarkWorkerEnded();
    void JoinFinishedWorker();

    const ReceiveTiming timing_;
    CErrorReport& errors_;
    CRecorder& recorder_;
    CRigController& rig_;
    // An input tuned in software, and its rig control when the correction goes to
    // it; the worker's, for one receive.
    Tuner* tuner_ = nullptr;
    CSoftwareRig softwareRig_;

    std::atomic<int> afcEnabled_{1};
    std::shared_ptr<FrequencyPlan> plan_;
    CPlanFollower planFollower_; // worker only
    std::unique_ptr<CDemodulator> standardDetector_;
    std::unique_ptr<CCoherentDemodulator> coherentDetector_;
    // The detector receives use. Both live as long as the receiver, so the rig
    // thread's steps may reach either; it changes only while no worker runs.
    std::atomic<Detector*> detector_{nullptr};
    std::atomic<int> selectedDetector_{MV_DETECTOR_STANDARD};

    std::unique_ptr<CSpectrumAnalyzer> spectrum_;
    // The worker's per-block cycle over spectrum_ and the detector; it holds the
    // spectrum's lock, since the host reads the display spectrum meanwhile.
    std::unique_ptr<CReceiveCycle> cycle_;
    std::vector<double> sampleBuffer_;

    // Replaced only by a start while no worker runs; closed, not destroyed, when a
    // worker ends, so that its figures stay readable.
    std::unique_ptr<CBlockSource> source_;
    std::atomic<long long> receivedFrames_{0};
    std::atomic<unsigned long long> loopTurns_{0};
    std::atomic<long long> samplesDone_{0};
    std::atomic<int> progress_{0};
    std::atomic<int> notificationsEnabled_{0};
    CStopSignal stop_;

    std::atomic<MvWindow*> hostWindow_{nullptr};
    std::mutex postMutex_;
    std::condition_variable postsDone_;
    bool postsOpen_ = false; // under postMutex_
    int postsInFlight_ = 0;  // under postMutex_

    // The worker's life. workerActive_ is the "a worker exists" the host sees; the
    // thread object is joined before a new one starts and at destruction, so a
    // worker that outlives Stop's bounded wait never finds its thread object or the
    // receiver's objects gone. The last state and the worker's end are announced
    // under stateMutex_ so that Start and Stop wait for them instead of polling.
    std::thread workerThread_;
    std::atomic<bool> workerActive_{false};
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    int lastReceiveState_ = MV_STATE_STOPPED; // under stateMutex_
    bool workerRunning_ = false;              // under stateMutex_
};
