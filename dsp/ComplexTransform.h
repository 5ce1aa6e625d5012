#pragma once

#include <complex>
#include <vector>

// A forward FFT of complex frames through a Hann window, and each bin's power: the
// common step of the IQ spectra. Made once; Power allocates nothing.
class CComplexTransform {
public:
    explicit CComplexTransform(int size); // throws std::bad_alloc when FFTW cannot plan
    ~CComplexTransform();
    CComplexTransform(const CComplexTransform&) = delete;
    CComplexTransform& operator=(const CComplexTransform&) = delete;

    int Size() const { return size_; }
    // The windowed transform of size samples; power[k] for bin k (k·rate/size, the
    // upper half being the negative frequencies).
    void Power(const std::complex<float>* samples, double* power);
    // The same for the square of each sample.
    void SquaredPower(const std::complex<float>* samples, double* power);

private:
    void Execute(double* power);

    int size_;
    std::vector<double> window_;
    struct Plan;
    Plan* plan_ = nullptr;
};
