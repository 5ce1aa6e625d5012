/*
 * Plays a wave file through CWaveFile as a block source, starting startOffsetS seconds in. Open
 * rejects files that are not at the receiver's rate or are empty after the offset.
 */
#include "WaveFileSource.h"

#include "moravel.h"

CWaveFileSource::CWaveFileSource(std::string path, int startOffsetS)
    : path_(std::move(path)),
      startOffsetS_(startOffsetS)
{
}

int CWaveFileSource::Open(int framesPerBlock)
{
    ClearFailure();
    framesPerBlock_ = framesPerBlock;
    WaveFormat format = WaveFormat::Receiver();
    int code = wave_.OpenForRead(path_.c_str(), &format, framesPerBlock, &lengthFrames_,
                                 static_cast<int64_t>(startOffsetS_) * MV_SAMPLE_RATE);
    if (code == 0 && (!format.IsReceiverRate() || lengthFrames_ == 0)) {
        wave_.CloseRead();
        code = MV_ERROR_WAVE_FORMAT;
    }
    return code == 0 ? 0 : Fail(code, wave_.LastSystemReason());
}

int CWaveFileSource::ReadBlock(double* samples)
{
    const int n = wave_.ReadBlock(samples, framesPerBlock_);
    if (n == framesPerBlock_) return n;
    // A short read with n >= 0 is the file's end: the reader closes and 0 ends the source. Only a
    // negative n fails.
    const int code = n < 0 ? wave_.LastError() : 0;
    wave_.CloseRead();
    if (code == 0) return 0;
    Fail(code, wave_.LastSystemReason());
    return -1;
}

void CWaveFileSource::Close() { wave_.CloseRead(); }
