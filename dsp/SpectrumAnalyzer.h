#pragma once

#include <memory>

// Running average of the audio spectrum (1024-point transforms at 8000 samples/s):
// display values for the host, and a template search that finds the satellite's
// signal by the comb its Manchester-coded BPSK spectrum shows.

constexpr int kSpectrumFrameSamples = 1024;
constexpr int kSpectrumBins = 512; // bins 0 to 511, 7.8125 Hz apart
constexpr int kSignalTemplateBins = 200;

// The signal's spectrum, one value per bin; the bin under entry 100 is the carrier.
extern const double kSignalTemplate[kSignalTemplateBins];

// What the search saw: the best template position and how sharply the score peaks
// there, compared 3 bins away (between the comb's teeth) and 6 bins away (the next tooth).
struct SignalSearchResult {
    int bestPosition = 0;
    double peakAt3Bins = 0.0;
    double peakAt6Bins = 0.0;
    int carrierHz = -1; // -1 when the peak does not look like the signal
};

// The search over an averaged spectrum of kSpectrumBins values.
SignalSearchResult SearchSignal(const double* averagedSpectrum);

class CSpectrumAnalyzer {
public:
    CSpectrumAnalyzer(); // throws std::bad_alloc when the transform cannot be set up
    virtual ~CSpectrumAnalyzer();
    CSpectrumAnalyzer(const CSpectrumAnalyzer&) = delete;
    CSpectrumAnalyzer& operator=(const CSpectrumAnalyzer&) = delete;

    void SetParams(int averages, double fullScale, int referenceDb);
    void Clear();
    void Update(const double* samples); // kSpectrumFrameSamples samples
    // Writes values[firstBin] to values[lastBin]; bins above 511 read 0. Returns the overload flag.
    int GetDisplayData(int* values, int firstBin, int lastBin) const;
    int FindSignal() const; // carrier frequency in Hz, or -1

private:
    int overload_ = 0;
    int lastAveragingCount_ = 10;
    double scale_ = 10.0;
    double referenceBels_ = 0.0;
    bool logarithmic_ = true;
    bool lastLogarithmic_ = true;
    int averagingCount_ = 10;
    double window_[kSpectrumFrameSamples];
    double averaged_[kSpectrumBins];

    struct Transform; // FFTW's work area and plan, made once
    std::unique_ptr<Transform> transform_;
};
