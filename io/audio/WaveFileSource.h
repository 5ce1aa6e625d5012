#pragma once

#include "BlockSource.h"
#include "WaveFile.h"

#include <string>

// An 8000 Hz mono wave file of 8 or 16 bits, read by the wave reader exactly as the
// receiver has always read it, from a start offset in whole seconds.
class CWaveFileSource final : public CBlockSource {
public:
    CWaveFileSource(std::string path, int startOffsetS);

    int Open(int framesPerBlock) override;
    int ReadBlock(double* samples) override;
    void Close() override;
    std::string Name() const override { return path_; }
    bool IsLive() const override { return false; }
    long long LengthFrames() const override { return lengthFrames_; }

private:
    const std::string path_;
    const int startOffsetS_;
    CWaveFile wave_;
    int framesPerBlock_ = 0;
    int lengthFrames_ = 0;
};
