/*
 * Runs the block loop shared by resampled sources. ReadBlock asks TakeInput for more until
 * CReceiverBlocks yields a whole block, returns 0 once the input has ended and the last block is
 * out, and passes kWaiting up.
 */
#include "ResampledSource.h"

int CResampledSource::OpenBlocks(double rate, int framesPerBlock)
{
    framesPerBlock_ = framesPerBlock;
    if (blocks_.Open(rate, framesPerBlock)) return 0;
    return Fail(kSourceCannotConvert, blocks_.Reason());
}

int CResampledSource::ReadBlock(double* samples)
{
    if (!blocks_.IsOpen()) {
        Fail(kSourceReadError, "not open");
        return -1;
    }
    for (;;) {
        if (blocks_.NextBlock(samples)) return framesPerBlock_;
        // Finishing with no block left means the padded last block has already gone out.
        if (blocks_.Finishing()) {
            Close();
            return 0;
        }
        switch (TakeInput()) {
        case Input::kTaken:
            break;
        case Input::kEnd:
            blocks_.Finish();
            break;
        case Input::kWaiting:
            return kWaiting;
        case Input::kFailed:
            Close();
            return -1;
        }
    }
}
