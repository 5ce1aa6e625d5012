/*
 * Builds the odd Hilbert taps once, then keeps the last 32 samples in a ring; each Push stores the
 * newest sample and returns the sample kDelay back alongside the filtered sum about it.
 */
#include "AnalyticSignal.h"
#include "TwoPi.h"

#include <cmath>

CAnalyticSignal::CAnalyticSignal()
{
    // The ideal transform's taps 2/(πk) at odd lags k, under a Hamming window.
    for (int k = 1; k <= kDelay; k += 2) {
        const double window = 0.54 + 0.46 * std::cos(kTwoPi * k / (kTaps + 1));
        taps_[(k - 1) / 2] = 2.0 / (0.5 * kTwoPi * k) * window;
    }
}

void CAnalyticSignal::Reset()
{
    for (double& x : history_) x = 0.0;
    newest_ = 0;
}

void CAnalyticSignal::Push(double x, double* real, double* imaginary)
{
    newest_ = (newest_ + 1) & (kHistory - 1);
    history_[newest_] = x;
    const auto at = [this](int age) { return history_[(newest_ - age) & (kHistory - 1)]; };
    double sum = 0.0;
    // Odd lags 1, 3, ..., 15 give eight taps reaching ages 0 to 30, all within the 32-sample ring,
    // each acting on the older sample minus the newer.
    for (int k = 1; k <= kDelay; k += 2) sum += taps_[(k - 1) / 2] * (at(kDelay + k) - at(kDelay - k));
    *real = at(kDelay);
    *imaginary = sum;
}
