#include "BoundaryLine.h"

#include <algorithm>

namespace {

constexpr double kOpenBoundaryVariance = 9.0;         // samples²: anywhere in the chip
constexpr double kOpenPeriodVariance = 0.005 * 0.005; // 500 ppm
// What the line may wander in a chip: the boundary hardly at all, the period by
// about 0.03 ppm in a second (a random walk; a pass's Doppler moves the bit rate
// by up to about 0.3 ppm a second, which the boundaries then show).
constexpr double kBoundaryWander = 1e-10;
constexpr double kPeriodWander = 1e-16;
constexpr double kLeastPeriodVariance = 1e-18;

} // namespace

void CBoundaryLine::Open()
{
    boundaryVariance_ = kOpenBoundaryVariance;
    covariance_ = 0.0;
    periodVariance_ = kOpenPeriodVariance;
}

void CBoundaryLine::Reset()
{
    period_ = kSamplesPerChip;
    Open();
}

double CBoundaryLine::Growth() const { return 2.0 * covariance_ + periodVariance_ + kBoundaryWander; }

void CBoundaryLine::Predict()
{
    boundaryVariance_ = std::min(boundaryVariance_ + Growth(), kOpenBoundaryVariance);
    covariance_ += periodVariance_;
    periodVariance_ = std::min(periodVariance_ + kPeriodWander, kOpenPeriodVariance);
}

double CBoundaryLine::Update(double error, double slope, double variance)
{
    const double total = slope * slope * boundaryVariance_ + variance;
    if (total <= 0.0) return 0.0;
    const double boundaryGain = boundaryVariance_ * slope / total;
    const double periodGain = covariance_ * slope / total;
    MovePeriod(periodGain * error);
    periodVariance_ -= periodGain * slope * covariance_;
    covariance_ -= boundaryGain * slope * covariance_;
    boundaryVariance_ -= boundaryGain * slope * boundaryVariance_;
    return boundaryGain * error;
}

void CBoundaryLine::Follow(double shift, double variance)
{
    const double regression = covariance_ / boundaryVariance_;
    MovePeriod(regression * shift);
    periodVariance_ =
        std::max(periodVariance_ + regression * regression * (variance - boundaryVariance_), kLeastPeriodVariance);
    covariance_ = regression * variance;
    boundaryVariance_ = variance;
}

void CBoundaryLine::MovePeriod(double change)
{
    const double shortest = kSamplesPerChip / (1.0 + kLargestErrorPpm * 1e-6);
    const double longest = kSamplesPerChip / (1.0 - kLargestErrorPpm * 1e-6);
    period_ = std::clamp(period_ + change, shortest, longest);
}
