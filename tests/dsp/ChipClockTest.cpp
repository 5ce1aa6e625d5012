// The chip clock fed with the window sums the coherent detector gives it: chips on
// a carrier mixed down by an oscillator on the carrier, and plain chips whose
// ends fall between two samples.
#include "ChipClock.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;

std::vector<double> RandomSigns(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<double> signs(count);
    for (double& s : signs) s = (random() & 1) ? 1.0 : -1.0;
    return signs;
}

// A tone of toneHz whose phase flips with random chips, sampled at 8000 samples/s
// as the test signal is (the first chip ends before sample firstEnd), mixed down by
// an oscillator on the tone.
std::vector<Complex> ChipsOnACarrier(double toneHz, int firstEnd, int count)
{
    const std::vector<double> signs = RandomSigns(static_cast<size_t>(count) + 2, 5);
    std::vector<Complex> mixed;
    for (int n = 0; n < 10 * count; ++n) {
        const double phase = kTwoPi * toneHz * n / 8000.0;
        const double x = signs[static_cast<size_t>((n - firstEnd + 10) / 10)] * std::cos(phase);
        mixed.push_back(x * std::polar(1.0, phase));
    }
    return mixed;
}

// Plain ±1 chips, the first ending at firstEnd; each sample is the chips' average
// over its own sampling interval [n, n + 1).
std::vector<Complex> ChipsBetweenSamples(double firstEnd, int count)
{
    const std::vector<double> signs = RandomSigns(static_cast<size_t>(count) + 2, 5);
    const auto chipAt = [&](double t) { return signs[static_cast<size_t>(std::floor((t - firstEnd) / 10.0) + 1)]; };
    std::vector<Complex> samples;
    for (int n = 0; n < 10 * count; ++n) {
        const double boundary = firstEnd + 10.0 * std::ceil((n - firstEnd) / 10.0);
        const double inFirst = boundary > n && boundary < n + 1 ? boundary - n : 1.0;
        samples.push_back(inFirst * chipAt(n) + (1.0 - inFirst) * chipAt(n + 1.0));
    }
    return samples;
}

// The mean energy of the windows one chip long that end at end + 10k, over the
// second half of the samples. A window ending part of the way into sample n is
// the straight line between the whole windows ending with samples n - 1 and n.
class CWindowEnergies {
public:
    explicit CWindowEnergies(const std::vector<Complex>& samples)
    {
        Complex window;
        for (size_t n = 0; n < samples.size(); ++n) {
            window += samples[n] - (n >= 10 ? samples[n - 10] : Complex());
            sums_.push_back(window);
        }
    }
    double At(double end) const
    {
        double total = 0.0;
        int count = 0;
        for (double at = std::fmod(end, 10.0) + 10.0 * static_cast<double>(sums_.size() / 20); at + 1 < sums_.size();
             at += 10.0) {
            const size_t n = static_cast<size_t>(at);
            const double part = at - static_cast<double>(n);
            total += std::norm((1.0 - part) * sums_[n - 1] + part * sums_[n]);
            ++count;
        }
        return total / count;
    }
    double Best() const
    {
        double best = 0.0;
        for (int i = 0; i < 200; ++i) best = std::max(best, At(i * 0.05));
        return best;
    }

private:
    std::vector<Complex> sums_;
};

// Runs the clock over the samples and checks that it integrates the chips where
// they give the most energy, and never takes a chip twice or skips one.
void ExpectTheClockToFindTheBestEnd(const std::vector<Complex>& samples)
{
    CChipClock clock;
    clock.Reset();
    const CWindowEnergies energies(samples);
    const double best = energies.Best();
    Complex window;
    double lastEnd = -1.0;
    double smallestStep = 100.0;
    double largestStep = 0.0;
    double leastLateEnergy = best;
    for (size_t n = 0; n < samples.size(); ++n) {
        window += samples[n] - (n >= 10 ? samples[n - 10] : Complex());
        if (!clock.Sample(window.real(), window.imag())) continue;
        const double end = static_cast<double>(n) + clock.ChipEndFraction();
        if (lastEnd >= 0.0) {
            smallestStep = std::min(smallestStep, end - lastEnd);
            largestStep = std::max(largestStep, end - lastEnd);
        }
        lastEnd = end;
        if (n > samples.size() / 2) leastLateEnergy = std::min(leastLateEnergy, energies.At(end));
    }
    EXPECT_GE(energies.At(clock.EstimatedEnd()), 0.995 * best) << "estimated end " << clock.EstimatedEnd();
    EXPECT_GE(leastLateEnergy, 0.995 * best) << "the ends handed out follow the estimate";
    EXPECT_GE(smallestStep, 9.5) << "no chip taken twice";
    EXPECT_LE(largestStep, 10.5) << "no chip skipped";
}

} // namespace

// At 1600 and 2000 Hz the carrier is locked to the chips (two and two and a half
// turns a chip): the samples next to a chip end lie where the carrier is weak on
// one side and strong on the other, and the energy falls off unevenly.
TEST(ChipClock, IntegratesChipsOnACarrierWhereTheyGiveTheMostEnergyWhateverTheTone)
{
    for (double toneHz : {1600.0, 2000.0, 1650.0, 1000.0, 700.0}) {
        for (int end : {0, 3, 7}) {
            SCOPED_TRACE(std::to_string(toneHz) + " Hz, end " + std::to_string(end));
            ExpectTheClockToFindTheBestEnd(ChipsOnACarrier(toneHz, end, 1500));
        }
    }
}

// A sample that straddles two chips holds both: no window can tell where in it the
// chip ended, and any end within it collects about the same energy.
TEST(ChipClock, IntegratesChipsThatEndBetweenSamplesWhereTheyGiveTheMostEnergy)
{
    for (double end : {0.3, 0.5, 0.8, 4.6, 9.9}) {
        SCOPED_TRACE(end);
        ExpectTheClockToFindTheBestEnd(ChipsBetweenSamples(end, 1500));
    }
}

TEST(ChipClock, SilenceLeavesTheClockTickingEveryTenSamples)
{
    CChipClock clock;
    clock.Reset();
    std::vector<int> ends;
    for (int n = 0; n < 100; ++n) {
        if (clock.Sample(0.0, 0.0)) ends.push_back(n);
    }
    ASSERT_EQ(ends.size(), 9u);
    for (size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], 10);
}
