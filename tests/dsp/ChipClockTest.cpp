// The chip clock fed with the window energies of rectangular chips whose ends lie
// anywhere between two samples.
#include "ChipClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Distance from a to b round a chip of ten samples, -5 to 5.
double AroundTheChip(double a, double b) { return std::remainder(a - b, 10.0); }

// Samples of random ±1 chips ten samples long, the first chip ending at firstEnd;
// each sample is the chips' average over its own sampling interval [n, n + 1).
std::vector<double> Chips(double firstEnd, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<double> signs(static_cast<size_t>(count) + 2);
    for (double& s : signs) s = (random() & 1) ? 1.0 : -1.0;
    const auto chipAt = [&](double t) { return signs[static_cast<size_t>(std::floor((t - firstEnd) / 10.0) + 1)]; };
    std::vector<double> samples;
    for (int n = 0; n < 10 * count; ++n) {
        const double boundary = firstEnd + 10.0 * std::ceil((n - firstEnd) / 10.0);
        const double inFirst = boundary > n && boundary < n + 1 ? boundary - n : 1.0;
        samples.push_back(inFirst * chipAt(n) + (1.0 - inFirst) * chipAt(n + 1.0));
    }
    return samples;
}

} // namespace

TEST(ChipClock, FindsTheChipEndsBetweenSamplesAndHandsThemOutATenthApart)
{
    for (double end : {0.0, 0.3, 0.5, 0.8, 4.6, 9.9}) {
        SCOPED_TRACE(end);
        CChipClock clock;
        clock.Reset();
        const std::vector<double> samples = Chips(end, 1500, 5);
        double window = 0.0;
        double lastEnd = -1.0;
        double largestStep = 0.0;
        double smallestStep = 100.0;
        double worstLateError = 0.0;
        for (size_t n = 0; n < samples.size(); ++n) {
            window += samples[n] - (n >= 10 ? samples[n - 10] : 0.0);
            if (!clock.Sample(window * window)) continue;
            const double handedOut = static_cast<double>(n) + clock.ChipEndFraction();
            if (lastEnd >= 0.0) {
                largestStep = std::max(largestStep, handedOut - lastEnd);
                smallestStep = std::min(smallestStep, handedOut - lastEnd);
            }
            lastEnd = handedOut;
            if (n > samples.size() / 2) {
                worstLateError = std::max(worstLateError, std::fabs(AroundTheChip(handedOut, end)));
            }
        }
        EXPECT_NEAR(AroundTheChip(clock.EstimatedEnd(), end), 0.0, 0.05);
        EXPECT_LT(worstLateError, 0.05) << "the ends handed out follow the estimate";
        EXPECT_GE(smallestStep, 9.5) << "no chip taken twice";
        EXPECT_LE(largestStep, 10.5) << "no chip skipped";
    }
}

TEST(ChipClock, SilenceLeavesTheClockTickingEveryTenSamples)
{
    CChipClock clock;
    clock.Reset();
    std::vector<int> ends;
    for (int n = 0; n < 100; ++n) {
        if (clock.Sample(0.0)) ends.push_back(n);
    }
    ASSERT_EQ(ends.size(), 9u);
    for (size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], 10);
}
