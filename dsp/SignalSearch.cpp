// Two averaged spectra of each Hann-windowed frame: the plain one, and that of the
// squared analytic signal, where a BPSK carrier at f leaves a line at 2f. The
// analytic signal keeps 2f below the sample rate for every carrier searched, so
// no two carriers share a line.
#include "SignalSearch.h"

#include "FftwPlannerLock.h"
#include "TwoPi.h"
#include "moravel.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kFrame = CSignalSearch::kFrameSamples;
constexpr double kBinHz = double(MV_SAMPLE_RATE) / kFrame;
// Both spectra average over about 0.8 s (six frames); the first frames are
// averaged evenly, so that the first search already sees a line.
constexpr int kAveragedFrames = 6;
// A line counts from this strength against the band's mean: noise alone, averaged
// over six frames, reaches it in one search out of many thousands. Fewer frames
// give noise more room, so the first searches ask for more.
constexpr double kLineThreshold = 6.0;
constexpr double kEarlyLineThreshold = 10.0;
constexpr int kEarlyFrames = 4;
// Another line must be this much stronger than the held one to take over.
constexpr double kStrongerBy = 2.0;
// A held line is followed this far (in bins of the squared spectrum) per block.
constexpr int kFollowBins = 3;
// The Manchester spectrum's main lobes lie about 400 Hz either side of the carrier.
constexpr double kLobeNearHz = 200.0;
constexpr double kLobeFarHz = 600.0;

int SquaredBin(double carrierHz) { return static_cast<int>(std::lround(2.0 * carrierHz / kBinHz)); }
double CarrierHz(int squaredBin) { return squaredBin * kBinHz / 2.0; }

const int kFirstBin = SquaredBin(CSignalSearch::kLowestCarrierHz);
const int kLastBin = SquaredBin(CSignalSearch::kHighestCarrierHz);

} // namespace

struct CSignalSearch::Transforms {
    double* frame = nullptr;
    fftw_complex* spectrum = nullptr; // kFrame / 2 + 1 bins
    fftw_complex* analytic = nullptr; // kFrame values, then their square's spectrum in place
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    fftw_plan squaredForward = nullptr;
    double window[kFrame];
    double plain[kFrame / 2 + 1];
    double squared[kFrame];

    Transforms()
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        frame = fftw_alloc_real(kFrame);
        spectrum = fftw_alloc_complex(kFrame / 2 + 1);
        analytic = fftw_alloc_complex(kFrame);
        if (frame && spectrum && analytic) {
            forward = fftw_plan_dft_r2c_1d(kFrame, frame, spectrum, FFTW_ESTIMATE);
            inverse = fftw_plan_dft_1d(kFrame, analytic, analytic, FFTW_BACKWARD, FFTW_ESTIMATE);
            squaredForward = fftw_plan_dft_1d(kFrame, analytic, analytic, FFTW_FORWARD, FFTW_ESTIMATE);
        }
        if (!forward || !inverse || !squaredForward) {
            Release();
            throw std::bad_alloc();
        }
        for (int i = 0; i < kFrame; ++i) window[i] = 0.5 - 0.5 * std::cos(kTwoPi * i / (kFrame - 1));
    }

    ~Transforms()
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        Release();
    }

    void Release()
    {
        for (fftw_plan* plan : {&forward, &inverse, &squaredForward}) {
            if (*plan) fftw_destroy_plan(*plan);
            *plan = nullptr;
        }
        fftw_free(analytic);
        fftw_free(spectrum);
        fftw_free(frame);
        analytic = spectrum = nullptr;
        frame = nullptr;
    }
};

CSignalSearch::CSignalSearch() : transforms_(std::make_unique<Transforms>()) { Reset(); }

CSignalSearch::~CSignalSearch() = default;

void CSignalSearch::Reset()
{
    std::fill(std::begin(transforms_->plain), std::end(transforms_->plain), 0.0);
    std::fill(std::begin(transforms_->squared), std::end(transforms_->squared), 0.0);
    frames_ = 0;
    heldHz_ = 0.0;
    challenges_ = 0;
    faded_ = 0;
}

void CSignalSearch::Update(const double* frame)
{
    Transforms& t = *transforms_;
    for (int i = 0; i < kFrame; ++i) t.frame[i] = t.window[i] * frame[i];
    fftw_execute(t.forward);

    // The analytic signal: positive frequencies doubled, the rest dropped (DC too).
    for (int k = 0; k < kFrame; ++k) {
        const bool positive = k > 0 && k < kFrame / 2;
        t.analytic[k][0] = positive ? 2.0 * t.spectrum[k][0] : 0.0;
        t.analytic[k][1] = positive ? 2.0 * t.spectrum[k][1] : 0.0;
    }
    fftw_execute(t.inverse);
    for (int n = 0; n < kFrame; ++n) {
        const double re = t.analytic[n][0] / kFrame;
        const double im = t.analytic[n][1] / kFrame;
        t.analytic[n][0] = re * re - im * im;
        t.analytic[n][1] = 2.0 * re * im;
    }
    fftw_execute(t.squaredForward);

    frames_ = std::min(frames_ + 1, kAveragedFrames);
    const double take = 1.0 / frames_;
    for (int k = 0; k <= kFrame / 2; ++k) {
        const double power = t.spectrum[k][0] * t.spectrum[k][0] + t.spectrum[k][1] * t.spectrum[k][1];
        t.plain[k] += take * (power - t.plain[k]);
    }
    for (int k = kFirstBin - kFollowBins; k <= kLastBin + kFollowBins; ++k) {
        const double power = t.analytic[k][0] * t.analytic[k][0] + t.analytic[k][1] * t.analytic[k][1];
        t.squared[k] += take * (power - t.squared[k]);
    }

    // The held carrier drifts with Doppler; its line is followed while it lasts.
    if (heldHz_ > 0.0) {
        const Line near = LineNear(heldHz_);
        if (near.strength >= DetectionThreshold()) heldHz_ = near.hz;
    }
}

