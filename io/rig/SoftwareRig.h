#pragma once

#include "RateControl.h"
#include "Tuner.h"

// Rig control for a tuner in software. The rate control's arithmetic is the radio's
// (the offset from the centre and the drift, proportional and integral), but the
// rate goes to the tuner as a steady turn of its oscillator instead of as steps from
// the rig thread: no step, so nothing for the detector to follow, and the rate is
// chosen once per block in the audio's own time, so a recording decoded many times
// faster than real time is followed as a live pass is. The worker calls everything.
class CSoftwareRig {
public:
    // Control begins: the tone is held at centreHz.
    void Begin(Tuner& tuner, int centreHz);
    void End();
    bool Active() const { return tuner_ != nullptr; }

    // After each block, as CRigController::Track.
    void Track(int frequencyHz, double driftHzPerS, RigSignal signal);
    // No correction (the signal search is off).
    void Reset();

    // The rate the tone is moved at (Hz/s, positive: up); any thread.
    int ToneRate() const { return rates_.CorrectionRateAsSet(); }

private:
    void Apply();

    CRateControl rates_;
    Tuner* tuner_ = nullptr;
};
