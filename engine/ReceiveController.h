#pragma once

#include "AudioInput.h"
#include "BlockSource.h"
#include "CatRigProbe.h"
#include "NetworkAudioSource.h"
#include "RawAudio.h"
#include "RigController.h"
#include "SoundFile.h"
#include "WaveFile.h"
#include "WaveFormat.h"
#include "moravel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCoherentDemodulator;
class CDemodulator;
class Detector;
class CReceiverCapture;
class CSpectrumAnalyzer;
class CReceiveCycle;

// Block: any other input, given as a CBlockSource (a recording in any format, UDP
// audio, a pipe).
enum class ReceiveSource { SoundCard = 0, WaveFile = 1, Block = 2 };

// The one object behind the library's exports: keeps the receive settings, owns the
// two detectors, spectrum analyser, rig controller, sound capture, wave file and the
// other inputs, and runs the worker thread that moves each block of audio through
// them. Whatever the input, the worker's cycle is the same: 2048 samples at 8000
// samples/s.
//
// All public operations are called on the host's thread; the worker runs
// WorkerMain. Values both threads touch are atomics or sit under a lock.
class CReceiveController {
public:
    static constexpr int kVersion = MORAVEL_VERSION;
    static constexpr int kSamplesPerBlock = 2048;
    static constexpr int kSampleBufferDoubles = 16384;
    static constexpr int kDefaultRecordingByteLimit = 480000;
    static constexpr int64_t kMaxRecordingBytes = 57600000; // one hour of 8000 samples/s, 16-bit mono

    using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;

    CReceiveController();
    virtual ~CReceiveController();
    CReceiveController(const CReceiveController&) = delete;
    CReceiveController& operator=(const CReceiveController&) = delete;

    int Initialize();
    int Start(MvWindow* window, ReceiveSource source, int record, int afc);
    // Ends the receive after the worker's present cycle; false when the worker was
    // still busy after the bounded wait (it then ends on its own, unheard).
    bool Stop();
    // A probe: answers only through its result and the error texts, never with a
    // notification, so a receive that runs meanwhile is not disturbed.
    int CheckWaveFile(const char* path, int startOffset, int* frames);
    int SetOutputWavePath(const char* path, int append);

    // ---- inputs beyond the sound card and the 8000 Hz wave file

    // A probe of a recording in any format: its figures (frames at its own rate), or a
    // code with the ErrorDetail naming the file and the reason.
    int ProbeAudioFile(const char* path, AudioFileInfo* info);
    // Receives a recording in any format from channel `channel` (0 = the first),
    // paced as a wave file. An 8000 Hz mono wave file the wave reader takes (and
    // channel 0) is read by the wave reader, exactly as a wave-file start.
    int StartAudioFile(MvWindow* window, const char* path, int channel, int startOffset, int afc);
    // Receives UDP audio; record as for the sound card.
    int StartNetworkAudio(MvWindow* window, const NetworkAudioSettings& settings, int record, int afc);
    // Receives raw audio from a descriptor (standard input) until its end; the
    // descriptor stays the caller's. record as for the sound card.
    int StartStreamAudio(MvWindow* window, int fd, const char* name, const RawAudioFormat& format, int record, int afc);

    // The last network receive's figures; known is false when there has been none.
    struct NetworkAudioStatus {
        bool known = false;
        int port = 0;
        long long datagrams = 0;
        long long droppedFrames = 0;
        long long waitingFrames = 0;
    };
    NetworkAudioStatus NetworkStatus() const;
    // How long a live input may bring nothing before the host is told (2 s).
    void SetNoAudioTime(std::chrono::milliseconds time) { noAudioTime_ = time; }
    // Samples of every block the worker has taken in since its loop began.
    long long ReceivedFrames() const { return receivedFrames_; }
    void SetError(int code);
    int GetDisplaySpectrum(int* values, int firstBin, int lastBin);
    void SetSpectrumParams(int averages, double fullScale, int referenceDb);

    void SetAfcEnabled(int afc) { afcEnabled_ = afc; }
    void SetRecordingPaused(int paused) { recordingPaused_ = paused; }
    void SetSoundDevice(int device) { soundDevice_ = device; }
    void CopyErrorText(char* text) const;
    // The last failed start's or probe's explanation for the user (see fnGetErrorDetail).
    std::string ErrorDetail() const;

