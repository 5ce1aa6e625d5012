#include "ReceiveController.h"

#include "AudioFileSource.h"
#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "ErrorTable.h"
#include "ReceiveCycle.h"
#include "ReceiverCapture.h"
#include "SpectrumAnalyzer.h"
#include "StreamAudioSource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr int kStartPolls = 10;
constexpr auto kStartPollInterval = std::chrono::milliseconds(100);

// "path: what is wrong[: the system's reason]"
std::string DescribeFileFailure(const std::string& path, const char* what, const std::string& reason)
{
    std::string text = path + ": " + what;
    if (!reason.empty()) text += ": " + reason;
    return text;
}

// The user's sentence for a code: an input's code names the file (or the input) and
// the system's reason; every other code is the error table's text.
std::string DescribeFailure(int code, const std::string& path, const std::string& reason)
{
    if (const char* what = InputErrorText(code)) return DescribeFileFailure(path, what, reason);
    const char* text = LookUpError(code).text;
    return code == MV_ERROR_WAVE_FORMAT ? DescribeFileFailure(path, text, std::string()) : text;
}

} // namespace

CReceiveController::CReceiveController() : audioInputFactory_(CreatePortAudioInput)
{
    rig_.SetStepListener([this](int shiftHz) {
        if (Detector* detector = detector_.load()) detector->ShiftFrequency(shiftHz);
    });
}

CReceiveController::~CReceiveController()
{
    Stop();
    JoinFinishedWorker();
    ReleaseResources();
}

void CReceiveController::SetAudioInputFactory(AudioInputFactory factory)
{
    audioInputFactory_ = std::move(factory);
    if (!workerActive_ && !workerThread_.joinable()) soundCapture_.reset();
}

int CReceiveController::Initialize()
{
    waveFormat_ = WaveFormat::Receiver();
    try {
        soundCapture_ = std::make_unique<CReceiverCapture>(audioInputFactory_());
        if (!spectrum_) spectrum_ = std::make_unique<CSpectrumAnalyzer>();
        if (!cycle_) cycle_ = std::make_unique<CReceiveCycle>(*spectrum_);
        if (!standardDetector_) standardDetector_ = std::make_unique<CDemodulator>();
        if (!coherentDetector_) coherentDetector_ = std::make_unique<CCoherentDemodulator>();
        if (!detector_.load()) detector_.store(standardDetector_.get());
        sampleBuffer_.assign(kSampleBufferDoubles, 0.0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// ------------------------------------------------------------- start and stop

int CReceiveController::Start(MvWindow* window, ReceiveSource source, int record, int afc)
{
    hostWindow_ = window;
    afcEnabled_ = afc;

    if (!workerActive_) {
        // A worker that ended by itself, or outlived Stop's wait, is finished off
        // here before anything it used is touched again.
        JoinFinishedWorker();
        if (!soundCapture_ || !spectrum_ || sampleBuffer_.empty()) {
            if (!Initialize()) return 10;
        }
        UseSelectedDetector();
        notificationsEnabled_ = 0;
        lastReceiveState_ = MV_STATE_STOPPED;
        stopRequested_ = 0;
        {
            std::lock_guard<std::mutex> lock(errorTextMutex_);
            errorDetail_.clear();
        }
        OpenPosts();

        ReceiveJob job;
        job.source = source;
        job.record = record != 0;
        job.soundDevice = soundDevice_;
        job.waveInputPath = waveInputPath_;
        job.waveStartOffset = waveStartOffset_;
        job.recordingPath = recordingPath_;
        job.appendToRecording = appendToRecording_ != 0;
        job.recordingByteLimit = recordingByteLimit_;
        job.waveBlockPause = waveBlockPause_;

        {
            std::lock_guard<std::mutex> lock(workerEndMutex_);
            workerRunning_ = true;
        }
        workerActive_ = true;
        try {
            workerThread_ = std::thread([this, job] {
                WorkerMain(job);
                MarkWorkerEnded();
            });
        } catch (const std::system_error&) {
            workerActive_ = false;
            std::lock_guard<std::mutex> lock(workerEndMutex_);
            workerRunning_ = false;
            return -1;
        }

        for (int i = 0; i < kStartPolls && lastReceiveState_ == -1 && !stopRequested_ && workerActive_; ++i) {
            std::this_thread::sleep_for(kStartPollInterval);
        }
    }
    std::this_thread::sleep_for(kStartPollInterval);

    // A worker that failed to open its source has ended itself; let it finish so
    // that the state read below is its last word.
    if (!workerActive_) JoinFinishedWorker();

    const int state = lastReceiveState_;
    if (state >= 0) return state;
    const int error = lastErrorCode_;
    return error > 0 ? error : 0;
}

bool CReceiveController::Stop()
{
    if (!workerActive_) {
        // A worker that ended by itself may still be posting its last word.
        ClosePosts(std::chrono::steady_clock::now() + stopWait_);
        return true;
    }
    notificationsEnabled_ = 0;
    stopRequested_ = 1;

    const auto deadline = std::chrono::steady_clock::now() + stopWait_;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(workerEndMutex_);
        ended = workerEnded_.wait_until(lock, deadline, [this] { return !workerRunning_; });
    }
    // A worker still busy after the wait keeps its thread object; the next Start or
    // the destructor joins it. Whatever it does later, the host hears no more of it.
    if (ended && workerThread_.joinable()) workerThread_.join();
    ClosePosts(deadline);
    workerActive_ = false;
    lastReceiveState_ = MV_STATE_STOPPED;
    return ended;
}

void CReceiveController::MarkWorkerEnded()
{
    std::lock_guard<std::mutex> lock(workerEndMutex_);
    workerRunning_ = false;
    workerEnded_.notify_all();
}

void CReceiveController::JoinFinishedWorker()
{
    if (workerThread_.joinable()) workerThread_.join();
}

// --------------------------------------------------- frequency, block, rig

void CReceiveController::Tune(int hz)
{
    Detector* detector = detector_.load();
    if (!detector) return;
    hz = std::clamp(hz, 200, 3400);
    if (detector->BlockState() == MV_STATE_LOOKING_FOR_SIGNAL) rig_.Reset();
    detector->SetFrequency(hz, true);
}

int CReceiveController::ReceiveFrequency() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->ReceiveFrequency() : 0;
}

double CReceiveController::DriftRate() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->DriftRate() : 0.0;
}

