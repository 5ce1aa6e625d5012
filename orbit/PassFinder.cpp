/*
 * Finds the first pass from a start time. Next samples the elevation once per coarse step. A pass
 * starts at the first sample at or above the minimum, or at a sampled local peak whose refined top
 * reaches it; Crossing then bisects for AOS. FinishPass steps on to LOS and refines the top with
 * Peak. Height is the only route to the ElevationSource and measures elevation relative to the
 * minimum, so zero marks a crossing. Next stores the start and the minimum in from_ and
 * minElevationDeg_, which Height reads, so the helpers are only meaningful inside a call of Next.
 */
#include "PassFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbit {
namespace {

constexpr double kCrossingToleranceS = 0.01;
constexpr double kPeakToleranceS = 0.05;
// LOS may lie up to a day past until; a pass still up then is cut at limitS and flagged
// endsBeyondSearch.
constexpr double kLosSearchBeyondEndS = 86400.0;

} // namespace

Sgp4Error PassFinder::Height(double s, double* height)
{
    double elevation = 0.0;
    const Sgp4Error error = source_.ElevationDeg(AddSeconds(from_, s), &elevation);
    *height = elevation - minElevationDeg_;
    return error;
}

Sgp4Error PassFinder::Crossing(double below, double above, double* crossing)
{
    // Only the sign of the height picks the half that is kept, so the bracket may run either way
    // in time. Example: below 0, above 30 s: middle 15 replaces above if it is up, else below;
    // after 12 halvings 30 s shrinks to about 7 ms.
    while (std::fabs(above - below) > kCrossingToleranceS) {
        const double middle = 0.5 * (below + above);
        double height = 0.0;
        if (const Sgp4Error error = Height(middle, &height); error != Sgp4Error::kNone) return error;
        (height >= 0.0 ? above : below) = middle;
    }
    // the first moment at or above the minimum, or the last one of it
    *crossing = above;
    return Sgp4Error::kNone;
}

Sgp4Error PassFinder::Peak(double a, double b, double* peakS, double* peakHeight)
{
    // Golden-section search, ratio about 0.618: for a 0 and b 60 the inner points are c 22.9 and d
    // 37.1. Each step keeps one inner point and its height, so it costs one new Height call, and
    // it keeps the bracket around a single top.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double hc = 0.0, hd = 0.0;
    if (const Sgp4Error error = Height(c, &hc); error != Sgp4Error::kNone) return error;
    if (const Sgp4Error error = Height(d, &hd); error != Sgp4Error::kNone) return error;
    while (b - a > kPeakToleranceS) {
        if (hc >= hd) {
            b = d;
            d = c;
            hd = hc;
            c = b - ratio * (b - a);
            if (const Sgp4Error error = Height(c, &hc); error != Sgp4Error::kNone) return error;
        } else {
            a = c;
            c = d;
            hc = hd;
            d = a + ratio * (b - a);
            if (const Sgp4Error error = Height(d, &hd); error != Sgp4Error::kNone) return error;
        }
    }
    *peakS = hc >= hd ? c : d;
    *peakHeight = std::max(hc, hd);
    return Sgp4Error::kNone;
}

