/*
 * Each block is measured, then detected. Measure feeds the search and the analyzer it was given
 * with the block's two halves, and the level meter with the whole block. Detect lets the search
 * retune the detector before the block is processed. Start must come first, since Detect uses the
 * detector it stores. spectrumFresh_ hands each update to the host's copy-out only once.
 */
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

void CReceiveCycle::Measure(const double* block)
{
    search_.Update(block);
    // The search takes frames of 1024 samples, so a block of 2048 holds two of them.
    search_.Update(block + kSamplesPerBlock / 2);
    {
        std::lock_guard<std::mutex> lock(spectrumMutex_);
        spectrum_.Update(block);
        spectrum_.Update(block + kSamplesPerBlock / 2);
        spectrumFresh_ = true;
    }
    level_.Update(block, kSamplesPerBlock);
}

int CReceiveCycle::Detect(const double* block, bool afc)
{
    Detector& detector = *detector_;
    if (afc && (detector.IsSearching() || detector.HasBadBlock())) {
        int carrierHz;
        {
            // a host's change of the spectrum's parameters may clear the average meanwhile
            std::lock_guard<std::mutex> lock(spectrumMutex_);
            carrierHz = search_.Choose(spectrum_.FindSignal(), detector.ReceiveFrequency());
        }
        // Choose returns -1 when the detector is to be left alone, so only a positive frequency
        // retunes it.
        if (carrierHz > 0) detector.SetFrequency(carrierHz, false);
    }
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
