#include "ChipClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEnergyTake = 1.0 / 64.0;
constexpr double kStartAgainBelow = 0.1; // quality: no chips, or the boundary half a chip off
// The line is judged by the samples about the cut once it is known to within
// this, in samples, and by Gardner's detector again when that grows past the second.
constexpr double kBySamplesBelow = 0.3;
constexpr double kByGardnerAbove = 0.5;
// The cut is decided for good this many samples past it, where the first samples
// of the next chip tell its sign; the boundary is judged a sample after the whole
// next chip is in.
constexpr int kDecisionDelay = 4;
constexpr double kJudgeDelay = 1.0;

double Norm(double i, double q) { return i * i + q * q; }

} // namespace

void CChipClock::Reset()
{
    edges_ = nextEdges_;
    for (int k = 0; k < kRingSize; ++k) ringI_[k] = ringQ_[k] = 0.0;
    newest_ = 0;
    boundary_ = kSamplesPerChip;
    waiting_ = 0;
    planned_ = false;
    undecided_ = false;
    deciding_ = 0.0;
    decidingStart_ = 0.0;
    decidedI_ = decidedQ_ = 0.0;
    cut_ = 0;
    lastCut_ = 0;
    chipI_ = chipQ_ = 0.0;
    carrierLocked_ = false;
    onEnergy_ = offEnergy_ = changeEnergy_ = 0.0;
    amplitude_ = chipSpread_ = 0.0;
    line_.Reset();
    StartAgain();
}

void CChipClock::StartAgain()
{
    line_.Open();
    gardnerNoise_ = line_.BoundaryVariance();
    bySamples_ = false;
}

double CChipClock::BoundaryUncertainty() const { return std::sqrt(line_.BoundaryVariance()); }

double CChipClock::Quality() const { return onEnergy_ > 0.0 ? 1.0 - offEnergy_ / onEnergy_ : 0.0; }

bool CChipClock::Sample(double i, double q)
{
    newest_ = (newest_ + 1) & (kRingSize - 1);
    ringI_[newest_] = i;
    ringQ_[newest_] = q;
    boundary_ -= 1.0;
    deciding_ -= 1.0;
    decidingStart_ -= 1.0;
    for (int k = 0; k < waiting_; ++k) cutBoundaries_[k] -= 1.0;
    lastCut_ -= 1;
    cut_ -= 1;
    if (waiting_ > 0 && cutBoundaries_[0] + line_.Period() + kJudgeDelay <= 0.0) {
        const double boundary = cutBoundaries_[0];
        cutBoundaries_[0] = cutBoundaries_[1];
        --waiting_;
        Judge(boundary);
    }
    if (edges_ == ChipEdges::kRounded) return CutBetweenSamples();
    if (undecided_ && Nearest(deciding_) + kDecisionDelay <= 0) Decide();
    if (!planned_) Plan();
    if (!planned_ || cut_ > 0) return false;
    HandOut();
    return true;
}

int CChipClock::Nearest(double boundary) const
{
    return static_cast<int>(std::floor(boundary + (bySamples_ ? gridLead_ : 0.0) + 0.5));
}

// When the earliest cut the next boundary may get comes up: which it gets for now,
// the sample nearest the line or one either side, by the grid's chances.
void CChipClock::Plan()
{
    const int nearest = Nearest(boundary_);
    if (nearest - 1 > 0) return;
    int cut = nearest + (bySamples_ ? grid_.Favoured(boundary_ + gridLead_) : 0);
    // a chip of less than half or more than one and a half chips is a wild start
    cut = std::clamp(cut, lastCut_ + kSamplesPerChip / 2, lastCut_ + kSamplesPerChip * 3 / 2);
    cut_ = std::max(cut, 0);
    planned_ = true;
}

// The chip up to the cut handed out for now.
void CChipClock::HandOut()
{
    if (undecided_) Decide();
    planned_ = false;
    HandOutChip(WholeSamples(lastCut_, cut_));
}

