#include "IqBlockSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A live input is waited for this long at most in one ReadBlock.
constexpr auto kLiveWait = std::chrono::milliseconds(100);
// The carrier and its main lobes stay this far inside the band the search may reach.
constexpr double kSearchMarginHz = 500.0;

std::string Hz(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", hz);
    return text;
}

} // namespace

CIqBlockSource::CIqBlockSource(std::unique_ptr<IqInput> input, const IqTuning& tuning)
    : input_(std::move(input)),
      tuning_(tuning)
{
}

CIqBlockSource::~CIqBlockSource() { Close(); }

int CIqBlockSource::FailFromInput() { return Fail(input_->LastError(), input_->Reason()); }

int CIqBlockSource::Open(int framesPerBlock)
{
    Close();
    ClearFailure();
    framesPerBlock_ = framesPerBlock;
    if (input_->Open() != 0) return FailFromInput();
    const double rate = input_->SampleRateHz();
    if (!(rate >= kMinRateHz && rate <= kMaxRateHz)) {
        Close();
        return Fail(kIqBadSettings, "the sample rate " + Hz(rate) + " samples/s is not from 8000 to 100000000");
    }
    // the carrier and its lobes must fit into the SDR's band
    const double edgeHz = 0.5 * rate - CIqFrontEnd::kAudioCentreHz;
    if (std::fabs(tuning_.offsetHz) > edgeHz) {
        Close();
        return Fail(kIqBadSettings, "the offset " + Hz(tuning_.offsetHz) + " Hz lies outside the SDR's band of +-" +
                                        Hz(0.5 * rate) + " Hz");
    }
    // a search wider than the rate can hold reaches as far as it can
    const double widest = std::max(0.0, 0.2 * rate - CIqFrontEnd::kAudioCentreHz);
    tuning_.searchHalfWidthHz = std::clamp(tuning_.searchHalfWidthHz, 0.0, widest);
    try {
        frontEnd_ = std::make_unique<CIqFrontEnd>(rate, tuning_.searchHalfWidthHz);
        search_ = std::make_unique<CIqCarrierSearch>(frontEnd_->IntermediateRateHz());
        samples_.assign(CIqFrontEnd::kMaxInput, IqSample());
        audio_.assign(static_cast<size_t>(framesPerBlock + CIqFrontEnd::MaxOutput(CIqFrontEnd::kMaxInput)), 0.0);
    } catch (const std::bad_alloc&) {
        Close();
        return Fail(kSourceOutOfMemory, std::string());
    }
    spectrum_.Start(rate);
    searchCentreHz_ = tuning_.offsetHz;
    intervalsAway_ = 0;
    listeningOnCarrier_ = false;
    startTuningHz_ = tuning_.offsetHz + CIqFrontEnd::kAudioCentreHz - tuning_.toneHz;
    frontEnd_->SetTuningHz(startTuningHz_);
    audioHeld_ = 0;
    inputEnded_ = false;
    centreHz_ = input_->CentreHz();
    sampleRateHz_ = rate;
    receiveBasebandHz_ = tuning_.offsetHz;
    movedHz_ = 0.0;
    toneRateHzPerS_ = 0.0;
    arrivals_.Arrived(); // the silent time counts from the start
    open_ = true;
    return 0;
}

