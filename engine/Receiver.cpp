#include "Receiver.h"

#include "CoherentDemodulator.h"
#include "Demodulator.h"
#include "ErrorReport.h"
#include "ReceiveCycle.h"
#include "Recorder.h"
#include "RigController.h"
#include "SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

namespace {

constexpr int kSampleBufferDoubles = 16384;

RigSignal RigSignalOf(int blockState)
{
    switch (blockState) {
    case MV_STATE_SEARCHING_FOR_SYNC:
        return RigSignal::kSearchingForSync;
    case MV_STATE_READING_BLOCK:
        return RigSignal::kReadingBlock;
    default:
        return RigSignal::kLost;
    }
}

} // namespace

CReceiver::CReceiver(const ReceiveTiming& timing, CErrorReport& errors, CRecorder& recorder, CRigController& rig)
    : timing_(timing),
      errors_(errors),
      recorder_(recorder),
      rig_(rig)
{
    rig_.SetStepListener([this](int shiftHz) {
        if (Detector* detector = detector_.load()) detector->ShiftFrequency(shiftHz);
    });
}

CReceiver::~CReceiver()
{
    Stop();
    JoinFinishedWorker();
    ReleaseResources();
    rig_.SetStepListener(nullptr);
}

bool CReceiver::Initialize()
{
    try {
        if (!spectrum_) spectrum_ = std::make_unique<CSpectrumAnalyzer>();
        if (!cycle_) cycle_ = std::make_unique<CReceiveCycle>(*spectrum_);
        if (!standardDetector_) standardDetector_ = std::make_unique<CDemodulator>();
        if (!coherentDetector_) coherentDetector_ = std::make_unique<CCoherentDemodulator>();
        if (!detector_.load()) detector_.store(standardDetector_.get());
        sampleBuffer_.assign(kSampleBufferDoubles, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ------------------------------------------------------------- start and stop

int CReceiver::Start(MvWindow* window, std::unique_ptr<CBlockSource> source, bool record, bool afc)
{
    hostWindow_ = window;
    afcEnabled_ = afc;

    if (!workerActive_) {
        // A worker that ended by itself, or outlived Stop's wait, is finished off
        // here before anything it used is touched again.
        JoinFinishedWorker();
        if (sampleBuffer_.empty() && !Initialize()) return 10;
        UseSelectedDetector();
        source_ = std::move(source);
        coherentDetector_->SetChipEdges(source_->RoundsChipEdges() ? ChipEdges::kRounded : ChipEdges::kSharp);
        notificationsEnabled_ = 0;
        stop_.Clear();
        errors_.ClearDetail();
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            lastReceiveState_ = MV_STATE_STOPPED;
            workerRunning_ = true;
        }
        OpenPosts();
        workerActive_ = true;
        try {
            workerThread_ = std::thread([this, record] {
                WorkerMain(record);
                MarkWorkerEnded();
            });
        } catch (const std::system_error&) {
            workerActive_ = false;
            std::lock_guard<std::mutex> lock(stateMutex_);
            workerRunning_ = false;
            return -1;
        }
        // The worker's first word: its input is open, or it has failed and ended.
        std::unique_lock<std::mutex> lock(stateMutex_);
        stateChanged_.wait_for(lock, timing_.startWait, [this] {
            return lastReceiveState_ != MV_STATE_STOPPED || !workerRunning_ || stop_.Requested();
        });
    }
    stop_.PauseFor(timing_.startSettle);

    // A worker that failed to open its input has ended itself; let it finish so
    // that the state read below is its last word.
    if (!workerActive_) JoinFinishedWorker();

    int state;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        state = lastReceiveState_;
    }
    if (state >= 0) return state;
    const int error = errors_.LastCode();
    return error > 0 ? error : 0;
}

bool CReceiver::Stop()
{
    const auto deadline = std::chrono::steady_clock::now() + timing_.stopWait;
    if (!workerActive_) {
        // A worker that ended by itself may still be posting its last word.
        ClosePosts(deadline);
        return true;
    }
    notificationsEnabled_ = 0;
    stop_.Request();

    bool ended;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        ended = stateChanged_.wait_until(lock, deadline, [this] { return !workerRunning_; });
    }
    // A worker still busy after the wait keeps its thread object; the next Start or
    // the destructor joins it. Whatever it does later, the host hears no more of it.
    if (ended && workerThread_.joinable()) workerThread_.join();
    ClosePosts(deadline);
    workerActive_ = false;
    SetReceiveState(MV_STATE_STOPPED);
    return ended;
}

