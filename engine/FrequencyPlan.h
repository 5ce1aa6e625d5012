#pragma once

// Where the carrier is known to go in advance (from the satellite's orbit): before
// each block the receiver moves its detector by the plan's change since the block
// before, so that the AFC only has to follow what the plan does not know.
class FrequencyPlan {
public:
    virtual ~FrequencyPlan() = default;
    // The carrier's shift (Hz) audioTimeS seconds into the receive, against its
    // start. Called on the worker's thread for every block: no allocation, no wait.
    virtual double ShiftHzAt(double audioTimeS) = 0;
};
