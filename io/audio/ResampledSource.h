#pragma once

#include "BlockSource.h"
#include "ReceiverBlocks.h"

// A block source whose audio, at whatever rate, is gathered into the receiver's
// blocks: the block loop is shared here; each source only takes its input in.
class CResampledSource : public CBlockSource {
public:
    int ReadBlock(double* samples) final;

protected:
    enum class Input { kTaken, kEnd, kWaiting, kFailed };

    // Opens the blocks for the source's rate: 0, or kSourceCannotConvert (kept).
    int OpenBlocks(double rate, int framesPerBlock);
    void CloseBlocks() { blocks_.Close(); }
    // Writes the next samples into blocks_.InputSpace() (at most InputRoom()) and
    // says Added; kFailed after Fail.
    virtual Input TakeInput() = 0;

    CReceiverBlocks blocks_;

private:
    int framesPerBlock_ = 0;
};