// The chip handed out for now, to be decided later; the line moves on to the next boundary.
void CChipClock::HandOutChip(const Sum& chip)
{
    chipI_ = chip.i;
    chipQ_ = chip.q;
    deciding_ = boundary_;
    undecided_ = true;
    if (waiting_ < kWaiting) cutBoundaries_[waiting_++] = boundary_;
    boundary_ += line_.Period();
}

// A few samples on, the cut decided for good: the grid's chances and what the two
// samples about the cut say, against the chips either side (the one before whole,
// the one after by its first samples).
void CChipClock::Decide()
{
    undecided_ = false;
    const int nearest = Nearest(deciding_);
    int cut = nearest;
    if (bySamples_) {
        const Sum before = WholeSamples(nearest - kSamplesPerChip, nearest - 1);
        const Sum after = WholeSamples(nearest + 1, nearest + kDecisionDelay);
        std::array<double, 3> likelihood = {1.0, 1.0, 1.0};
        if ((before.i < 0.0) != (after.i < 0.0)) likelihood = SampleLikelihood(nearest, before.i < 0.0 ? -1.0 : 1.0);
        cut = nearest + grid_.Favoured(deciding_ + gridLead_, likelihood);
    }
    cut = std::min(std::clamp(cut, lastCut_ + kSamplesPerChip / 2, lastCut_ + kSamplesPerChip * 3 / 2), 0);
    const Sum chip = WholeSamples(lastCut_, cut);
    decidedI_ = chip.i;
    decidedQ_ = chip.q;
    lastCut_ = cut;
}

// Rounded edges: the chip handed out when the line's boundary has passed, and
// decided again on the line as it stands a few samples later.
bool CChipClock::CutBetweenSamples()
{
    if (undecided_ && deciding_ + kDecisionDelay <= 0.0) DecideWindow();
    if (boundary_ > 0.0) return false;
    if (undecided_) DecideWindow();
    // the chip begins where the one before ended: the boundary last cut
    decidingStart_ = deciding_;
    HandOutChip(Window(deciding_, boundary_ - deciding_));
    return true;
}

void CChipClock::DecideWindow()
{
    undecided_ = false;
    const Sum chip = Window(decidingStart_, deciding_ - decidingStart_);
    decidedI_ = chip.i;
    decidedQ_ = chip.q;
    lastCut_ = static_cast<int>(std::floor(deciding_ + 0.5));
}

// The sum of the mixed samples over [from, from + length); a sample partly inside
// counts in part.
CChipClock::Sum CChipClock::Window(double from, double length) const
{
    const double to = from + length;
    Sum sum;
    for (int j = static_cast<int>(std::floor(from)); j < to; ++j) {
        const double part = std::min(to, j + 1.0) - std::max(from, static_cast<double>(j));
        sum.i += part * ringI_[RingIndex(j)];
        sum.q += part * ringQ_[RingIndex(j)];
    }
    return sum;
}

CChipClock::Sum CChipClock::WholeSamples(int from, int to) const
{
    Sum sum;
    for (int j = from; j < to; ++j) {
        sum.i += ringI_[RingIndex(j)];
        sum.q += ringQ_[RingIndex(j)];
    }
    return sum;
}

// A chip after the boundary passed: the grid and the line take in what the whole
// chips either side of it say.
void CChipClock::JudgeBySamples(double boundary, const Sum& before, const Sum& after)
{
    if ((before.i < 0.0) == (after.i < 0.0)) return; // the chip sign stays: nothing to see
    const double position = boundary + gridLead_;
    const int nearest = static_cast<int>(std::floor(position + 0.5));
    grid_.Weigh(position, SampleLikelihood(nearest, before.i < 0.0 ? -1.0 : 1.0));
    gridLead_ += grid_.Recentre();
    double mean = 0.0;
    double variance = 0.0;
    grid_.Moments(&mean, &variance);
    const double shift = gridLead_ + mean; // from the clock's line to the grid's mean
    line_.Follow(shift, variance);
    Shift(shift);
}

