#include "IqCarrierSearch.h"

#include <algorithm>
#include <cmath>

namespace {

// The Manchester spectrum's main lobes lie about 400 Hz either side of the carrier.
constexpr double kLobeNearHz = 200.0;
constexpr double kLobeFarHz = 600.0;
// Idle bytes repeat every 20 ms, so a steady tone beside the signal leaves in the
// squared spectrum a comb of lines 50 Hz apart (the signal times the tone): each has a
// neighbour as strong, with a valley between. The signal's own line stands alone, or,
// drifting, has the smear of its past beside it, which fills the valley.
constexpr double kCombSpacingHz = 50.0;
constexpr double kNeighbourShare = 0.5; // of the line, from which a neighbour counts
constexpr double kValleyShare = 0.25;   // of the neighbour, below which the valley is one

int FrameFor(double rateHz, double binHz)
{
    int size = 64;
    while (size < rateHz / binHz) size *= 2;
    return size;
}

} // namespace

CIqCarrierSearch::CIqCarrierSearch(double rateHz)
    : rateHz_(rateHz),
      frameSamples_(FrameFor(rateHz, kWantedBinHz)),
      transform_(frameSamples_),
      frame_(static_cast<size_t>(frameSamples_)),
      power_(static_cast<size_t>(frameSamples_)),
      plain_(static_cast<size_t>(frameSamples_)),
      squared_(static_cast<size_t>(frameSamples_))
{
    Reset();
}

void CIqCarrierSearch::Reset()
{
    std::fill(plain_.begin(), plain_.end(), 0.0);
    std::fill(squared_.begin(), squared_.end(), 0.0);
    filled_ = 0;
    frames_ = 0;
}

void CIqCarrierSearch::Update(const std::complex<float>* samples, int count)
{
    while (count > 0) {
        const int taken = std::min(count, frameSamples_ - filled_);
        std::copy(samples, samples + taken, frame_.begin() + filled_);
        filled_ += taken;
        samples += taken;
        count -= taken;
        if (filled_ < frameSamples_) return;
        filled_ = 0;
        // the first frames are averaged evenly, so that the first searches see a line
        frames_ = std::min(frames_ + 1, kAveragedFrames);
        const double take = 1.0 / frames_;
        transform_.Power(frame_.data(), power_.data());
        for (int k = 0; k < frameSamples_; ++k) plain_[k] += take * (power_[k] - plain_[k]);
        transform_.SquaredPower(frame_.data(), power_.data());
        for (int k = 0; k < frameSamples_; ++k) squared_[k] += take * (power_[k] - squared_[k]);
    }
}

int CIqCarrierSearch::Wrap(long long bin) const
{
    const long long n = frameSamples_;
    return static_cast<int>(((bin % n) + n) % n);
}

// A BPSK signal has next to no power at its carrier and most of it in lobes about
// 400 Hz either side; a steady tone has its power at the line.
bool CIqCarrierSearch::IsSteadyTone(double hz) const
{
    const double binHz = BinHz();
    const long long centre = std::llround(hz / binHz);
    double atCarrier = 0.0;
    for (long long k = centre - 1; k <= centre + 1; ++k) atCarrier = std::max(atCarrier, plain_[Wrap(k)]);
    double lobes = 0.0;
    int count = 0;
    for (long long k = std::llround((hz - kLobeFarHz) / binHz); k <= std::llround((hz + kLobeFarHz) / binHz); ++k) {
        if (std::fabs(k * binHz - hz) < kLobeNearHz) continue;
        lobes += plain_[Wrap(k)];
        ++count;
    }
    return count > 0 && atCarrier > lobes / count;
}

bool CIqCarrierSearch::StandsAlone(long long bin) const
{
    const long long apart = std::llround(kCombSpacingHz / BinHz());
    const double line = squared_[Wrap(bin)];
    for (const int side : {-1, 1}) {
        double neighbour = 0.0;
        for (long long k = apart - 1; k <= apart + 1; ++k)
            neighbour = std::max(neighbour, squared_[Wrap(bin + side * k)]);
        double valley = neighbour;
        for (long long k = apart / 2 - 1; k <= apart / 2 + 1; ++k)
            valley = std::min(valley, squared_[Wrap(bin + side * k)]);
        if (neighbour >= kNeighbourShare * line && valley < kValleyShare * neighbour) return false;
    }
    return true;
}

// The squared bins of the carriers between lowHz and highHz (a carrier at f leaves its
// line at 2f) and their mean power; false when there is nothing to go by.
bool CIqCarrierSearch::SquaredBand(double lowHz, double highHz, long long* first, long long* last, double* mean) const
{
    if (frames_ == 0) return false;
    *first = static_cast<long long>(std::ceil(2.0 * lowHz / BinHz()));
    *last = static_cast<long long>(std::floor(2.0 * highHz / BinHz()));
    if (*last - *first < 2) return false;
    double sum = 0.0;
    for (long long k = *first; k <= *last; ++k) sum += squared_[Wrap(k)];
    *mean = sum / static_cast<double>(*last - *first + 1);
    return *mean > 0.0;
}

CIqCarrierSearch::Line CIqCarrierSearch::Strongest(double lowHz, double highHz) const
{
    Line best;
    long long first = 0;
    long long last = 0;
    double mean = 0.0;
    if (!SquaredBand(lowHz, highHz, &first, &last, &mean)) return best;
    const double binHz = BinHz();
    for (long long k = first + 1; k < last; ++k) {
        const double here = squared_[Wrap(k)];
        if (here < squared_[Wrap(k - 1)] || here < squared_[Wrap(k + 1)]) continue; // not a peak
        const double strength = here / mean;
        if (strength <= best.strength || strength < Threshold()) continue;
        const double hz = 0.5 * k * binHz;
        if (IsSteadyTone(hz) || !StandsAlone(k)) continue;
        best.hz = hz;
        best.strength = strength;
    }
    return best;
}
