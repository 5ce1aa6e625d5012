#pragma once

#include "WaveFile.h"

#include <atomic>
#include <cstdint>
#include <string>

// Records a live input into an 8000 Hz mono wave file while it is received, up to a
// limit the free disk space sets (at most an hour). The host names the file and may
// pause the recording at any time; the worker opens, writes and closes it.
class CRecorder {
public:
    static constexpr int kDefaultByteLimit = 480000;
    static constexpr int64_t kMaxBytes = 57600000; // one hour of 8000 samples/s, 16-bit mono

    // What a receive records into, copied when it starts.
    struct Plan {
        std::string path;
        bool append = false;
        int byteLimit = kDefaultByteLimit;
    };

    // The host's settings for the receives to come. Returns the byte limit: nine
    // tenths of the free space, at most an hour; 0 or less refuses the recording.
    int SetPath(const std::string& path, bool append);
    const Plan& NextPlan() const { return plan_; }
    void SetPaused(bool paused) { paused_ = paused; }

    // The worker's operations.
    // 0, or the wave file's code with LastSystemReason().
    int Open(const Plan& plan, int framesPerBlock);
    enum class Write { kWritten, kPaused, kLimitReached, kFailed };
    Write WriteBlock(const double* samples, int frames);
    void Close();
    // Samples written since Open, as a percentage of the limit (kept while paused).
    int ProgressPercent() const { return progressPercent_; }
    int LastError() const { return wave_.LastError(); }
    const std::string& LastSystemReason() const { return wave_.LastSystemReason(); }

private:
    Plan plan_; // the host's
    std::atomic<bool> paused_{false};

    // the worker's
    int openByteLimit_ = 0;
    CWaveFile wave_;
    int64_t samplesWritten_ = 0;
    int progressPercent_ = 0;
};