double CReceiveController::FrequencyError() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->FrequencyError() : 0.0;
}

int CReceiveController::CopyBlock(uint8_t* block) const
{
    const Detector* detector = detector_.load();
    return detector ? detector->GetDataBlock(block) : 0;
}

void CReceiveController::CopyVectorData(int* values) const
{
    if (const Detector* detector = detector_.load()) detector->GetVectorData(values);
}

int CReceiveController::SelectDetector(int detector)
{
    if (detector != MV_DETECTOR_STANDARD && detector != MV_DETECTOR_COHERENT) return 0;
    selectedDetector_ = detector;
    return 1;
}

int CReceiveController::DetectorInUse() const
{
    const Detector* detector = detector_.load();
    return detector && detector == coherentDetector_.get() ? MV_DETECTOR_COHERENT : MV_DETECTOR_STANDARD;
}

// The receive about to start uses the detector chosen last; one taking over from
// the other goes on from its receive frequency.
void CReceiveController::UseSelectedDetector()
{
    Detector* chosen = selectedDetector_ == MV_DETECTOR_COHERENT ? static_cast<Detector*>(coherentDetector_.get())
                                                                 : standardDetector_.get();
    Detector* current = detector_.load();
    if (!chosen || !current || chosen == current) return;
    chosen->SetFrequency(current->ReceiveFrequency(), true);
    detector_.store(chosen);
}

int CReceiveController::SetRigOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings,
                                      int stepHz)
{
    return rig_.SetOptions(port, mode, centreHz, upperSideband, serialSettings, stepHz);
}

// -------------------------------------------------------- checks and settings

int CReceiveController::CheckWaveFile(const char* path, int startOffset, int* frames)
{
    waveInputPath_ = path ? path : "";
    if (startOffset >= 0) waveStartOffset_ = startOffset;

    // The probe has its own reader and figures, so a receive that is playing a
    // file meanwhile keeps its reading half and its length.
    CWaveFile probe;
    WaveFormat format = WaveFormat::Receiver();
    int length = 0;
    int result = probe.OpenForRead(waveInputPath_.c_str(), &format, 0, &length, 0);
    if (result == 0 && (!format.IsReceiverRate() || length <= 0)) result = MV_ERROR_WAVE_FORMAT;
    if (result != 0) {
        RecordError(result, DescribeFailure(result, waveInputPath_, probe.LastSystemReason()));
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(errorTextMutex_);
        errorDetail_.clear();
    }
    if (frames) *frames = length;
    return 0;
}

