#include "OffsetGrid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFloor = 1e-9;
constexpr double kLeastVariance = 1e-5; // a step's own width, about

double Offset(int j, int centre) { return (j - centre) * COffsetGrid::kStep; }

} // namespace

void COffsetGrid::Start(double sigma)
{
    sigma = std::max(sigma, kStep);
    double total = 0.0;
    for (int j = 0; j < kOffsets; ++j) {
        const double x = Offset(j, kCentre) / sigma;
        chance_[j] = std::exp(-0.5 * x * x);
        total += chance_[j];
    }
    for (double& c : chance_) c = std::max(c / total, kFloor);
}

// Each chance shares a little with its neighbours: a random walk of the offset.
void COffsetGrid::Spread(double variance)
{
    const double share = std::clamp(0.5 * variance / (kStep * kStep), 0.0, 0.25);
    double previous = chance_[0];
    for (int j = 0; j < kOffsets; ++j) {
        const double here = chance_[j];
        const double next = j + 1 < kOffsets ? chance_[j + 1] : here;
        chance_[j] = (1.0 - 2.0 * share) * here + share * (previous + next);
        previous = here;
    }
}

// How much of each step's width gives the cut a sample earlier, the nearest and a
// sample later: the chances spread evenly over a step, so that a cut can be placed
// finer than the steps. The edges of the nearest cut's sample are found once for
// all the steps of a line's position.
class COffsetGrid::Shares {
public:
    explicit Shares(double position)
        : earlierBelow_(std::floor(position + 0.5) - 0.5 - position),
          laterAbove_(std::floor(position + 0.5) + 0.5 - position)
    {
    }

    std::array<double, 3> At(int j) const
    {
        constexpr double kPerStep = 1.0 / kStep; // exact: the step is a power of two
        const double low = Offset(j, kCentre) - 0.5 * kStep;
        const double earlier = Unit((earlierBelow_ - low) * kPerStep);
        const double later = Unit((low + kStep - laterAbove_) * kPerStep);
        return {earlier, 1.0 - earlier - later, later};
    }

private:
    // clamped to [0, 1] without a branch: most steps lie wholly on one side
    static double Unit(double x) { return std::min(std::max(x, 0.0), 1.0); }

    const double earlierBelow_;
    const double laterAbove_;
};

int COffsetGrid::Favoured(double position, const std::array<double, 3>& likelihood) const
{
    const Shares shares(position);
    double earlier = 0.0;
    double nearest = 0.0;
    double later = 0.0;
    for (int j = 0; j < kOffsets; ++j) {
        const std::array<double, 3> share = shares.At(j);
        earlier += chance_[j] * share[0] * likelihood[0];
        nearest += chance_[j] * share[1] * likelihood[1];
        later += chance_[j] * share[2] * likelihood[2];
    }
    if (earlier > nearest && earlier > later) return -1;
    return later > nearest ? 1 : 0;
}

void COffsetGrid::Weigh(double position, const std::array<double, 3>& likelihood)
{
    const Shares shares(position);
    double total = 0.0;
    for (int j = 0; j < kOffsets; ++j) {
        const std::array<double, 3> share = shares.At(j);
        chance_[j] *= share[0] * likelihood[0] + share[1] * likelihood[1] + share[2] * likelihood[2];
        total += chance_[j];
    }
    for (double& c : chance_) c = std::max(c / total, kFloor);
}

double COffsetGrid::Recentre()
{
    double mean = 0.0;
    double total = 0.0;
    for (int j = 0; j < kOffsets; ++j) {
        mean += chance_[j] * (j - kCentre);
        total += chance_[j];
    }
    const int steps = static_cast<int>(std::lround(mean / total));
    if (steps > 0) {
        for (int j = 0; j < kOffsets; ++j) chance_[j] = j + steps < kOffsets ? chance_[j + steps] : kFloor;
    } else if (steps < 0) {
        for (int j = kOffsets - 1; j >= 0; --j) chance_[j] = j + steps >= 0 ? chance_[j + steps] : kFloor;
    }
    return steps * kStep;
}

void COffsetGrid::Moments(double* mean, double* variance) const
{
    double total = 0.0;
    double sum = 0.0;
    double square = 0.0;
    for (int j = 0; j < kOffsets; ++j) {
        const double offset = Offset(j, kCentre);
        total += chance_[j];
        sum += chance_[j] * offset;
        square += chance_[j] * offset * offset;
    }
    *mean = sum / total;
    *variance = std::max(square / total - *mean * *mean, kLeastVariance);
}
