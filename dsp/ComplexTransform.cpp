/*
 * Builds a Hann window and an in-place FFTW forward plan once, then turns each frame of complex
 * samples, or of their squares, into each bin's power. Plan creation and destruction hold the
 * shared planner lock; Power and SquaredPower only fill the plan's buffer and run it.
 */
#include "ComplexTransform.h"

#include "FftwPlannerLock.h"
#include "TwoPi.h"

#include <fftw3.h>

#include <cmath>
#include <new>

struct CComplexTransform::Plan {
    fftw_complex* data = nullptr;
    fftw_plan plan = nullptr;
};

CComplexTransform::CComplexTransform(int size) : size_(size), window_(static_cast<size_t>(size))
{
    // A Hann window that is zero at both ends, at i = 0 and i = size - 1.
    for (int i = 0; i < size; ++i) window_[i] = 0.5 - 0.5 * std::cos(kTwoPi * i / (size - 1));
    // FFTW's planner is not thread-safe, so planning and destroying run under the shared lock.
    std::lock_guard<std::mutex> lock(FftwPlannerMutex());
    auto* plan = new Plan;
    plan->data = fftw_alloc_complex(static_cast<size_t>(size));
    if (plan->data) plan->plan = fftw_plan_dft_1d(size, plan->data, plan->data, FFTW_FORWARD, FFTW_ESTIMATE);
    // On a failed allocation or plan, frees what was made and throws.
    if (!plan->plan) {
        fftw_free(plan->data);
        delete plan;
        throw std::bad_alloc();
    }
    plan_ = plan;
}

CComplexTransform::~CComplexTransform()
{
    std::lock_guard<std::mutex> lock(FftwPlannerMutex());
    fftw_destroy_plan(plan_->plan);
    fftw_free(plan_->data);
    delete plan_;
}

void CComplexTransform::Power(const std::complex<float>* samples, double* power)
{
    for (int i = 0; i < size_; ++i) {
        plan_->data[i][0] = window_[i] * samples[i].real();
        plan_->data[i][1] = window_[i] * samples[i].imag();
    }
    Execute(power);
}

void CComplexTransform::SquaredPower(const std::complex<float>* samples, double* power)
{
    for (int i = 0; i < size_; ++i) {
        const double re = samples[i].real();
        const double im = samples[i].imag();
        // Squaring doubles each frequency and cancels phase flips of π.
        plan_->data[i][0] = window_[i] * (re * re - im * im);
        plan_->data[i][1] = window_[i] * 2.0 * re * im;
    }
    Execute(power);
}

void CComplexTransform::Execute(double* power)
{
    fftw_execute(plan_->plan);
    // Unnormalised: power is |X[k]|².
    for (int k = 0; k < size_; ++k)
        power[k] = plan_->data[k][0] * plan_->data[k][0] + plan_->data[k][1] * plan_->data[k][1];
}
