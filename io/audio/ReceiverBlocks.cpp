/*
 * Feeds one channel of input through the resampler into a single block buffer. NextBlock fills
 * that buffer from waiting input and, after Finish, from the resampler's drained rest, padding the
 * final block with silence.
 */
#include "ReceiverBlocks.h"

#include <algorithm>

bool CReceiverBlocks::Open(double inputRate, int framesPerBlock)
{
    // Reopening starts over, so any waiting input and any partly filled block are thrown away.
    Close();
    if (framesPerBlock <= 0 || !resampler_.Open(inputRate, kOutputRate)) return false;
    input_.assign(kInputChunk, 0.0);
    block_.assign(static_cast<size_t>(framesPerBlock), 0.0);
    return true;
}

void CReceiverBlocks::Close()
{
    resampler_.Close();
    std::vector<double>().swap(input_);
    std::vector<double>().swap(block_);
    inputStart_ = inputEnd_ = 0;
    blockFill_ = 0;
    finishing_ = finished_ = false;
}

bool CReceiverBlocks::NextBlock(double* out)
{
    if (block_.empty() || finished_) return false;
    if (!FillFromInput()) {
        if (!finishing_) return false;
        // The input has ended: the resampler's rest, then silence.
        blockFill_ += resampler_.Drain(block_.data() + blockFill_, block_.size() - blockFill_);
        if (blockFill_ < block_.size()) {
            finished_ = true;
            // A drain that adds nothing to an empty block gives no final block of pure silence.
            if (blockFill_ == 0) return false;
            std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockFill_), block_.end(), 0.0);
        }
    }
    std::copy(block_.begin(), block_.end(), out);
    blockFill_ = 0;
    return true;
}

// Converts waiting input into the block; true once the block is full.
bool CReceiverBlocks::FillFromInput()
{
    while (blockFill_ < block_.size() && inputStart_ < inputEnd_) {
        size_t consumed = 0;
        const size_t written = resampler_.Process(input_.data() + inputStart_, inputEnd_ - inputStart_, &consumed,
                                                  block_.data() + blockFill_, block_.size() - blockFill_);
        inputStart_ += consumed;
        blockFill_ += written;
        // Without this break, a resampler that neither takes nor gives would loop forever.
        if (written == 0 && consumed == 0) break; // the resampler failed: the input is dropped below
    }
    // A block left short means the loop stopped: either the input ran out, or it is what a failed
    // resampler would not take, and that rest is dropped.
    if (blockFill_ < block_.size()) inputStart_ = inputEnd_;
    // Once all input is taken, the space rewinds so InputRoom is whole again for the next chunk.
    if (inputStart_ == inputEnd_) inputStart_ = inputEnd_ = 0;
    return blockFill_ == block_.size();
}
