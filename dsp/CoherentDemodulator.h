#pragma once

#include "AnalyticSignal.h"
#include "BlockQuality.h"
#include "CarrierPhaseLoop.h"
#include "ChipClock.h"
#include "Detector.h"
#include "DualFrameSynchronizer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The more sensitive detector: follows the carrier's phase instead of comparing
// each chip with the one before. An oscillator that a carrier phase loop steers
// mixes the tone to baseband; each chip is summed over the samples the chip clock
// gives it (the filter matched to a rectangular chip); the two chips of a bit are
// combined, the bit's phase decided hard and compared with the bit before (the
// satellite codes its data in phase reversals). Beside these, each pair of chips
// is compared with the pair before, as the standard detector does, and a block
// either stream delivers good is good (CDualFrameSynchronizer).
//
// Tuning requests from other threads are queued under a lock and taken by the
// worker at the next chip; the values the host reads are tear-free.
class CCoherentDemodulator : public Detector {
public:
    static constexpr int kVectorValues = 16;

    CCoherentDemodulator();
    ~CCoherentDemodulator() override;
    CCoherentDemodulator(const CCoherentDemodulator&) = delete;
    CCoherentDemodulator& operator=(const CCoherentDemodulator&) = delete;

    void Start(int sampleRate, int samplesPerCall) override;
    void SetBlockListener(CFrameSynchronizer::BlockListener listener) override;
    // How the audio holds the chips' edges (see CChipClock), from the next Start on;
    // set while Process is not running. With rounded edges the tone is mixed down
    // from the analytic signal.
    void SetChipEdges(ChipEdges edges) { clock_.SetEdges(edges); }
    int Process(const double* samples) override;
    void SetFrequency(int hz, bool forced) override;
    void ShiftFrequency(int hz) override;

    void GetVectorData(int* values) const override;
    int GetDataBlock(uint8_t* block) const override { return frames_.GetDataBlock(block); }

    int ReceiveFrequency() const override { return receiveFrequencyHz_.load(std::memory_order_relaxed); }
    double DriftRate() const override { return driftRateHzPerS_.load(std::memory_order_relaxed); }
    double FrequencyError() const override { return frequencyError_.load(std::memory_order_relaxed); }
    bool IsSearching() const override { return frames_.IsSearching(); }
    bool HasBadBlock() const override { return frames_.HasBadBlock(); }
    int BlockState() const override { return blockState_.load(std::memory_order_relaxed); }
    double BlockEbN0Db() const override { return blockEbN0Db_.load(std::memory_order_relaxed); }

    // Worker-side state, for tests that drive Process themselves.
    const CCarrierPhaseLoop& CarrierLoop() const { return loop_; }
    const CChipClock& Clock() const { return clock_; }
    const CDualFrameSynchronizer& Frames() const { return frames_; }

private:
    static constexpr int kChipHistory = 5;

    void ChipStep();
    void ShowChipTurn(double x, double y, bool measured);
    void TakeTuning();
    void SetOscillator(double phase);
    void PublishTuning();

    CDualFrameSynchronizer frames_;
    CCarrierPhaseLoop loop_;
    CChipClock clock_;
    int samplesPerCall_ = 2048;
    CAnalyticSignal analytic_;

    // The oscillator as a turning phasor, set again from its angle at every chip.
    double oscillatorI_ = 1.0;
    double oscillatorQ_ = 0.0;
    double stepI_ = 1.0;
    double stepQ_ = 0.0;

    // The chip just cut, then the chips decided for good, newest first.
    double chipI_[kChipHistory] = {};
    double chipQ_[kChipHistory] = {};
    bool bitSign_[2] = {};   // the last two hard decisions, newest first
    double chipPower_ = 0.0; // running average of |chip|², the input's own scale

    std::atomic<int> vectorData_[kVectorValues];
    int vectorIndex_ = 0;
    std::atomic<double> frequencyError_{0.0};
    std::atomic<double> driftRateHzPerS_{0.0};
    std::atomic<int> blockState_{0};
    CBlockQuality quality_;
    std::atomic<double> blockEbN0Db_{CBlockQuality::kFloorDb};
    std::atomic<int> receiveFrequencyHz_{1600};

    // Tuning asked for by other threads, taken at the next chip.
    std::mutex tuningMutex_;
    std::atomic<bool> tuningPending_{false};
    bool retune_ = false;
    int retuneHz_ = 0;
    int shiftHz_ = 0;
};
