#pragma once

#include "ResampledSource.h"
#include "SoundFile.h"

#include <string>
#include <vector>

// Checks that a recording can be received from channel `channel` (0 = the first):
// 0 with its figures, or one of the BlockSourceError codes with the reason.
int ProbeAudioFile(const std::string& path, int channel, AudioFileInfo* info, std::string* reason);

// A recording in any format libsndfile reads, at 8000 to 192000 samples/s: one of
// its channels from a start offset, resampled into the receiver's blocks. A start
// offset at or beyond the end reads from the beginning, as the wave reader does.
class CAudioFileSource final : public CResampledSource {
public:
    CAudioFileSource(std::string path, int channel, int startOffsetS);

    int Open(int framesPerBlock) override;
    void Close() override;
    std::string Name() const override { return path_; }
    bool IsLive() const override { return false; }
    long long LengthFrames() const override { return lengthFrames_; }

private:
    Input TakeInput() override;

    std::string path_;
    int channel_;
    int startOffsetS_;
    CSoundFile file_;
    std::vector<double> frames_; // one chunk of the file's frames, channels interleaved
    long long lengthFrames_ = 0;
};