double CSignalSearch::DetectionThreshold() const
{
    return frames_ < kEarlyFrames ? kEarlyLineThreshold : kLineThreshold;
}

double CSignalSearch::BandMean() const
{
    double sum = 0.0;
    for (int k = kFirstBin; k <= kLastBin; ++k) sum += transforms_->squared[k];
    return sum / (kLastBin - kFirstBin + 1);
}

// The bin against the mean of the searched band.
double CSignalSearch::Strength(int bin, double bandMean) const
{
    return bandMean > 0.0 ? transforms_->squared[bin] / bandMean : 0.0;
}

// A BPSK signal has next to no power at its carrier and most of it in lobes about
// 400 Hz either side; a steady tone has its power at the line.
bool CSignalSearch::IsSteadyTone(double hz) const
{
    const double* plain = transforms_->plain;
    const int centre = static_cast<int>(std::lround(hz / kBinHz));
    double atCarrier = 0.0;
    for (int k = centre - 1; k <= centre + 1; ++k) atCarrier = std::max(atCarrier, plain[k]);
    double lobes = 0.0;
    int count = 0;
    for (int k = static_cast<int>((hz - kLobeFarHz) / kBinHz); k <= static_cast<int>((hz + kLobeFarHz) / kBinHz); ++k) {
        if (k < 1 || k >= kFrame / 2 || std::fabs(k * kBinHz - hz) < kLobeNearHz) continue;
        lobes += plain[k];
        ++count;
    }
    return count > 0 && atCarrier > lobes / count;
}

CSignalSearch::Line CSignalSearch::StrongestCarrierLine() const
{
    const double* squared = transforms_->squared;
    const double mean = BandMean();
    Line best;
    for (int k = kFirstBin; k <= kLastBin; ++k) {
        if (squared[k] < squared[k - 1] || squared[k] < squared[k + 1]) continue; // not a peak
        const double strength = Strength(k, mean);
        if (strength <= best.strength || strength < DetectionThreshold() || IsSteadyTone(CarrierHz(k))) continue;
        best.hz = CarrierHz(k);
        best.strength = strength;
    }
    return best;
}

CSignalSearch::Line CSignalSearch::LineNear(double hz) const
{
    const double* squared = transforms_->squared;
    const int centre = SquaredBin(hz);
    int best = centre;
    for (int k = centre - kFollowBins; k <= centre + kFollowBins; ++k) {
        if (squared[k] > squared[best]) best = k;
    }
    return {CarrierHz(best), Strength(best, BandMean())};
}

int CSignalSearch::LineHz() const { return static_cast<int>(std::lround(StrongestCarrierLine().hz)); }

double CSignalSearch::LineStrength() const { return StrongestCarrierLine().strength; }

int CSignalSearch::Choose(int templateHz, int receiveHz)
{
    const Line line = StrongestCarrierLine();
    double candidateHz = 0.0;
    if (line.strength > 0.0) {
        // the template's own result where it found this carrier, to its bin
        const bool agrees = templateHz > 0 && std::fabs(templateHz - line.hz) <= kBinHz;
        candidateHz = agrees ? templateHz : line.hz;
    } else if (heldHz_ <= 0.0 && templateHz > 0) {
        candidateHz = templateHz; // nothing better known
    }

    // A held carrier whose line has gone for several intervals is given up, so that
    // the next carrier found is taken at once.
    if (heldHz_ > 0.0) {
        faded_ = LineNear(heldHz_).strength < DetectionThreshold() ? faded_ + 1 : 0;
        if (faded_ >= kIntervalsToMove) {
            heldHz_ = 0.0;
            faded_ = challenges_ = 0;
        }
    }
    if (candidateHz > 0.0) {
        if (heldHz_ <= 0.0 || std::fabs(candidateHz - heldHz_) <= kNearHz) {
            heldHz_ = candidateHz;
            challenges_ = 0;
        } else {
            const bool outdone = line.strength > kStrongerBy * LineNear(heldHz_).strength;
            challenges_ = outdone ? challenges_ + 1 : 0;
            if (challenges_ >= kIntervalsToMove) {
                heldHz_ = candidateHz;
                challenges_ = 0;
            }
        }
    }
    if (heldHz_ <= 0.0 || std::fabs(heldHz_ - receiveHz) <= kNearHz) return -1;
    return static_cast<int>(std::lround(heldHz_));
}
