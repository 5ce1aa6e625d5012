/*
 * Takes one frame of 4096 raw samples from each cycle of skipEvery_ samples, skipping the rest,
 * turns it into a power spectrum and folds that into a running average, which Take reduces to
 * display columns. The averaged state is touched only under mutex_; the framing state belongs to
 * Update's thread alone.
 */
#include "IqSpectrum.h"

#include <algorithm>
#include <cmath>

namespace {

// each new frame weighs this much in the average: about a quarter of a second
constexpr double kAverageWeight = 0.2;
constexpr double kFloorDb = -200.0;

} // namespace

CIqSpectrum::CIqSpectrum()
    : transform_(kFrameSamples),
      frame_(kFrameSamples),
      power_(kFrameSamples),
      averaged_(kFrameSamples)
{
    // Until Start gets the stream's rate, a cycle is exactly one frame, so every sample is framed.
    Start(kFrameSamples * kFramesPerSecond);
}

void CIqSpectrum::Start(double rateHz)
{
    // For example, 2,048,000 Hz gives cycles of 102,400 samples: 4096 are framed and 98,304
    // skipped.
    skipEvery_ = std::max<long long>(kFrameSamples, static_cast<long long>(rateHz / kFramesPerSecond));
    position_ = 0;
    filled_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(averaged_.begin(), averaged_.end(), 0.0);
    fresh_ = false;
    any_ = false;
}

void CIqSpectrum::Update(const std::complex<float>* samples, int count)
{
    while (count > 0) {
        if (position_ >= kFrameSamples) {
            // between frames: skip to the next one's start
            const long long skipped = std::min<long long>(count, skipEvery_ - position_);
            // The modulo brings the position back to 0 when the skip reaches the cycle's end.
            position_ = (position_ + skipped) % skipEvery_;
            samples += skipped;
            count -= static_cast<int>(skipped);
            continue;
        }
        const int taken = std::min(count, kFrameSamples - filled_);
        std::copy(samples, samples + taken, frame_.begin() + filled_);
        filled_ += taken;
        position_ += taken;
        samples += taken;
        count -= taken;
        if (filled_ < kFrameSamples) continue;
        filled_ = 0;
        if (position_ >= skipEvery_) position_ = 0;
        transform_.Power(frame_.data(), power_.data());
        // the window's gain squared and the frame's length, so that a full-scale carrier reads 0 dB
        const double norm = 1.0 / (0.25 * kFrameSamples * kFrameSamples);
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < kFrameSamples; ++i) {
            // from the lowest frequency up: the upper half of the bins first
            const double p = power_[(i + kFrameSamples / 2) % kFrameSamples] * norm;
            // The first frame after Start is taken whole; each later one moves the average a fifth
            // of the way towards it.
            averaged_[i] = any_ ? averaged_[i] + kAverageWeight * (p - averaged_[i]) : p;
        }
        any_ = true;
        fresh_ = true;
    }
}

bool CIqSpectrum::Take(int* values, int count)
{
    if (count <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return false;
    fresh_ = false;
    for (int c = 0; c < count; ++c) {
        const int first = static_cast<int>(static_cast<long long>(c) * kFrameSamples / count);
        // A column covers at least one bin even when there are more columns than bins; with 1024
        // columns, column c takes bins 4c to 4c+3.
        const int last = std::max(first, static_cast<int>(static_cast<long long>(c + 1) * kFrameSamples / count) - 1);
        double strongest = 0.0;
        for (int i = first; i <= last; ++i) strongest = std::max(strongest, averaged_[i]);
        const double db = strongest > 0.0 ? 10.0 * std::log10(strongest) : kFloorDb;
        // For example, a bin at 0.01 reads -20 dB and is written as -200, and an empty bin gives
        // the floor, -2000.
        values[c] = static_cast<int>(std::lround(10.0 * std::max(db, kFloorDb)));
    }
    return true;
}