    // Input devices: Refresh asks the sound layer and returns the count; Name reads
    // the list Refresh made (empty for an index outside it).
    int RefreshInputDevices();
    std::string InputDeviceName(int index) const;
    int InputDeviceCount() const;
    int Version() const { return kVersion; }
    int LastErrorCode() const { return lastErrorCode_; }
    // Samples read from the input wave file, or recorded, since the worker began its loop.
    int SamplesDone() const { return samplesDone_; }

    // The receiver's frequency. Tune moves it at once (clamped to the receivable
    // 200 to 3400 Hz); while no block is being read the rig's correction starts
    // again from there.
    void Tune(int hz);
    int ReceiveFrequency() const;
    double DriftRate() const;
    double FrequencyError() const;
    // The last block announced (514 bytes); 1 when its CRC was good.
    int CopyBlock(uint8_t* block) const;
    void CopyVectorData(int* values) const; // 16 ints

    // The detector (MV_DETECTOR_STANDARD or MV_DETECTOR_COHERENT) that the next
    // receive uses; a running one keeps its own. 0 for a value that is no detector.
    int SelectDetector(int detector);
    // The detector of the running or the last receive.
    int DetectorInUse() const;

    // Rig control; see CRigController.
    int SetRigOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz);
    int CheckRigPort(int port) { return rig_.CheckPort(port); }
    int ApplyManualRate(int rate) { return rig_.ApplyManualRate(rate); }
    int CorrectionRate() const { return rig_.CorrectionRateAsSet(); }
    int SetRigCommandStrings(const char* up, const char* down) { return rig_.SetCommandStrings(up, down); }
    bool RigThreadRunning() const { return rig_.HasThread(); }
    // The serial ports the rig controller opens (tests give fakes).
    void SetSerialPortOpener(CRigController::SerialPortOpener opener) { rig_.SetSerialPortOpener(std::move(opener)); }
    // Rig control through a CAT radio (Hamlib), and the rig dialog's test reading.
    int SetCatRigOptions(const CatRigSettings& rig, int mode, int centreHz, int upperSideband, int stepHz)
    {
        return rig_.SetCatOptions(rig, mode, centreHz, upperSideband, stepHz);
    }
    CCatRigLink::Status CatRigStatus() const { return rig_.CatStatus(); }
    bool StartCatRigTest(const CatRigSettings& rig) { return rigProbe_.Start(rig); }
    CCatRigProbe::State CatRigTestResult(int64_t* hz, std::string* text) const { return rigProbe_.Result(hz, text); }
    // The CAT radios the rig controller and the test open, and the rig thread's
    // time (tests give their own; the clock must outlive the controller).
    void SetCatRigOpener(const CatRigOpener& opener)
    {
        rig_.SetCatRigOpener(opener);
        rigProbe_.SetOpener(opener);
    }
    void SetRigClock(RigClock* clock) { rig_.SetClock(clock); }

    // The sound layer the next receive captures from (tests give a fake); a device
    // that refuses 8000 samples/s mono is resampled from its own format.
    void SetAudioInputFactory(AudioInputFactory factory);
    // Pause after each wave-file block; the library paces files at 100 ms a block.
    void SetWaveBlockPause(std::chrono::milliseconds pause) { waveBlockPause_ = pause; }
    // How long Stop waits for the worker to end (2500 ms).
    void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }

private:
    // What one receive works with, copied when it starts so that a later change of
    // a setting by the host cannot reach a running worker halfway.
    struct ReceiveJob {
        ReceiveSource source = ReceiveSource::SoundCard;
        bool record = false;
        int soundDevice = -1;
        std::string waveInputPath;
        int waveStartOffset = 0;
        std::string recordingPath;
        bool appendToRecording = false;
        int recordingByteLimit = 0;
        std::chrono::milliseconds waveBlockPause{100};
    };

    enum class BlockRead { kGot, kStop, kEnded };

    int StartBlockSource(MvWindow* window, std::unique_ptr<CBlockSource> source, int record, int afc);
    void WorkerMain(const ReceiveJob& job);
    void UseSelectedDetector();
    bool OpenSource(const ReceiveJob& job);
    BlockRead ReadNextBlock(const ReceiveJob& job, double* block);
    BlockRead ReadWaveFile(const ReceiveJob& job, double* block);
    BlockRead ReadSoundCard(const ReceiveJob& job, double* block);
    BlockRead ReadBlockSource(const ReceiveJob& job, double* block);
    bool RecordBlock(const ReceiveJob& job, const double* block);
    void FailWorker(int code, const std::string& detail);
    void AbortWorker();
    void ReleaseResources();
    void PostReceiveState(int code);
    void RecordError(int code, const std::string& detail);
    void Post(unsigned int message, intptr_t wParam, intptr_t lParam);
    // Posts reach the host only between a Start and the return of its Stop.
    void OpenPosts();
    void ClosePosts(std::chrono::steady_clock::time_point deadline);
    void MarkWorkerEnded();
    void JoinFinishedWorker();

    std::atomic<int> recordingPaused_{0};
    std::atomic<int> afcEnabled_{1};
    std::atomic<int> soundDevice_{-1};
    std::unique_ptr<CDemodulator> standardDetector_;
    std::unique_ptr<CCoherentDemodulator> coherentDetector_;
    // The detector receives use. Both live as long as the controller, so the rig
    // thread's steps may reach either; it changes only while no worker runs.
    std::atomic<Detector*> detector_{nullptr};
    std::atomic<int> selectedDetector_{MV_DETECTOR_STANDARD};
    CRigController rig_;
    CCatRigProbe rigProbe_;
    int appendToRecording_ = 0;
    int waveStartOffset_ = 0;
    std::atomic<int> samplesDone_{0};
    std::atomic<int> progress_{0};
    int recordingByteLimit_ = kDefaultRecordingByteLimit;
    std::atomic<int> stopRequested_{0};
    std::atomic<int> notificationsEnabled_{0};
    mutable std::mutex errorTextMutex_;
    std::string errorText_;
    std::string errorDetail_; // under errorTextMutex_
    std::atomic<int> lastReceiveState_{-1};
    std::atomic<int> lastErrorCode_{0};
    int waveFileLength_ = 0; // worker only
    std::string waveInputPath_;
    std::string recordingPath_;
    CWaveFile waveFile_;
    WaveFormat waveFormat_ = WaveFormat::Receiver(); // worker only
    std::vector<double> sampleBuffer_;
    std::unique_ptr<CReceiverCapture> soundCapture_;
    // Replaced only by a start while no worker runs; closed, not destroyed, when a
    // worker ends, so that its figures stay readable.
    std::unique_ptr<CBlockSource> blockSource_;
    CNetworkAudioSource* networkSource_ = nullptr; // blockSource_ when it is one
    std::atomic<long long> receivedFrames_{0};
    std::chrono::milliseconds noAudioTime_ = CArrivalWatch::kSilentAfter;
    std::unique_ptr<CSpectrumAnalyzer> spectrum_;
    std::atomic<MvWindow*> hostWindow_{nullptr};
    // The worker's per-block cycle over spectrum_ and the detector; it holds the
    // spectrum's lock.
    std::unique_ptr<CReceiveCycle> cycle_;

    AudioInputFactory audioInputFactory_;
    std::chrono::milliseconds waveBlockPause_{100};
    std::chrono::milliseconds stopWait_{2500};

    mutable std::mutex deviceNamesMutex_;
    std::vector<std::string> deviceNames_; // under deviceNamesMutex_

    std::mutex postMutex_;
    std::condition_variable postsDone_;
    bool postsOpen_ = false; // under postMutex_
    int postsInFlight_ = 0;  // under postMutex_

    // The worker thread. workerActive_ is the "a worker exists" of the receive
    // life cycle; the thread object itself is joined before a new one starts and
    // at destruction, so a worker that outlives Stop's bounded wait never finds
    // its thread object or the controller's objects gone.
    std::thread workerThread_;
    std::atomic<bool> workerActive_{false};
    std::mutex workerEndMutex_;
    std::condition_variable workerEnded_;
    bool workerRunning_ = false; // under workerEndMutex_
};