int CReceiveController::SetOutputWavePath(const char* path, int append)
{
    recordingPath_ = path ? path : "";
    appendToRecording_ = append;
    const int64_t free = CWaveFile::GetFreeDiskBytes(recordingPath_.c_str());
    // Nine tenths of the free space, at most an hour.
    const int64_t limit = free > 0 ? std::min<int64_t>(free, kMaxRecordingBytes * 10 / 9 + 1) * 9 / 10 : 0;
    recordingByteLimit_ = static_cast<int>(limit);
    return recordingByteLimit_;
}

// ------------------------------------------------ recordings in any format, UDP, pipes

namespace {

// An 8000 Hz mono file of 8 or 16 bits, which the wave reader reads; its length.
bool IsReceiverWaveFile(const std::string& path, int* frames)
{
    CWaveFile probe;
    WaveFormat format = WaveFormat::Receiver();
    return probe.OpenForRead(path.c_str(), &format, 0, frames, 0) == 0 && format.IsReceiverRate() && *frames > 0;
}

} // namespace

int CReceiveController::ProbeAudioFile(const char* path, AudioFileInfo* info)
{
    const std::string file = path ? path : "";
    int frames = 0;
    int code = 0;
    if (IsReceiverWaveFile(file, &frames)) {
        *info = AudioFileInfo{frames, MV_SAMPLE_RATE, 1};
    } else {
        std::string reason;
        code = ::ProbeAudioFile(file, 0, info, &reason);
        if (code != 0) {
            RecordError(code, DescribeFailure(code, file, reason));
            return code;
        }
    }
    std::lock_guard<std::mutex> lock(errorTextMutex_);
    errorDetail_.clear();
    return 0;
}

int CReceiveController::StartAudioFile(MvWindow* window, const char* path, int channel, int startOffset, int afc)
{
    const std::string file = path ? path : "";
    startOffset = std::max(startOffset, 0);
    int frames = 0;
    if (channel == 0 && IsReceiverWaveFile(file, &frames)) {
        const int check = CheckWaveFile(file.c_str(), startOffset, &frames);
        if (check != 0) return check;
        return Start(window, ReceiveSource::WaveFile, 0, afc);
    }
    AudioFileInfo info;
    std::string reason;
    const int code = ::ProbeAudioFile(file, channel, &info, &reason);
    if (code != 0) {
        RecordError(code, DescribeFailure(code, file, reason));
        return code;
    }
    return StartBlockSource(window, std::make_unique<CAudioFileSource>(file, channel, startOffset), 0, afc);
}

int CReceiveController::StartNetworkAudio(MvWindow* window, const NetworkAudioSettings& settings, int record, int afc)
{
    return StartBlockSource(window, std::make_unique<CNetworkAudioSource>(settings), record, afc);
}

int CReceiveController::StartStreamAudio(MvWindow* window, int fd, const char* name, const RawAudioFormat& format,
                                         int record, int afc)
{
    return StartBlockSource(window, std::make_unique<CStreamAudioSource>(fd, name ? name : "", format), record, afc);
}

// A start while a worker runs keeps the worker's input, as Start does.
int CReceiveController::StartBlockSource(MvWindow* window, std::unique_ptr<CBlockSource> source, int record, int afc)
{
    if (!workerActive_) {
        JoinFinishedWorker();
        networkSource_ = dynamic_cast<CNetworkAudioSource*>(source.get());
        if (networkSource_) networkSource_->SetNoAudioAfter(noAudioTime_);
        blockSource_ = std::move(source);
    }
    return Start(window, ReceiveSource::Block, record, afc);
}

CReceiveController::NetworkAudioStatus CReceiveController::NetworkStatus() const
{
    NetworkAudioStatus status;
    if (!networkSource_) return status;
    status.known = true;
    status.port = networkSource_->Port();
    status.datagrams = networkSource_->Datagrams();
    status.droppedFrames = networkSource_->DroppedFrames();
    status.waitingFrames = networkSource_->WaitingFrames();
    return status;
}

