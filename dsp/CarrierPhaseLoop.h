#pragma once

// Keeps an oscillator on the phase of a BPSK carrier, one chip at a time.
//
// Until it is locked, a frequency loop pulls the oscillator in from the turn of
// each chip against the one before; once locked, a Costas loop on the chip
// decisions holds the phase, with an integrator for the frequency and a slow one
// for its rate of change, so that a drifting carrier is followed without a
// standing phase error. The lock indicator is the averaged cos 2θ of the chips.
//
// Frequencies are in radians per sample at 8000 samples/s, 10 samples a chip.
class CCarrierPhaseLoop {
public:
    static constexpr double kMinFrequency = 0.157; // about 200 Hz
    static constexpr double kMaxFrequency = 2.67;  // about 3400 Hz

    // Starts again from this frequency: unlocked, no drift.
    void Retune(double radiansPerSample);
    // Moves the frequency and keeps everything else.
    void Shift(double radiansPerSample);
    // The chip just taken, derotated by the oscillator, and its turn from the chip
    // before, s0·conj(s1). Returns the phase correction for the oscillator, in
    // radians.
    double Step(double i, double q, double turnX, double turnY);

    double Frequency() const { return frequency_; }
    double DriftHzPerS() const { return driftHzPerS_; }
    bool IsLocked() const { return locked_; }
    double LockIndicator() const { return lockIndicator_; }

private:
    void PullFrequency(double turnX, double turnY);

    double frequency_ = kMinFrequency;
    double frequencyRate_ = 0.0; // per chip
    double turnX_ = 0.0;         // averaged chip-to-chip product, the data's flips removed
    double turnY_ = 0.0;
    double lockIndicator_ = 0.0;
    bool locked_ = false;
    double driftHzPerS_ = 0.0;
};
