#pragma once

#include "Detector.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <cstddef>
#include <functional>
#include <vector>

// What a detector made of a signal, judged against the blocks that were sent.
struct DetectorOutcome {
    int intact = 0;          // sent blocks announced good with their bytes, each counted once
    int wrong = 0;           // announced good with bytes that were not sent
    int bad = 0;             // announced with a bad CRC
    std::vector<bool> found; // for each sent block, whether it was announced good
};

// The signal in 2048-sample blocks, padded with silence as the wave reader does.
std::vector<double> RenderBlocks(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& sent);

// Starts the detector and feeds it the samples block by block; beforeBlock, when
// given, runs before each block with its index. start and process, when given, do
// the detector's Start and Process instead (a receive cycle that runs the detector).
DetectorOutcome RunDetector(Detector& detector, const std::vector<double>& samples,
                            const std::vector<TelemetryBlock>& sent,
                            const std::function<void(size_t block)>& beforeBlock = nullptr,
                            const std::function<void(const double* block)>& process = nullptr,
                            const std::function<void()>& start = nullptr);

// Feeds the started detector block by block until it begins reading a block (or the
// samples end); returns where the next block of samples begins.
size_t ProcessUntilABlockBegins(Detector& detector, const std::vector<double>& samples);
