#pragma once

#include "Resampler.h"
#include "moravel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Gathers one channel of audio at any rate into the receiver's blocks at 8000
// samples/s. A source writes its samples into InputSpace, says how many with Added,
// and takes blocks with NextBlock; input that did not fit into a block waits for the
// next. After Finish the resampler's held-back rest comes out and the last block is
// filled up with silence. Nothing is allocated after Open.
class CReceiverBlocks {
public:
    static constexpr int kOutputRate = MV_SAMPLE_RATE;
    // The most input samples a source hands over at a time.
    static constexpr size_t kInputChunk = 4096;

    // False, with Reason(), when the rate cannot be converted.
    bool Open(double inputRate, int framesPerBlock);
    void Close();
    bool IsOpen() const { return !block_.empty(); }

    double* InputSpace() { return input_.data() + inputEnd_; }
    size_t InputRoom() const { return input_.size() - inputEnd_; }
    void Added(size_t samples) { inputEnd_ += samples; }

    // Copies the next whole block into out; false when the input so far does not
    // fill one (all of it is then taken in), or after the last block.
    bool NextBlock(double* out);
    // The input has ended: NextBlock gives what is left, the last block padded.
    void Finish() { finishing_ = true; }
    // Whether the input has ended (Finish), and whether everything is then out.
    bool Finishing() const { return finishing_; }
    bool Finished() const { return finished_; }

    const std::string& Reason() const { return resampler_.Reason(); }

private:
    bool FillFromInput();

    CResampler resampler_;
    std::vector<double> input_;
    size_t inputStart_ = 0;
    size_t inputEnd_ = 0;
    std::vector<double> block_;
    size_t blockFill_ = 0;
    bool finishing_ = false;
    bool finished_ = false;
};