Sgp4Error PassFinder::FinishPass(double aosS, double limitS, Pass* pass)
{
    // step to the first sample below the minimum, remembering the highest
    double bestS = aosS;
    double bestHeight = 0.0;
    if (const Sgp4Error error = Height(aosS, &bestHeight); error != Sgp4Error::kNone) return error;
    double previousS = aosS;
    double losS = limitS;
    bool set = false;
    // If no sample falls below the minimum before limitS, losS stays limitS and set stays false.
    while (previousS < limitS) {
        const double s = std::min(previousS + stepS_, limitS);
        double height = 0.0;
        if (const Sgp4Error error = Height(s, &height); error != Sgp4Error::kNone) return error;
        if (height < 0.0) {
            // The later sample is below and the earlier one up, so the returned bound is the last
            // moment at or above the minimum.
            if (const Sgp4Error error = Crossing(s, previousS, &losS); error != Sgp4Error::kNone) return error;
            set = true;
            break;
        }
        if (height > bestHeight) {
            bestHeight = height;
            bestS = s;
        }
        previousS = s;
    }
    double tcaS = bestS;
    double tcaHeight = bestHeight;
    // The top lies within a step of the best sample, clipped to the pass: bestS 120, step 30, AOS
    // 100 and LOS 400 give [100, 150].
    const double a = std::max(aosS, bestS - stepS_);
    const double b = std::min(losS, bestS + stepS_);
    if (b - a > kPeakToleranceS) {
        double peakS = 0.0, peakHeight = 0.0;
        if (const Sgp4Error error = Peak(a, b, &peakS, &peakHeight); error != Sgp4Error::kNone) return error;
        // The refined top replaces the sampled one only when it is higher.
        if (peakHeight > tcaHeight) {
            tcaS = peakS;
            tcaHeight = peakHeight;
        }
    }
    pass->aos = AddSeconds(from_, aosS);
    pass->tca = AddSeconds(from_, tcaS);
    pass->los = AddSeconds(from_, losS);
    pass->maxElevationDeg = tcaHeight + minElevationDeg_;
    pass->endsBeyondSearch = !set;
    return Sgp4Error::kNone;
}

Sgp4Error PassFinder::Next(UtcTime from, UtcTime until, double minElevationDeg, std::optional<Pass>* pass)
{
    pass->reset();
    from_ = from;
    minElevationDeg_ = minElevationDeg;
    const double endS = SecondsBetween(from, until);
    // An until before from yields no pass and no error.
    if (endS < 0.0) return Sgp4Error::kNone;
    const double limitS = endS + kLosSearchBeyondEndS;

    double height = 0.0;
    if (const Sgp4Error error = Height(0.0, &height); error != Sgp4Error::kNone) return error;
    Pass found;
    // Already up at the start: AOS is the start itself and no crossing is searched.
    if (height >= 0.0) {
        found.inProgressAtStart = true;
        if (const Sgp4Error error = FinishPass(0.0, limitS, &found); error != Sgp4Error::kNone) return error;
        *pass = found;
        return Sgp4Error::kNone;
    }

    // the last three samples: a middle one above both others brackets a peak
    double s1 = 0.0, h1 = height;
    // With h0 at minus infinity the first sample can count as a peak if the next one is no higher.
    double s0 = 0.0, h0 = -std::numeric_limits<double>::infinity(); // none before the start
    while (s1 < endS) {
        const double s2 = std::min(s1 + stepS_, endS);
        double h2 = 0.0;
        if (const Sgp4Error error = Height(s2, &h2); error != Sgp4Error::kNone) return error;
        if (h2 >= 0.0) {
            double aosS = 0.0;
            if (const Sgp4Error error = Crossing(s1, s2, &aosS); error != Sgp4Error::kNone) return error;
            if (const Sgp4Error error = FinishPass(aosS, limitS, &found); error != Sgp4Error::kNone) return error;
            *pass = found;
            return Sgp4Error::kNone;
        }
        if (h1 > h0 && h1 >= h2) {
            // a peak below the minimum at every sample: its top may still be above it
            double peakS = 0.0, peakHeight = 0.0;
            // The top lies within a step either side of s1, so [s0, s2] brackets it; at the start
            // s0 equals s1.
            if (const Sgp4Error error = Peak(s0, s2, &peakS, &peakHeight); error != Sgp4Error::kNone) return error;
            if (peakHeight >= 0.0) {
                double aosS = 0.0;
                // s0 is below the minimum and peakS above it, so the bisection finds the rise
                // before the hidden top.
                if (const Sgp4Error error = Crossing(s0, peakS, &aosS); error != Sgp4Error::kNone) return error;
                if (const Sgp4Error error = FinishPass(aosS, limitS, &found); error != Sgp4Error::kNone) return error;
                *pass = found;
                return Sgp4Error::kNone;
            }
        }
        s0 = s1;
        h0 = h1;
        s1 = s2;
        h1 = h2;
    }
    return Sgp4Error::kNone;
}

} // namespace orbit
