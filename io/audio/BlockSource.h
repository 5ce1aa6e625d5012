#pragma once

#include "InputFailure.h"
#include "moravel.h"

#include <string>
#include <utility>

class Tuner;

// The failure codes of the block sources, beside the wave file's 100 to 110 and the
// sound capture's 111 to 116.
// The rates a source may have.
constexpr int kMinSourceRate = MV_MIN_SOURCE_RATE;
constexpr int kMaxSourceRate = MV_MAX_SOURCE_RATE;

enum BlockSourceError {
    kSourceCannotRead = 120,     // libsndfile cannot read the file (its reason follows)
    kSourceRateOutOfRange = 121, // not 8000 to 192000 samples/s
    kSourceNoSuchChannel = 122,  // no channels, or not the one asked for
    kSourceEmpty = 123,          // no samples
    kSourceReadError = 124,      // reading failed after the start
    kSourceCannotConvert = 125,  // the resampler refused the rate
    kSourceBadAddress = 126,     // not an address to receive on
    kSourceCannotReceive = 127,  // the port is taken, not permitted, ...
    kSourceOutOfMemory = 128,
};

// Audio for the receiver from any input (the sound card, a wave file, a recording in
// any format, a UDP stream, a pipe): blocks of samples at 8000 samples/s on the
// 16-bit scale, whatever the input's rate and channels. The worker calls every
// operation; a live source other than the sound card never keeps it waiting for more
// than a tenth of a second, so that a stop is seen at once.
class CBlockSource : public CInputFailure {
public:
    // ReadBlock's result while a live source has no whole block yet.
    static constexpr int kWaiting = -2;
    // ReadBlock's result when a live input fell behind or went quiet and was closed:
    // Restart opens it again. The block then holds no new audio.
    static constexpr int kRestart = -3;

    virtual ~CBlockSource() = default;

    // Blocks of framesPerBlock samples. 0, or one of the codes above with Reason()
    // saying why.
    virtual int Open(int framesPerBlock) = 0;
    // Fills one block: framesPerBlock; 0 at the end, after a last block padded with
    // silence; -1 on failure (LastError(), Reason()); kWaiting (live sources only).
    virtual int ReadBlock(double* samples) = 0;
    // After kRestart: 0, or the code of the failed reopening (the source is closed).
    virtual int Restart() { return LastError(); }
    virtual void Close() = 0;

    // What the source is, for messages: the file's path, "UDP 127.0.0.1:7355", ...
    virtual std::string Name() const = 0;
    // A file is read as fast as it is wanted; a live source gives audio as it comes.
    virtual bool IsLive() const = 0;
    // Live sources: nothing has come for the no-audio time.
    virtual bool NoAudio() const { return false; }
    // Files: the blocks' samples from the start offset to the end, at 8000 samples/s.
    virtual long long LengthFrames() const { return 0; }
    // An input tuned in software (an SDR) gives the receive its tuner.
    virtual Tuner* SoftwareTuner() { return nullptr; }
    // Whether the source's own filters shape the audio's band (an SDR's front end),
    // rounding every chip's edge over a few samples.
    virtual bool RoundsChipEdges() const { return false; }
};
