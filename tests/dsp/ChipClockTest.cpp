// The chip clock fed with chips on a carrier, mixed down by an oscillator on the
// carrier's phase: chips sampled as a sound card samples them (each sample wholly
// in one chip), chips whose ends fall inside samples, silence, and noise before
// the chips.
#include "ChipClock.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Mixed {
    double i = 0.0;
    double q = 0.0;
    double doubledPhaseCos = 1.0;
};

struct Chips {
    double toneHz = 1600.0;
    double clockErrorPpm = 0.0;
    double firstBoundary = 0.0; // where chip 1 begins, in samples
    double ebN0Db = 0.0;        // 0: no noise
    bool averaged = false;      // each sample the chips' average over its interval
    int noiseBefore = 0;        // samples of noise alone before the chips
    int count = 4000;
    unsigned seed = 5;
};

double ChipLength(const Chips& c) { return 10.0 / (1.0 + c.clockErrorPpm * 1e-6); }

// Random chip signs, chip k beginning at firstBoundary + (k - 1) chips.
std::vector<double> Signs(const Chips& c)
{
    std::mt19937 random(c.seed);
    std::vector<double> signs(static_cast<size_t>(c.count) + 2);
    for (double& s : signs) s = (random() & 1) ? 1.0 : -1.0;
    return signs;
}

// The chips on a tone, mixed down by an oscillator on the tone.
std::vector<Mixed> Render(const Chips& c)
{
    const std::vector<double> signs = Signs(c);
    std::mt19937 random(c.seed + 1);
    const auto chipAt = [&](double t) {
        const double k = std::floor((t - c.firstBoundary) / ChipLength(c)) + 1.0;
        return signs[static_cast<size_t>(std::max(0.0, k))];
    };
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Eb = A²/2 · 20 samples with A = 1; N0 = 2σ²
    const double sigma = c.ebN0Db > 0.0 ? std::sqrt(20.0 / (4.0 * std::pow(10.0, c.ebN0Db / 10.0))) : 0.0;
    std::vector<Mixed> mixed;
    for (int n = 0; n < c.noiseBefore; ++n) mixed.push_back({gauss(random), gauss(random), 1.0});
    const int samples = static_cast<int>(c.count * ChipLength(c));
    for (int n = 0; n < samples; ++n) {
        double chip = chipAt(n);
        if (c.averaged) {
            const double next = chipAt(n + 1.0);
            const double boundary = c.firstBoundary + ChipLength(c) * std::ceil((n - c.firstBoundary) / ChipLength(c));
            if (next != chip && boundary > n && boundary < n + 1)
                chip = (boundary - n) * chip + (n + 1 - boundary) * next;
        }
        const double phase = kTwoPi * c.toneHz * n / 8000.0;
        const double x = chip * std::cos(phase) + sigma * gauss(random);
        mixed.push_back({x * std::cos(phase), -x * std::sin(phase), std::cos(2.0 * phase)});
    }
    return mixed;
}

struct Outcome {
    int chips = 0;
    int settledChips = 0;
    // Settled cuts between chips of opposite sign that give the wrong chip a sample
    // carrying at least a quarter of the carrier's peak weight (1 + cos 2φ of 0.5;
    // a sample near the carrier's zero crossing holds almost nothing of either chip).
    int wrongCuts = 0;
    int farCuts = 0; // settled cuts more than a sample off
    int shortestChip = 100;
    int longestChip = 0;
    double rateErrorPpm = 0.0;
};

