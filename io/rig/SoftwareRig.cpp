#include "SoftwareRig.h"

void CSoftwareRig::Begin(Tuner& tuner, int centreHz)
{
    RateSettings settings;
    settings.mode = RateMode::kAutomatic;
    settings.centreHz = centreHz;
    // The rate is taken as the tone's: up in the audio is up.
    settings.upperSideband = false;
    // Far below the batch steps' 20 Hz: the rate is followed continuously.
    settings.stepHz = 1;
    rates_.Apply(settings);
    tuner_ = &tuner;
    Apply();
}

void CSoftwareRig::End()
{
    if (tuner_) tuner_->SetToneRate(0.0);
    tuner_ = nullptr;
}

void CSoftwareRig::Track(int frequencyHz, double driftHzPerS, RigSignal signal)
{
    if (!tuner_) return;
    rates_.Track(frequencyHz, driftHzPerS, signal);
    Apply();
}

void CSoftwareRig::Reset()
{
    if (!tuner_) return;
    rates_.Reset();
    Apply();
}

void CSoftwareRig::Apply() { tuner_->SetToneRate(rates_.CorrectionRateAsSet()); }