void CReceiver::MarkWorkerEnded()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        workerRunning_ = false;
    }
    stateChanged_.notify_all();
}

void CReceiver::JoinFinishedWorker()
{
    if (workerThread_.joinable()) workerThread_.join();
}

// ------------------------------------------------------- frequency and block

void CReceiver::Tune(int hz)
{
    Detector* detector = detector_.load();
    if (!detector) return;
    hz = std::clamp(hz, MV_MIN_RECEIVE_HZ, MV_MAX_RECEIVE_HZ);
    if (detector->BlockState() == MV_STATE_LOOKING_FOR_SIGNAL) rig_.Reset();
    detector->SetFrequency(hz, true);
}

int CReceiver::ReceiveFrequency() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->ReceiveFrequency() : 0;
}

double CReceiver::DriftRate() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->DriftRate() : 0.0;
}

double CReceiver::FrequencyError() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->FrequencyError() : 0.0;
}

int CReceiver::CopyBlock(uint8_t* block) const
{
    const Detector* detector = detector_.load();
    return detector ? detector->GetDataBlock(block) : 0;
}

double CReceiver::BlockEbN0Db() const
{
    const Detector* detector = detector_.load();
    return detector ? detector->BlockEbN0Db() : 0.0;
}

void CReceiver::CopyVectorData(int* values) const
{
    if (const Detector* detector = detector_.load()) detector->GetVectorData(values);
}

int CReceiver::SelectDetector(int detector)
{
    if (detector != MV_DETECTOR_STANDARD && detector != MV_DETECTOR_COHERENT) return 0;
    selectedDetector_ = detector;
    return 1;
}

int CReceiver::DetectorInUse() const
{
    const Detector* detector = detector_.load();
    return detector && detector == coherentDetector_.get() ? MV_DETECTOR_COHERENT : MV_DETECTOR_STANDARD;
}

// The receive about to start uses the detector chosen last; one taking over from
// the other goes on from its receive frequency.
void CReceiver::UseSelectedDetector()
{
    Detector* chosen = selectedDetector_ == MV_DETECTOR_COHERENT ? static_cast<Detector*>(coherentDetector_.get())
                                                                 : standardDetector_.get();
    Detector* current = detector_.load();
    if (!chosen || !current || chosen == current) return;
    chosen->SetFrequency(current->ReceiveFrequency(), true);
    detector_.store(chosen);
}

// ---------------------------------------------------------------- the spectrum

int CReceiver::CopyDisplaySpectrum(int* values, int firstBin, int lastBin)
{
    // Each update is handed out once, under the cycle's lock.
    int overload = 0;
    if (!stop_.Requested() && cycle_ && cycle_->TakeDisplaySpectrum(values, firstBin, lastBin, &overload)) {
        return overload;
    }
    for (int i = firstBin; i <= lastBin; ++i) values[i] = 0;
    if (cycle_) cycle_->DiscardDisplaySpectrum();
    return 0;
}

void CReceiver::SetSpectrumParams(int averages, double fullScale, int referenceDb)
{
    if (cycle_) cycle_->SetSpectrumParams(averages, fullScale, referenceDb);
}

const CInputLevelMeter* CReceiver::InputLevel() const { return cycle_ ? &cycle_->InputLevel() : nullptr; }

// ---------------------------------------------------------------- the worker

