#include "ReceiveCycle.h"

void CReceiveCycle::Start(Detector& detector)
{
    {
        std::lock_guard<std::mutex> lock(spectrumMutex_);
        spectrum_.Clear();
        spectrumFresh_ = false;
    }
    detector_ = &detector;
    search_.Reset();
    level_.Reset();
    detector.Start(kSampleRate, kSamplesPerBlock);
}

int CReceiveCycle::Process(const double* block, bool afc)
{
    Detector& detector = *detector_;
    search_.Update(block);
    search_.Update(block + kSamplesPerBlock / 2);
    int carrierHz = -1;
    {
        std::lock_guard<std::mutex> lock(spectrumMutex_);
        spectrum_.Update(block);
        spectrum_.Update(block + kSamplesPerBlock / 2);
        spectrumFresh_ = true;
        if (afc && (detector.IsSearching() || detector.HasBadBlock())) {
            carrierHz = search_.Choose(spectrum_.FindSignal(), detector.ReceiveFrequency());
        }
    }
    level_.Update(block, kSamplesPerBlock);
    if (carrierHz > 0) detector.SetFrequency(carrierHz, false);
    return detector.Process(block);
}

bool CReceiveCycle::TakeDisplaySpectrum(int* values, int firstBin, int lastBin, int* overload)
{
    std::lock_guard<std::mutex> lock(spectrumMutex_);
    if (!spectrumFresh_) return false;
    *overload = spectrum_.GetDisplayData(values, firstBin, lastBin);
    spectrumFresh_ = false;
    return true;
}

void CReceiveCycle::DiscardDisplaySpectrum()
{
    std::lock_guard<std::mutex> lock(spectrumMutex_);
    spectrumFresh_ = false;
}

void CReceiveCycle::SetSpectrumParams(int averages, double fullScale, int referenceDb)
{
    std::lock_guard<std::mutex> lock(spectrumMutex_);
    spectrum_.SetParams(averages, fullScale, referenceDb);
}