void CReceiveController::SetError(int code)
{
    lastErrorCode_ = code;
    const ErrorEntry entry = LookUpError(code);
    {
        std::lock_guard<std::mutex> lock(errorTextMutex_);
        errorText_ = entry.text;
    }
    if (notificationsEnabled_) PostReceiveState(entry.receiveState);
    lastReceiveState_ = entry.receiveState;
}

// Keeps the code and its texts without telling the host. The table has no text for
// the wave file's codes (the host words its own message, or takes the detail); no
// earlier failure's text may stay beside them.
void CReceiveController::RecordError(int code, const std::string& detail)
{
    lastErrorCode_ = code;
    std::lock_guard<std::mutex> lock(errorTextMutex_);
    errorText_ = InputErrorText(code) ? "" : LookUpError(code).text;
    errorDetail_ = detail;
}

void CReceiveController::CopyErrorText(char* text) const
{
    std::lock_guard<std::mutex> lock(errorTextMutex_);
    std::memcpy(text, errorText_.c_str(), errorText_.size() + 1);
}

std::string CReceiveController::ErrorDetail() const
{
    std::lock_guard<std::mutex> lock(errorTextMutex_);
    return errorDetail_;
}

int CReceiveController::RefreshInputDevices()
{
    std::vector<std::string> names = AudioInputDeviceNames();
    std::lock_guard<std::mutex> lock(deviceNamesMutex_);
    deviceNames_ = std::move(names);
    return static_cast<int>(deviceNames_.size());
}

int CReceiveController::InputDeviceCount() const
{
    std::lock_guard<std::mutex> lock(deviceNamesMutex_);
    return static_cast<int>(deviceNames_.size());
}

std::string CReceiveController::InputDeviceName(int index) const
{
    std::lock_guard<std::mutex> lock(deviceNamesMutex_);
    if (index < 0 || index >= static_cast<int>(deviceNames_.size())) return std::string();
    return deviceNames_[static_cast<size_t>(index)];
}

int CReceiveController::GetDisplaySpectrum(int* values, int firstBin, int lastBin)
{
    // Each update is handed out once, under the cycle's lock.
    int overload = 0;
    if (!stopRequested_ && cycle_ && cycle_->TakeDisplaySpectrum(values, firstBin, lastBin, &overload)) return overload;
    for (int i = firstBin; i <= lastBin; ++i) values[i] = 0;
    if (cycle_) cycle_->DiscardDisplaySpectrum();
    return 0;
}

void CReceiveController::SetSpectrumParams(int averages, double fullScale, int referenceDb)
{
    if (cycle_) cycle_->SetSpectrumParams(averages, fullScale, referenceDb);
}

// ---------------------------------------------------------------- the worker

namespace {

// Sleeps, but wakes early once a stop is requested.
void PauseUnlessStopped(std::chrono::milliseconds pause, const std::atomic<int>& stopRequested)
{
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stopRequested && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), until - std::chrono::steady_clock::now()));
    }
}

} // namespace

void CReceiveController::WorkerMain(const ReceiveJob& job)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cycle_->DiscardDisplaySpectrum();
    rig_.Reset();

    if (!OpenSource(job)) return;

    Detector& detector = *detector_.load();
    detector.SetBlockListener([this](bool crcGood) { Post(MV_MSG_BLOCK_READY, crcGood ? 1 : 0, 0); });
    cycle_->Start(detector); // clears the spectrum under its lock, starts the detector

    notificationsEnabled_ = 1;
    PostReceiveState(MV_STATE_LOOKING_FOR_SIGNAL);
    PauseUnlessStopped(std::chrono::milliseconds(500), stopRequested_);
    samplesDone_ = 0;
    receivedFrames_ = 0;
    progress_ = 0;

    double* block = sampleBuffer_.data();
    while (!stopRequested_) {
        const BlockRead read = ReadNextBlock(job, block);
        if (read == BlockRead::kEnded) return;
        if (read == BlockRead::kStop) break;
        receivedFrames_ += kSamplesPerBlock;

        // spectrum, input level, signal search and detector, as every user of the cycle runs them
        const bool afc = afcEnabled_ != 0;
        const int state = cycle_->Process(block, afc);
        Post(MV_MSG_DISPLAY_TICK, progress_, 0);
        PostReceiveState(state);

        if (afc) {
            rig_.Track(detector.ReceiveFrequency(), detector.DriftRate(), state);
        } else {
            rig_.Reset();
        }
    }

    rig_.StopThread();
    // the recording is whole before the host hears that the receive ended
    ReleaseResources();
    PostReceiveState(MV_STATE_STOPPED);
}