// The likelihood of the samples [cut - 1, cut) and [cut, cut + 1) for the
// boundary a sample earlier, at the cut and a sample later (the largest 1). Each
// sample's in-phase part is (1 + cos 2φ)·amplitude times its chip's sign, plus
// noise whose variance is (1 + cos 2φ) times that of a sample of weight 1: the
// log-likelihood of either chip is then 2·(in-phase part · sign)/(amplitude·noise),
// whatever the weight.
std::array<double, 3> CChipClock::SampleLikelihood(int cut, double chipSign) const
{
    const double noise = chipSpread_ / (CBoundaryLine::kSamplesPerChip * amplitude_ * amplitude_);
    const double scale = 2.0 * chipSign / (amplitude_ * noise);
    const double later = scale * ringI_[RingIndex(cut)];        // the sample after the cut, still before
    const double earlier = -scale * ringI_[RingIndex(cut - 1)]; // the sample before the cut, already after
    const double top = std::max({0.0, later, earlier});
    return {std::exp(earlier - top), std::exp(-top), std::exp(later - top)};
}

void CChipClock::Judge(double boundary)
{
    const double period = line_.Period();
    const Sum before = Window(boundary - period, period);
    const Sum after = Window(boundary, period);
    const Sum across = Window(boundary - 0.5 * period, period);
    line_.Predict();
    if (bySamples_) grid_.Spread(line_.Growth());
    onEnergy_ += kEnergyTake * (Norm(before.i, before.q) - onEnergy_);
    offEnergy_ += kEnergyTake * (Norm(across.i, across.q) - offEnergy_);
    changeEnergy_ += kEnergyTake * (Norm(before.i - after.i, before.q - after.q) - changeEnergy_);
    if (changeEnergy_ <= 0.0) return; // silence
    if (Quality() < kStartAgainBelow) StartAgain();
    if (carrierLocked_) {
        const double share = std::fabs(before.i) / line_.Period();
        amplitude_ += kEnergyTake * (share - amplitude_);
        const double spread = std::fabs(before.i) - line_.Period() * amplitude_;
        chipSpread_ += kEnergyTake * (spread * spread - chipSpread_);
    }

    const bool decided = carrierLocked_ && amplitude_ > 0.0 && chipSpread_ > 0.0;
    const double uncertainty = BoundaryUncertainty();
    if (edges_ == ChipEdges::kRounded || !decided || uncertainty > kByGardnerAbove) {
        bySamples_ = false;
    } else if (!bySamples_ && uncertainty < kBySamplesBelow) {
        grid_.Start(uncertainty);
        gridLead_ = 0.0;
        bySamples_ = true;
    }
    if (bySamples_) {
        JudgeBySamples(boundary, before, after);
    } else {
        JudgeByGardner(before, after, across);
    }
}

// Gardner's detector, in samples: how much later than thought the boundary lies,
// from the window across it times the change from the chip before to the chip
// after, over that change's average power.
void CChipClock::JudgeByGardner(const Sum& before, const Sum& after, const Sum& across)
{
    const double changeI = before.i - after.i;
    const double changeQ = before.q - after.q;
    const double lateBy = line_.Period() * (across.i * changeI + across.q * changeQ) / changeEnergy_;
    const double error = std::clamp(lateBy, -0.5 * line_.Period(), 0.5 * line_.Period());
    gardnerNoise_ += kEnergyTake * (error * error - gardnerNoise_);
    Shift(line_.Update(error, 1.0, gardnerNoise_));
}

// The line moves; the grid stays where it is, so its lead changes.
void CChipClock::Shift(double samples)
{
    boundary_ += samples;
    deciding_ += samples;
    decidingStart_ += samples;
    for (int k = 0; k < waiting_; ++k) cutBoundaries_[k] += samples;
    gridLead_ -= samples;
}