// Runs the clock over the samples; after the first settleChips, checks each cut
// against the true boundary (the first sample at or past it starts the next
// chip) where the chips either side differ: elsewhere it does not matter.
Outcome RunClock(const Chips& c, const std::vector<Mixed>& mixed, int settleChips, bool carrierLocked = true)
{
    const std::vector<double> signs = Signs(c);
    CChipClock clock;
    clock.Reset();
    clock.SetCarrierLocked(carrierLocked);
    Outcome o;
    int previousCut = -1;
    for (size_t n = 0; n < mixed.size(); ++n) {
        if (!clock.Sample(mixed[n].i, mixed[n].q)) continue;
        // the first sample of the next chip, counted from the chips' start
        const int cut = static_cast<int>(n) + 1 + clock.LastCut() - c.noiseBefore;
        const int length = cut - previousCut;
        previousCut = cut;
        if (++o.chips <= settleChips) continue;
        ++o.settledChips;
        o.shortestChip = std::min(o.shortestChip, length);
        o.longestChip = std::max(o.longestChip, length);
        const double k = std::round((cut - c.firstBoundary) / ChipLength(c));
        const double boundary = c.firstBoundary + k * ChipLength(c);
        const int right = static_cast<int>(c.averaged ? std::round(boundary) : std::ceil(boundary));
        if (std::abs(cut - right) > 1) ++o.farCuts;
        // a boundary in the middle of a sample may be cut either side of it
        if (c.averaged && std::fabs(boundary - std::floor(boundary) - 0.5) < 0.05) continue;
        const size_t chip = static_cast<size_t>(std::max(0.0, k));
        if (cut == right || signs[chip] == signs[chip + 1]) continue;
        for (int m = std::min(cut, right); m < std::max(cut, right); ++m) {
            if (mixed[static_cast<size_t>(m + c.noiseBefore)].doubledPhaseCos >= -0.5) {
                ++o.wrongCuts;
                break;
            }
        }
    }
    o.rateErrorPpm = clock.ChipRateErrorPpm();
    return o;
}

} // namespace

// Chips as a sound card samples them, with the clock off by up to 500 ppm either
// way, on a carrier that is locked to the chips (1600 Hz: the samples about each
// boundary have the same, uneven carrier weights) or not: once settled every
// chip is cut at its true boundary and the rate is learnt.
TEST(ChipClock, CutsEveryChipAtItsBoundaryAndLearnsTheRate)
{
    for (double ppm : {-500.0, -120.0, -7.0, 0.0, 3.0, 45.0, 260.0, 500.0}) {
        for (double toneHz : {1600.0, 1655.0, 730.0}) {
            SCOPED_TRACE(std::to_string(ppm) + " ppm, " + std::to_string(toneHz) + " Hz");
            Chips c;
            c.clockErrorPpm = ppm;
            c.toneHz = toneHz;
            c.firstBoundary = 3.3;
            const Outcome o = RunClock(c, Render(c), 1500);
            EXPECT_EQ(o.wrongCuts, 0);
            // at a few ppm the chips jump a sample too seldom to show their rate
            if (std::fabs(ppm) >= 45.0) {
                EXPECT_NEAR(o.rateErrorPpm, ppm, 2.0 + 0.01 * std::fabs(ppm));
            }
            EXPECT_GE(o.shortestChip, 9);
            EXPECT_LE(o.longestChip, 11);
        }
    }
}

// In noise the clock still cuts almost every chip where it belongs: a cut a sample
// off costs its bit a dB or more, so they must be rare.
TEST(ChipClock, CutsNoisyChipsAtTheirBoundaries)
{
    for (double ppm : {-300.0, -60.0, 0.0, 20.0, 150.0, 480.0}) {
        SCOPED_TRACE(std::to_string(ppm) + " ppm");
        Chips c;
        c.clockErrorPpm = ppm;
        c.ebN0Db = 10.0;
        c.count = 12000;
        c.firstBoundary = 7.8;
        const Outcome o = RunClock(c, Render(c), 3000);
        EXPECT_LT(o.wrongCuts, o.settledChips / 200) << o.wrongCuts << " of " << o.settledChips;
    }
}

// A sample that straddles two chips holds both: the cut belongs at the sample
// edge nearest the boundary.
TEST(ChipClock, CutsChipsThatEndInsideSamplesAtTheNearestSampleEdge)
{
    for (double ppm : {0.0, 100.0, -350.0}) {
        for (double first : {0.3, 0.5, 0.8, 4.6}) {
            SCOPED_TRACE(std::to_string(ppm) + " ppm, first boundary " + std::to_string(first));
            Chips c;
            c.clockErrorPpm = ppm;
            c.firstBoundary = first;
            c.averaged = true;
            const Outcome o = RunClock(c, Render(c), 1500);
            // a boundary within a hair of a sample's middle may go either way
            EXPECT_LE(o.wrongCuts, o.settledChips / 100);
        }
    }
}