int CIqBlockSource::ReadBlock(double* samples)
{
    if (!frontEnd_) {
        Fail(kIqCannotRead, "not open");
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLiveWait;
    while (audioHeld_ < framesPerBlock_ && !inputEnded_) {
        const int n = input_->Read(samples_.data(), CIqFrontEnd::kMaxInput);
        if (n == IqInput::kWaiting) return kWaiting;
        if (n < 0) {
            FailFromInput();
            // a live input may come back; the receiver reopens it (Restart)
            return input_->IsLive() ? kRestart : -1;
        }
        if (n == 0) {
            inputEnded_ = true;
            break;
        }
        arrivals_.Arrived();
        spectrum_.Update(samples_.data(), n);
        audioHeld_ += frontEnd_->Process(samples_.data(), n, audio_.data() + audioHeld_);
        search_->Update(frontEnd_->Intermediate(), frontEnd_->IntermediateCount());
        if (input_->IsLive() && audioHeld_ < framesPerBlock_ && std::chrono::steady_clock::now() >= deadline) {
            return kWaiting;
        }
    }
    if (audioHeld_ == 0) return 0; // the end, after the last block
    const int taken = std::min(audioHeld_, framesPerBlock_);
    std::copy(audio_.begin(), audio_.begin() + taken, samples);
    std::fill(samples + taken, samples + framesPerBlock_, 0.0);
    std::copy(audio_.begin() + taken, audio_.begin() + audioHeld_, audio_.begin());
    audioHeld_ -= taken;
    return framesPerBlock_;
}

int CIqBlockSource::Restart()
{
    // the failure that lost the input is the one to tell, with why it stayed lost
    const int lostCode = LastError();
    const std::string lost = Reason();
    input_->Close();
    if (input_->Open() != 0) {
        if (lostCode == 0) return FailFromInput();
        return Fail(lostCode, lost + "; opening it again failed: " + input_->Reason());
    }
    ClearFailure();
    arrivals_.Arrived();
    return 0;
}

void CIqBlockSource::Close()
{
    open_ = false;
    input_->Close();
    frontEnd_.reset();
    search_.reset();
    std::vector<IqSample>().swap(samples_);
    std::vector<double>().swap(audio_);
    audioHeld_ = 0;
}

long long CIqBlockSource::LengthFrames() const
{
    const double rate = sampleRateHz_;
    if (rate <= 0.0) return 0;
    return static_cast<long long>(static_cast<double>(input_->LengthSamples()) * CIqFrontEnd::kOutputRateHz / rate);
}

// ------------------------------------------------------------------ the tuner

// The tone goes up as the tuning goes down. While the detector listens where the wide
// search sees no carrier (on an alias it took for the signal), the tuning holds still:
// turning it would smear the true carrier's line, and the search could not find it.
void CIqBlockSource::SetToneRate(double hzPerS)
{
    const double applied = listeningOnCarrier_ ? hzPerS : 0.0;
    if (frontEnd_) frontEnd_->SetTuningRate(-applied);
    toneRateHzPerS_ = applied;
}

int CIqBlockSource::AfterBlock(int receiveHz, int blockState, bool afc)
{
    if (!frontEnd_) return 0;
    TakeRequestedTuning(receiveHz);
    // without the wide search the correction is followed blindly, as a radio follows it
    listeningOnCarrier_ = true;
    const int moveTo = afc && tuning_.searchHalfWidthHz > 0.0 ? Search(receiveHz, blockState) : 0;
    const int listeningHz = moveTo > 0 ? moveTo : receiveHz;
    if (blockState == MV_STATE_READING_BLOCK && moveTo == 0) {
        // a block is being read here: should the signal be lost, it is searched for here
        searchCentreHz_ = frontEnd_->TuningHz() + listeningHz - CIqFrontEnd::kAudioCentreHz;
    }
    receiveBasebandHz_ = frontEnd_->TuningHz() + listeningHz - CIqFrontEnd::kAudioCentreHz;
    movedHz_ = frontEnd_->TuningHz() - startTuningHz_;
    return moveTo;
}

// The strongest carrier around the search's centre, when the detector does not listen
// on it, is put on the receive tone and the detector moved there (the audio's own
// search, which held what the audio showed before, starts afresh): at once while the
// detector looks for a signal, after half a second while it has seen a preamble, and
// after a second while it reads a block (on an alias of the signal, 400 Hz or a
// multiple away, the preamble and even the sync word can be taken; the squared
// spectrum shows no line there that would make the alias a carrier). Returns the tone
// when it moved the carrier, else 0; listeningOnCarrier_ says whether the detector
// listens where the search sees a carrier (or the search sees none).
int CIqBlockSource::Search(int receiveHz, int blockState)
{
    const double tuningHz = frontEnd_->TuningHz();
    // as far from the tuning as the intermediate stream keeps a carrier with its lobes
    const double limit = std::max(0.0, frontEnd_->IntermediatePassbandHz() - kSearchMarginHz);
    const double low = std::max(searchCentreHz_ - tuning_.searchHalfWidthHz - tuningHz, -limit);
    const double high = std::min(searchCentreHz_ + tuning_.searchHalfWidthHz - tuningHz, limit);
    if (high <= low) return 0;
    const CIqCarrierSearch::Line line = search_->Strongest(low, high);
    if (line.strength <= 0.0) return 0; // nothing seen: nothing to go by
    const double audioHz = line.hz + CIqFrontEnd::kAudioCentreHz;
    listeningOnCarrier_ = std::fabs(audioHz - receiveHz) <= kNearHz;
    if (listeningOnCarrier_) {
        // the search and the detector agree: should the signal be lost, it is searched for here
        searchCentreHz_ = tuningHz + line.hz;
        intervalsAway_ = 0;
        return 0;
    }
    if (blockState != MV_STATE_LOOKING_FOR_SIGNAL) {
        const int patience = blockState == MV_STATE_READING_BLOCK ? 2 * kIntervalsToOverrule : kIntervalsToOverrule;
        if (++intervalsAway_ < patience) return 0;
    }
    intervalsAway_ = 0;
    searchCentreHz_ = tuningHz + line.hz;
    frontEnd_->SetTuningHz(tuningHz + audioHz - tuning_.toneHz);
    // what was averaged lies elsewhere now
    search_->Reset();
    listeningOnCarrier_ = true;
    return tuning_.toneHz;
}

// The user's frequency goes where the detector listens.
void CIqBlockSource::TakeRequestedTuning(int receiveHz)
{
    if (!tuneRequested_.exchange(false)) return;
    const double basebandHz = requestedRadioHz_.load() - centreHz_.load();
    frontEnd_->SetTuningHz(basebandHz + CIqFrontEnd::kAudioCentreHz - receiveHz);
    searchCentreHz_ = basebandHz;
    search_->Reset();
}

bool CIqBlockSource::TuneTo(double radioHz)
{
    const double rate = sampleRateHz_;
    if (!open_ || std::fabs(radioHz - centreHz_) > 0.5 * rate - CIqFrontEnd::kAudioCentreHz) return false;
    requestedRadioHz_ = radioHz;
    tuneRequested_ = true;
    return true;
}

CIqBlockSource::Status CIqBlockSource::GetStatus() const
{
    Status status;
    status.centreHz = centreHz_;
    status.sampleRateHz = sampleRateHz_;
    status.receiveRadioHz = centreHz_ + receiveBasebandHz_;
    status.movedHz = movedHz_;
    status.toneRateHzPerS = toneRateHzPerS_;
    return status;
}

bool CIqBlockSource::TakeWideSpectrum(int* values, int count) { return spectrum_.Take(values, count); }
