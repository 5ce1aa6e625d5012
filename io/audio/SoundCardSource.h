#pragma once

#include "BlockSource.h"
#include "ReceiverCapture.h"

#include <memory>

// The sound card as a block source: the capture at the receiver's format (or the
// device's own, resampled). A capture that overflowed or timed out asks to be
// restarted; its failure codes are the audio layer's and the capture's, which the
// error table words, so the source gives no reason of its own.
class CSoundCardSource final : public CBlockSource {
public:
    // device -1 is the default input; a device that gives nothing for readTimeout is
    // restarted.
    CSoundCardSource(std::unique_ptr<AudioInput> input, int device,
                     std::chrono::milliseconds readTimeout = CSoundCapture::kReadTimeout);
    ~CSoundCardSource() override;

    int Open(int framesPerBlock) override;
    int ReadBlock(double* samples) override;
    int Restart() override;
    void Close() override;
    std::string Name() const override;
    bool IsLive() const override { return true; }

private:
    CReceiverCapture capture_;
    const int device_;
    int framesPerBlock_ = 0;
};
