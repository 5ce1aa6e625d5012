#pragma once

// Running average of the audio spectrum (1024-point transforms at 8000 samples/s):
// display values for the host and the template search for the satellite's signal.
class CSpectrumAnalyzer {
public:
    CSpectrumAnalyzer();
    virtual ~CSpectrumAnalyzer();
    CSpectrumAnalyzer(const CSpectrumAnalyzer&) = delete;
    CSpectrumAnalyzer& operator=(const CSpectrumAnalyzer&) = delete;

    void SetParams(int averages, double fullScale, int referenceDb);
    void Clear();
    void Update(const double* samples); // 1024 samples
    int GetDisplayData(int* values, int firstBin, int lastBin) const; // returns the overload flag
    int FindSignal() const; // carrier frequency in Hz, or -1
};
