#include "SpectrumAnalyzer.h"

// Placeholder until the spectrum analyser lands.
CSpectrumAnalyzer::CSpectrumAnalyzer() = default;
CSpectrumAnalyzer::~CSpectrumAnalyzer() = default;
void CSpectrumAnalyzer::SetParams(int, double, int) {}
void CSpectrumAnalyzer::Clear() {}
void CSpectrumAnalyzer::Update(const double*) {}
int CSpectrumAnalyzer::GetDisplayData(int* values, int firstBin, int lastBin) const
{
    for (int i = firstBin; i <= lastBin; ++i) values[i] = 0;
    return 0;
}
int CSpectrumAnalyzer::FindSignal() const { return -1; }
