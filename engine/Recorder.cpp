/*
 * Keeps the host's recording settings and does the worker's part: opening the wave file with half
 * the byte limit as its sample limit, writing blocks until a short write closes it, and tracking
 * progress against that limit.
 */
#include "Recorder.h"

#include <algorithm>

int CRecorder::SetPath(const std::string& path, bool append)
{
    plan_.path = path;
    plan_.append = append;
    const int64_t free = CWaveFile::GetFreeDiskBytes(path.c_str());
    // Nine tenths of free space, capped near kMaxBytes; 1000000 free bytes gives 900000. Unknown
    // or no space gives 0.
    const int64_t limit = free > 0 ? std::min<int64_t>(free, kMaxBytes * 10 / 9 + 1) * 9 / 10 : 0;
    plan_.byteLimit = static_cast<int>(limit);
    return plan_.byteLimit;
}

int CRecorder::Open(const Plan& plan, int framesPerBlock)
{
    openByteLimit_ = plan.byteLimit;
    samplesWritten_ = 0;
    progressPercent_ = 0;
    return wave_.OpenForRecord(plan.path.c_str(), WaveFormat::Receiver(), framesPerBlock, plan.byteLimit / 2,
                               !plan.append);
}

CRecorder::Write CRecorder::WriteBlock(const double* samples, int frames)
{
    if (paused_) return Write::kPaused;
    const int written = wave_.WriteBlock(samples, frames);
    // A short write closes the file: negative means failure, otherwise the limit cut it.
    if (written != frames) {
        wave_.CloseRecord();
        return written < 0 ? Write::kFailed : Write::kLimitReached;
    }
    samplesWritten_ += frames;
    // Two bytes per 16-bit sample.
    const int limitSamples = openByteLimit_ / 2;
    if (limitSamples > 0) progressPercent_ = static_cast<int>(samplesWritten_ * 100 / limitSamples);
    return Write::kWritten;
}

void CRecorder::Close() { wave_.CloseRecord(); }