// Without the carrier's phase the clock follows Gardner's detector alone, which
// learns the rate more slowly from the noisier windows: the cuts keep to the
// boundaries, mostly on the right sample, seldom more than one off.
TEST(ChipClock, FollowsTheChipsBeforeTheCarrierIsLocked)
{
    for (double ppm : {-400.0, 0.0, 250.0}) {
        for (unsigned seed : {2u, 5u}) {
            SCOPED_TRACE(std::to_string(ppm) + " ppm, seed " + std::to_string(seed));
            Chips c;
            c.clockErrorPpm = ppm;
            c.ebN0Db = 14.0;
            c.firstBoundary = 5.5;
            c.seed = seed;
            c.count = 6000;
            const Outcome o = RunClock(c, Render(c), 2000, false);
            EXPECT_LT(o.farCuts, o.settledChips / 100);
            EXPECT_LT(o.wrongCuts, o.settledChips / 4);
            EXPECT_NEAR(o.rateErrorPpm, ppm, 60.0);
        }
    }
}

TEST(ChipClock, SilenceLeavesTheClockCuttingEveryTenSamples)
{
    CChipClock clock;
    clock.Reset();
    clock.SetCarrierLocked(true);
    std::vector<int> cuts;
    for (int n = 0; n < 200; ++n) {
        if (!clock.Sample(0.0, 0.0)) continue;
        cuts.push_back(n + 1 + clock.LastCut());
        EXPECT_EQ(clock.ChipI(), 0.0);
    }
    ASSERT_GE(cuts.size(), 15u);
    for (size_t i = 1; i < cuts.size(); ++i) EXPECT_EQ(cuts[i] - cuts[i - 1], 10);
}

// Noise first (the clock wanders and keeps starting again), then chips wherever
// it has wandered to: it finds them.
TEST(ChipClock, FindsChipsThatAppearAfterNoise)
{
    for (double first : {0.0, 5.0}) {
        SCOPED_TRACE(first);
        Chips c;
        c.clockErrorPpm = 200.0;
        c.ebN0Db = 12.0;
        c.firstBoundary = first;
        c.noiseBefore = 40000;
        const Outcome o = RunClock(c, Render(c), 40000 / 10 + 1000);
        EXPECT_EQ(o.farCuts, 0);
        EXPECT_LT(o.wrongCuts, o.settledChips / 200);
    }
}

// Told that the edges are rounded, the clock sums each chip between two boundaries
// of its line, sharing a sample that a boundary cuts by where it cuts: with the
// boundaries anywhere in the samples and the clock off, every chip settles on the
// sum between its true boundaries (within a quarter of a sample's weight: a
// boundary a sample off moves the sum by up to 1) and the rate is learnt.
TEST(ChipClock, WithRoundedEdgesSumsEachChipBetweenItsBoundaries)
{
    for (double ppm : {-400.0, 0.0, 250.0}) {
        for (double first : {0.5, 3.3}) {
            SCOPED_TRACE(std::to_string(ppm) + " ppm, first boundary " + std::to_string(first));
            Chips c;
            c.clockErrorPpm = ppm;
            c.firstBoundary = first;
            c.averaged = true;
            const std::vector<Mixed> mixed = Render(c);
            const auto trueSum = [&](double from, double to) {
                double sum = 0.0;
                for (int j = static_cast<int>(std::floor(from)); j < to; ++j)
                    sum += (std::min(to, j + 1.0) - std::max(from, static_cast<double>(j))) *
                           mixed[static_cast<size_t>(j)].i;
                return sum;
            };
            CChipClock clock;
            clock.SetEdges(ChipEdges::kRounded);
            clock.Reset();
            clock.SetCarrierLocked(true);
            int chips = 0;
            double farthest = 0.0;
            for (size_t n = 0; n < mixed.size(); ++n) {
                if (!clock.Sample(mixed[n].i, mixed[n].q) || ++chips <= 1500) continue;
                // the chip decided ends at the boundary nearest the last cut
                const double k = std::round((static_cast<double>(n) + 1.0 + clock.LastCut() - first) / ChipLength(c));
                const double end = first + k * ChipLength(c);
                farthest = std::max(farthest, std::fabs(clock.DecidedI() - trueSum(end - ChipLength(c), end)));
            }
            EXPECT_LT(farthest, 0.25);
            EXPECT_NEAR(clock.ChipRateErrorPpm(), ppm, 2.0 + 0.02 * std::fabs(ppm));
        }
    }
}
