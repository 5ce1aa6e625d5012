#pragma once

#include "ArrivalWatch.h"
#include "BlockSource.h"
#include "IqCarrierSearch.h"
#include "IqFrontEnd.h"
#include "IqInput.h"
#include "IqSpectrum.h"
#include "Tuner.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Where the carrier is expected and what may move the tuning.
struct IqTuning {
    static constexpr double kDefaultSearchHalfWidthHz = 5000.0;

    // The carrier is expected this far from the SDR's centre frequency; tuning the
    // SDR off the carrier keeps it clear of the SDR's DC spike.
    double offsetHz = 0.0;
    // Before the detector holds the signal, the carrier is searched for this far
    // either side of where it is expected.
    double searchHalfWidthHz = kDefaultSearchHalfWidthHz;
    // Where in the audio the carrier is put: the detector's receive frequency.
    int toneHz = 1600;
    // The rate control's correction turns the SDR's oscillator; false when it goes to
    // a radio instead.
    bool correctionsToTuner = true;
};

// An SDR's samples as the receiver's audio: the front end turns them into blocks of
// 8000 samples/s with the expected carrier on the receive frequency. While the
// detector holds no signal, the wide search looks for the carrier as far as the
// search reaches and retunes so that it lands where the detector listens; once held,
// the rate control's correction turns the oscillator (see CSoftwareRig). The whole
// band is kept as a spectrum for a wide waterfall.
//
// The worker calls the block source's and the tuner's operations; the host may call
// the status, the wide spectrum and TuneTo at any time.
class CIqBlockSource final : public CBlockSource, public Tuner {
public:
    static constexpr double kMinRateHz = 8000.0;
    static constexpr double kMaxRateHz = 100e6;
    // Closer than this to the detector's frequency, a carrier is left to the
    // detector's own loops and the audio's search.
    static constexpr double kNearHz = 15.0;
    // Blocks in a row that a detector past the preamble must listen where the search
    // sees no carrier before it is moved to the one it does see (twice as many while
    // it reads a block).
    static constexpr int kIntervalsToOverrule = 2;

    CIqBlockSource(std::unique_ptr<IqInput> input, const IqTuning& tuning);
    ~CIqBlockSource() override;

    // CBlockSource
    int Open(int framesPerBlock) override;
    int ReadBlock(double* samples) override;
    int Restart() override;
    void Close() override;
    std::string Name() const override { return input_->Name(); }
    bool IsLive() const override { return input_->IsLive(); }
    bool NoAudio() const override { return input_->IsLive() && arrivals_.Silent(); }
    long long LengthFrames() const override;
    Tuner* SoftwareTuner() override { return this; }
    bool RoundsChipEdges() const override { return true; }

    // Tuner
    bool TakesCorrections() const override { return tuning_.correctionsToTuner; }
    void SetToneRate(double hzPerS) override;
    int AfterBlock(int receiveHz, int blockState, bool afc) override;

    // ---- for the host
    struct Status {
        double centreHz = 0.0;
        double sampleRateHz = 0.0;
        // The radio frequency the detector listens on, and how far the tuning has
        // moved since the start (the search, the correction, the user).
        double receiveRadioHz = 0.0;
        double movedHz = 0.0;
        double toneRateHzPerS = 0.0;
    };
    Status GetStatus() const;
    // See CIqSpectrum::Take; false before the first frame.
    bool TakeWideSpectrum(int* values, int count);
    // Puts the radio frequency hz where the detector listens, from the next block on,
    // and searches around it from then on. False when hz lies outside the SDR's band.
    bool TuneTo(double radioHz);

    // The worker's: the front end, for the benchmarks and tests.
    const CIqFrontEnd* FrontEnd() const { return frontEnd_.get(); }

private:
    int FailFromInput();
    int Search(int receiveHz, int blockState);
    void TakeRequestedTuning(int receiveHz);

    std::unique_ptr<IqInput> input_;
    IqTuning tuning_;
    int framesPerBlock_ = 0;
    std::unique_ptr<CIqFrontEnd> frontEnd_;
    std::unique_ptr<CIqCarrierSearch> search_;
    CIqSpectrum spectrum_;
    CArrivalWatch arrivals_{std::chrono::steady_clock::now};
    std::vector<IqSample> samples_;
    std::vector<double> audio_;
    int audioHeld_ = 0;
    bool inputEnded_ = false;
    // Where the carrier is searched for (baseband Hz): where it was expected, then where
    // the detector last held it.
    double searchCentreHz_ = 0.0;
    int intervalsAway_ = 0;
    bool listeningOnCarrier_ = false;
    double startTuningHz_ = 0.0;

    std::atomic<double> centreHz_{0.0};
    std::atomic<double> sampleRateHz_{0.0};
    std::atomic<double> receiveBasebandHz_{0.0};
    std::atomic<double> movedHz_{0.0};
    std::atomic<double> toneRateHzPerS_{0.0};
    std::atomic<bool> open_{false};
    std::atomic<bool> tuneRequested_{false};
    std::atomic<double> requestedRadioHz_{0.0};
};