bool CReceiveController::OpenSource(const ReceiveJob& job)
{
    int code = 0;
    std::string path;
    switch (job.source) {
    case ReceiveSource::WaveFile:
        path = job.waveInputPath;
        code = waveFile_.OpenForRead(path.c_str(), &waveFormat_, kSamplesPerBlock, &waveFileLength_,
                                     static_cast<int64_t>(job.waveStartOffset) * MV_SAMPLE_RATE);
        if (code == 0 && (!waveFormat_.IsReceiverRate() || waveFileLength_ == 0)) code = MV_ERROR_WAVE_FORMAT;
        break;
    case ReceiveSource::SoundCard:
        waveFormat_ = WaveFormat::Receiver();
        code = soundCapture_->OpenCapture(waveFormat_, kSamplesPerBlock, 0, job.soundDevice);
        break;
    case ReceiveSource::Block:
        waveFormat_ = WaveFormat::Receiver();
        code = blockSource_ ? blockSource_->Open(kSamplesPerBlock) : kSourceCannotRead;
        if (code != 0) {
            FailWorker(code, blockSource_ ? DescribeFailure(code, blockSource_->Name(), blockSource_->Reason()) : "");
            return false;
        }
        break;
    }
    // a live input may be recorded
    if (code == 0 && job.record && job.source != ReceiveSource::WaveFile) {
        path = job.recordingPath;
        code = waveFile_.OpenForRecord(path.c_str(), waveFormat_, kSamplesPerBlock, job.recordingByteLimit / 2,
                                       !job.appendToRecording);
    }
    if (code != 0) {
        FailWorker(code, DescribeFailure(code, path, waveFile_.LastSystemReason()));
        return false;
    }
    return true;
}

CReceiveController::BlockRead CReceiveController::ReadNextBlock(const ReceiveJob& job, double* block)
{
    switch (job.source) {
    case ReceiveSource::WaveFile:
        return ReadWaveFile(job, block);
    case ReceiveSource::SoundCard:
        return ReadSoundCard(job, block);
    case ReceiveSource::Block:
        break;
    }
    return ReadBlockSource(job, block);
}

CReceiveController::BlockRead CReceiveController::ReadWaveFile(const ReceiveJob& job, double* block)
{
    const int n = waveFile_.ReadBlock(block, kSamplesPerBlock);
    if (n != kSamplesPerBlock) {
        cycle_->DiscardDisplaySpectrum();
        const int code = n < 0 ? waveFile_.LastError() : 0;
        waveFile_.CloseRead();
        FailWorker(code, code ? DescribeFailure(code, job.waveInputPath, waveFile_.LastSystemReason()) : "");
        return BlockRead::kEnded;
    }
    samplesDone_ += kSamplesPerBlock;
    progress_ =
        static_cast<int>(static_cast<uint64_t>(samplesDone_) * 100u / static_cast<uint64_t>(waveFileLength_) + 1u);
    PauseUnlessStopped(job.waveBlockPause, stopRequested_);
    return BlockRead::kGot;
}

CReceiveController::BlockRead CReceiveController::ReadSoundCard(const ReceiveJob& job, double* block)
{
    const int n = soundCapture_->ReadCapture(block, kSamplesPerBlock);
    if (n != kSamplesPerBlock) {
        int error = soundCapture_->LastError();
        if (error == CSoundCapture::kOverflow || error == CSoundCapture::kTimedOut) {
            soundCapture_->CloseCapture();
            PostReceiveState(MV_STATE_CAPTURE_RESTARTED);
            error = soundCapture_->OpenCapture(waveFormat_, kSamplesPerBlock, 0, job.soundDevice);
        }
        if (error != 0) {
            soundCapture_->CloseCapture();
            FailWorker(error, DescribeFailure(error, std::string(), std::string()));
            return BlockRead::kEnded;
        }
        // Restarted: the cycle goes on with what the buffer holds, which is not
        // new audio and so is not recorded.
        return BlockRead::kGot;
    }
    return RecordBlock(job, block) ? BlockRead::kGot : BlockRead::kEnded;
}