void CReceiver::WorkerMain(bool record)
{
    stop_.PauseFor(timing_.beforeOpen);
    cycle_->DiscardDisplaySpectrum();
    rig_.Reset();

    if (!OpenSource(record)) return;

    Detector& detector = *detector_.load();
    detector.SetBlockListener([this](bool crcGood) { Post(MV_MSG_BLOCK_READY, crcGood ? 1 : 0, 0); });
    cycle_->Start(detector); // clears the spectrum under its lock, starts the detector
    tuner_ = source_->SoftwareTuner();
    if (tuner_ && tuner_->TakesCorrections()) softwareRig_.Begin(*tuner_, detector.ReceiveFrequency());

    notificationsEnabled_ = 1;
    PostReceiveState(MV_STATE_LOOKING_FOR_SIGNAL);
    stop_.PauseFor(timing_.afterFirstState);
    samplesDone_ = 0;
    receivedFrames_ = 0;
    progress_ = 0;
    planFollower_.Reset();
    if (const std::shared_ptr<FrequencyPlan> plan = std::atomic_load(&plan_)) plan->Begin();

    double* block = sampleBuffer_.data();
    while (!stop_.Requested()) {
        const BlockRead read = ReadNextBlock(record, block);
        if (read == BlockRead::kEnded) return;
        if (read == BlockRead::kStop) break;
        receivedFrames_ += kSamplesPerBlock;
        ++loopTurns_;
        ProcessBlock(block);
    }

    rig_.StopThread();
    // the recording is whole before the host hears that the receive ended
    ReleaseResources();
    PostReceiveState(MV_STATE_STOPPED);
}

// One cycle: the spectrum (the host hears of it at once), the signal search and the
// detector (whose blocks are announced from inside), the rig.
void CReceiver::ProcessBlock(const double* block)
{
    FollowPlan();
    cycle_->Measure(block);
    Post(MV_MSG_DISPLAY_TICK, progress_, 0);
    const bool afc = afcEnabled_ != 0;
    const int state = cycle_->Detect(block, afc);
    PostReceiveState(state);

    Detector& detector = *detector_.load();
    if (tuner_) {
        if (const int carrierHz = tuner_->AfterBlock(detector.ReceiveFrequency(), state, afc)) {
            detector.SetFrequency(carrierHz, true);
            cycle_->ForgetSearch();
        }
    }

    // The correction goes to the SDR's tuning or to the radio, never to both.
    if (softwareRig_.Active()) {
        if (afc) {
            softwareRig_.Track(detector.ReceiveFrequency(), detector.DriftRate(), RigSignalOf(state));
        } else {
            softwareRig_.Reset();
        }
    } else if (afc) {
        rig_.Track(detector.ReceiveFrequency(), detector.DriftRate(), RigSignalOf(state));
    } else {
        rig_.Reset();
    }
}

// A radio stepped at a manual rate follows the plan, so the tone stays where it is;
// otherwise the detector moves by the plan's shift at the middle of the block.
void CReceiver::FollowPlan()
{
    const std::shared_ptr<FrequencyPlan> plan = std::atomic_load(&plan_);
    if (!plan) return;
    if (!plan->Following()) {
        plan->ShiftHzAt(0.0); // lets the plan know, so that it starts afresh when it follows again
        return;
    }
    constexpr double kBlockS = double(kSamplesPerBlock) / MV_SAMPLE_RATE;
    const double startS = (receivedFrames_ - kSamplesPerBlock) / double(MV_SAMPLE_RATE);
    if (rig_.HasThread() && rig_.Rates().Mode() == RateMode::kManual) {
        rig_.ApplyManualRate(planFollower_.RigRateHzPerS(*plan, startS, kBlockS));
        return;
    }
    const int moveHz = planFollower_.DetectorShiftHz(*plan, startS + kBlockS / 2);
    if (moveHz != 0) detector_.load()->ShiftFrequency(moveHz);
}

bool CReceiver::OpenSource(bool record)
{
    int code = source_ ? source_->Open(kSamplesPerBlock) : kSourceCannotRead;
    if (code != 0) {
        FailWorker(code, source_ ? DescribeInputFailure(code, source_->Name(), source_->Reason()) : "");
        return false;
    }
    // a live input may be recorded
    if (record && source_->IsLive()) {
        const CRecorder::Plan plan = recorder_.NextPlan();
        code = recorder_.Open(plan, kSamplesPerBlock);
        if (code != 0) {
            FailWorker(code, DescribeInputFailure(code, plan.path, recorder_.LastSystemReason()));
            return false;
        }
    }
    return true;
}

