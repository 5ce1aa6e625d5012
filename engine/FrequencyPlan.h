#pragma once

#include <atomic>

// Where the carrier is known to go in advance (from the satellite's orbit). The
// receiver moves its detector by the plan's change before each block, or, when a
// radio is stepped at a manual rate, steps the radio at the plan's rate instead, so
// that the AFC only has to follow what the plan does not know.
class FrequencyPlan {
public:
    virtual ~FrequencyPlan() = default;
    // A receive begins (on the worker's thread).
    virtual void Begin() {}
    // False while the plan has nothing to say: the receive and a radio's manual rate
    // are then left alone.
    virtual bool Following() const { return true; }
    // The carrier's shift in the audio (Hz) audioTimeS seconds into the receive,
    // against its start. Called on the worker's thread for every block: no
    // allocation, no wait.
    virtual double ShiftHzAt(double audioTimeS) = 0;
};

// A plan its host tells as it goes: the desktop program works out the orbit's Doppler
// shift once a second. The shift last told counts against the first one told in the
// receive; while not following, the last shift stays and the detector is left alone.
class CToldShiftPlan final : public FrequencyPlan {
public:
    void Tell(double shiftHz, bool follow)
    {
        shiftHz_ = shiftHz;
        following_ = follow;
    }
    void Begin() override
    {
        started_ = false;
        lastHz_ = 0.0;
    }
    bool Following() const override { return following_; }
    double ShiftHzAt(double audioTimeS) override;

private:
    std::atomic<double> shiftHz_{0.0};
    std::atomic<bool> following_{false};
    // worker only
    bool started_ = false;
    double baseHz_ = 0.0;
    double lastHz_ = 0.0;
};

// The arithmetic of following a plan block by block, in the whole hertz the detector
// moves by and the whole Hz/s a radio is stepped at.
class CPlanFollower {
public:
    // A receive begins: nothing applied yet.
    void Reset();
    // How far to move the detector at audioTimeS: the plan's shift not yet applied,
    // in whole hertz.
    int DetectorShiftHz(FrequencyPlan& plan, double audioTimeS);
    // The rate to step a radio at over the next blockS seconds: the plan's rate over
    // that block, plus what earlier whole rates left behind, so that the radio's
    // movement keeps within a hertz or so of the plan.
    int RigRateHzPerS(FrequencyPlan& plan, double audioTimeS, double blockS);

private:
    int detectorShiftHz_ = 0;
    double rigMovedHz_ = 0.0;
    bool rigStarted_ = false;
};
