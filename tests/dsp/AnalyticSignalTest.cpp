// The analytic signal of a tone holds the tone's positive frequency only: across
// the band where the chips lie, what is left at the negative one is at least 30 dB
// down, and the real part is the input delayed.
#include "AnalyticSignal.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

TEST(AnalyticSignal, KeepsOnlyThePositiveFrequencyOfATone)
{
    for (double hz : {500.0, 1000.0, 1600.0, 2400.0, 3400.0}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        CAnalyticSignal analytic;
        const double step = kTwoPi * hz / 8000.0;
        std::complex<double> positive;
        std::complex<double> negative;
        for (int n = 0; n < 8000; ++n) {
            double real;
            double imaginary;
            analytic.Push(std::cos(step * n + 0.3), &real, &imaginary);
            if (n < CAnalyticSignal::kDelay) continue;
            const int m = n - CAnalyticSignal::kDelay;
            ASSERT_DOUBLE_EQ(real, std::cos(step * m + 0.3));
            const std::complex<double> z(real, imaginary);
            positive += z * std::polar(1.0, -step * m);
            negative += z * std::polar(1.0, step * m);
        }
        EXPECT_LT(20.0 * std::log10(std::abs(negative) / std::abs(positive)), -30.0);
        EXPECT_NEAR(std::arg(positive), 0.3, 0.01);
    }
}
