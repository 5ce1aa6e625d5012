#pragma once

#include "BlockQuality.h"
#include "Detector.h"
#include "FrameSynchronizer.h"
#include "moravel.h"

#include <atomic>
#include <cstdint>

// Turns blocks of audio into telemetry blocks: mixes the tone down, filters it,
// takes one sample per chip, tracks the carrier, decides bits and assembles
// 514-byte blocks. Process runs on the worker thread; SetFrequency and
// ShiftFrequency may be called from other threads while it runs, and the values
// the host reads (frequency, drift, frequency error, vector data, the block) are
// tear-free.
class CDemodulator : public Detector {
public:
    static constexpr int kTaps = 45;
    static constexpr int kSamplesPerChip = 10;
    static constexpr int kVectorValues = 16;
    static constexpr double kMinPhaseIncrement = 0.157; // about 200 Hz at 8000 samples/s
    static constexpr double kMaxPhaseIncrement = 2.67;  // about 3400 Hz

    CDemodulator();
    ~CDemodulator() override;
    CDemodulator(const CDemodulator&) = delete;
    CDemodulator& operator=(const CDemodulator&) = delete;

    void Start(int sampleRate, int samplesPerCall) override;
    // Told of each completed block (see CFrameSynchronizer::SetBlockListener).
    void SetBlockListener(CFrameSynchronizer::BlockListener listener) override;
    int Process(const double* samples) override; // samples-per-call samples; returns the block state 0, 1 or 2
    void SetFrequency(int hz, bool forced) override;
    void ShiftFrequency(int hz) override;
    void Reset();

    void GetVectorData(int* values) const override;  // 16 ints
    int GetDataBlock(uint8_t* block) const override; // 514 bytes; returns 1 when its CRC was good

    int ReceiveFrequency() const override { return receiveFrequencyHz_.load(std::memory_order_relaxed); }
    double DriftRate() const override { return driftRateHzPerS_.load(std::memory_order_relaxed); }
    double FrequencyError() const override { return frequencyError_.load(std::memory_order_relaxed); }
    bool IsSearching() const override { return frames_.IsSearching(); }
    bool HasBadBlock() const override { return frames_.HasBadBlock(); }
    int BlockState() const override { return blockState_.load(std::memory_order_relaxed); }
    double BlockEbN0Db() const override { return blockEbN0Db_.load(std::memory_order_relaxed); }

    double PhaseIncrement() const { return phaseIncrement_.load(std::memory_order_relaxed); }
    int ChosenSlot() const { return chosenSlot_; }
    // Filtered baseband at the last four chip instants, newest first.
    double ChipI(int age) const { return chipI_[age]; }
    double ChipQ(int age) const { return chipQ_[age]; }
    const CFrameSynchronizer& Frames() const { return frames_; }

    void SetPhaseTrimForTesting(double radiansPerSample) { phaseTrim_ = radiansPerSample; }

private:
    bool TimingStage(double filteredI, double filteredQ);
    void ChipStep(double filteredI, double filteredQ);
    void CarrierLoop(double u, double v);

    std::atomic<double> frequencyError_{0.0};
    CFrameSynchronizer frames_;
    std::atomic<int> vectorData_[kVectorValues];
    int vectorIndex_ = 0;
    int samplesPerCall_ = 2048;
    std::atomic<int> receiveFrequencyHz_{MV_DEFAULT_RECEIVE_HZ};
    int delayPosition_ = kTaps - 1;
    double phaseTrim_ = 0.0;
    double chipI_[4] = {}; // newest first
    double chipQ_[4] = {};
    const double samplePeriodS_ = 1.0 / MV_SAMPLE_RATE;
    double chipClockS_ = 0.0;
    double slotEnergy_[kSamplesPerChip] = {};
    std::atomic<double> phaseIncrement_;
    std::atomic<double> sampleRate_{MV_SAMPLE_RATE};
    std::atomic<double> driftRateHzPerS_{0.0};
    double delayI_[kTaps] = {};
    double delayQ_[kTaps] = {};
    double oscillatorPhase_ = 0.0;
    int chosenSlot_ = 0;
    int bestSlot_ = 0;
    int slotCounter_ = 0;
    std::atomic<int> blockState_{0};
    CBlockQuality quality_;
    std::atomic<double> blockEbN0Db_{CBlockQuality::kFloorDb};
};