CReceiveController::BlockRead CReceiveController::ReadBlockSource(const ReceiveJob& job, double* block)
{
    int n;
    while ((n = blockSource_->ReadBlock(block)) == CBlockSource::kWaiting) {
        if (blockSource_->NoAudio()) PostReceiveState(MV_STATE_NO_AUDIO);
        if (stopRequested_) return BlockRead::kStop;
    }
    if (n != kSamplesPerBlock) {
        // the end of a file or a pipe (0), or a failure
        cycle_->DiscardDisplaySpectrum();
        const int code = n < 0 ? blockSource_->LastError() : 0;
        blockSource_->Close();
        FailWorker(code, code ? DescribeFailure(code, blockSource_->Name(), blockSource_->Reason()) : "");
        return BlockRead::kEnded;
    }
    if (blockSource_->IsLive()) return RecordBlock(job, block) ? BlockRead::kGot : BlockRead::kEnded;

    samplesDone_ += kSamplesPerBlock;
    const long long length = std::max(blockSource_->LengthFrames(), 1LL);
    progress_ = static_cast<int>(static_cast<long long>(samplesDone_) * 100 / length + 1);
    PauseUnlessStopped(job.waveBlockPause, stopRequested_);
    return BlockRead::kGot;
}

// A live input's block into the recording, when there is one; false when the
// recording ended the receive (its limit, or a write error).
bool CReceiveController::RecordBlock(const ReceiveJob& job, const double* block)
{
    if (!job.record) {
        progress_ = 0;
        return true;
    }
    if (recordingPaused_) return true;
    const int written = waveFile_.WriteBlock(block, kSamplesPerBlock);
    if (written != kSamplesPerBlock) {
        // -1 is a write error ("Unknown Error" in the table), 0 the recording limit
        const std::string detail =
            written < 0 ? DescribeFailure(waveFile_.LastError(), job.recordingPath, waveFile_.LastSystemReason()) : "";
        waveFile_.CloseRecord();
        FailWorker(written, detail);
        return false;
    }
    samplesDone_ += kSamplesPerBlock;
    const int limitSamples = job.recordingByteLimit / 2;
    if (limitSamples > 0) {
        progress_ = static_cast<int>(static_cast<int64_t>(samplesDone_) * 100 / limitSamples);
    }
    return true;
}

// Ends the worker after a failure (or the end of its input, code 0), keeping the
// user's sentence for it.
void CReceiveController::FailWorker(int code, const std::string& detail)
{
    {
        // before SetError posts: the host may ask for the detail at once
        std::lock_guard<std::mutex> lock(errorTextMutex_);
        errorDetail_ = detail;
    }
    SetError(code);
    AbortWorker();
}

void CReceiveController::AbortWorker()
{
    // From here on the host sees no worker, so a start that answers the stopped
    // state below begins a new one; the thread object is joined by that start
    // (after this post) or at destruction.
    workerActive_ = false;
    ReleaseResources();
    PostReceiveState(MV_STATE_STOPPED);
    lastReceiveState_ = MV_STATE_STOPPED;
}

void CReceiveController::ReleaseResources()
{
    notificationsEnabled_ = 0;
    if (soundCapture_) {
        soundCapture_->CloseCapture();
        soundCapture_.reset();
    }
    if (blockSource_) blockSource_->Close();
    waveFile_.CloseRead();
    waveFile_.CloseRecord();
    std::vector<double>().swap(sampleBuffer_);
}

void CReceiveController::PostReceiveState(int code)
{
    if (lastReceiveState_.exchange(code) == code) return;
    Post(MV_MSG_RECEIVE_STATE, code, progress_);
}

void CReceiveController::Post(unsigned int message, intptr_t wParam, intptr_t lParam)
{
    MvWindow* window = hostWindow_;
    if (!window || !window->post) return;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        if (!postsOpen_) return;
        ++postsInFlight_;
    }
    window->post(window, message, wParam, lParam);
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        --postsInFlight_;
    }
    postsDone_.notify_all();
}

void CReceiveController::OpenPosts()
{
    std::lock_guard<std::mutex> lock(postMutex_);
    postsOpen_ = true;
}

// A post already under way is waited for, within the deadline, so that none lands
// after Stop has returned unless the host's post itself stalls.
void CReceiveController::ClosePosts(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(postMutex_);
    postsOpen_ = false;
    postsDone_.wait_until(lock, deadline, [this] { return postsInFlight_ == 0; });
}
