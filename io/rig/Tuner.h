#pragma once

// An input tuned in software (an SDR's oscillator), which the receive moves where it
// would move a radio. Every operation runs on the worker thread, between blocks.
class Tuner {
public:
    virtual ~Tuner() = default;

    // Whether the rate control's correction goes to this tuner; when a radio is
    // controlled as well, the user chooses which of the two takes it.
    virtual bool TakesCorrections() const = 0;
    // Moves the tone in the audio at this rate (Hz/s, positive: up), continuously,
    // from the next audio on.
    virtual void SetToneRate(double hzPerS) = 0;
    // The receive's word after each block: where the detector listens and its block
    // state. A tuner that sees further than the audio searches there while the signal
    // search is on (afc); when it has put the carrier somewhere the detector does not
    // listen, it returns that audio frequency, for the detector to be moved there.
    // Else 0.
    virtual int AfterBlock(int receiveHz, int blockState, bool afc) = 0;
};