CReceiver::BlockRead CReceiver::ReadNextBlock(bool record, double* block)
{
    int n;
    while ((n = source_->ReadBlock(block)) == CBlockSource::kWaiting) {
        ++loopTurns_;
        if (source_->NoAudio()) PostReceiveState(MV_STATE_NO_AUDIO);
        if (stop_.Requested()) return BlockRead::kStop;
    }
    if (n == CBlockSource::kRestart) {
        PostReceiveState(MV_STATE_CAPTURE_RESTARTED);
        const int code = source_->Restart();
        if (code != 0) {
            FailWorker(code, DescribeInputFailure(code, source_->Name(), source_->Reason()));
            return BlockRead::kEnded;
        }
        // The cycle goes on with what the buffer holds, which is not new audio and
        // so is not recorded.
        return BlockRead::kGot;
    }
    if (n != kSamplesPerBlock) {
        // the end of a file or a pipe (0), or a failure
        cycle_->DiscardDisplaySpectrum();
        const int code = n < 0 ? source_->LastError() : 0;
        source_->Close();
        FailWorker(code, code ? DescribeInputFailure(code, source_->Name(), source_->Reason()) : "");
        return BlockRead::kEnded;
    }
    if (source_->IsLive()) {
        if (!record) {
            progress_ = 0;
            return BlockRead::kGot;
        }
        return RecordBlock(block) ? BlockRead::kGot : BlockRead::kEnded;
    }

    samplesDone_ += kSamplesPerBlock;
    const long long length = std::max(source_->LengthFrames(), 1LL);
    progress_ = static_cast<int>(samplesDone_ * 100 / length + 1);
    stop_.PauseFor(timing_.filePace);
    return BlockRead::kGot;
}

// A live input's block into the recording; false when the recording ended the
// receive (its limit, or a write error).
bool CReceiver::RecordBlock(const double* block)
{
    switch (recorder_.WriteBlock(block, kSamplesPerBlock)) {
    case CRecorder::Write::kWritten:
        progress_ = recorder_.ProgressPercent();
        return true;
    case CRecorder::Write::kPaused:
        return true;
    case CRecorder::Write::kLimitReached:
        FailWorker(0, std::string());
        return false;
    case CRecorder::Write::kFailed:
        // "Unknown Error" in the table; the detail says which file and why
        FailWorker(
            -1, DescribeInputFailure(recorder_.LastError(), recorder_.NextPlan().path, recorder_.LastSystemReason()));
        return false;
    }
    return true;
}

// Ends the worker after a failure (or the end of its input, code 0), keeping the
// user's sentence for it. From here on the host sees no worker, so a start that
// answers the stopped state below begins a new one; the thread object is joined by
// that start or at destruction.
void CReceiver::FailWorker(int code, const std::string& detail)
{
    // the detail before the state: the host may ask for it at once
    const int state = errors_.ReportReceiveEnd(code, detail);
    if (notificationsEnabled_) {
        PostReceiveState(state);
    } else {
        SetReceiveState(state);
    }
    workerActive_ = false;
    ReleaseResources();
    PostReceiveState(MV_STATE_STOPPED);
}

void CReceiver::ReleaseResources()
{
    notificationsEnabled_ = 0;
    softwareRig_.End();
    tuner_ = nullptr;
    if (source_) source_->Close();
    recorder_.Close();
}

void CReceiver::SetReceiveState(int code)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        lastReceiveState_ = code;
    }
    stateChanged_.notify_all();
}

void CReceiver::PostReceiveState(int code)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (lastReceiveState_ == code) return;
        lastReceiveState_ = code;
    }
    stateChanged_.notify_all();
    Post(MV_MSG_RECEIVE_STATE, code, progress_);
}

void CReceiver::Post(unsigned int message, intptr_t wParam, intptr_t lParam)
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

void CReceiver::OpenPosts()
{
    std::lock_guard<std::mutex> lock(postMutex_);
    postsOpen_ = true;
}

// A post already under way is waited for, within the deadline, so that none lands
// after Stop has returned unless the host's post itself stalls.
void CReceiver::ClosePosts(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(postMutex_);
    postsOpen_ = false;
    postsDone_.wait_until(lock, deadline, [this] { return postsInFlight_ == 0; });
}
