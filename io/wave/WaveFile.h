#pragma once

#include "RegularFile.h"
#include "RiffFile.h"
#include "WaveFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads PCM wave files block by block and records blocks into a wave file.
// Samples travel as doubles on the 16-bit scale whatever the file's bit depth.
// The reading half and the recording half keep separate state; every failure
// closes the half concerned and keeps its code (see WaveFileError).
class CWaveFile {
public:
    CWaveFile() = default;
    virtual ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // framesPerBlock 0 only probes: the file is parsed, measured and closed again.
    // A startFrame at or beyond the end of the samples reads from the first one.
    int OpenForRead(const char* path, WaveFormat* format, int framesPerBlock, int* frameCount, int64_t startFrame);
    int ReadBlock(double* samples, int frames);
    void CloseRead();
    bool IsReadOpen() const { return readFile_ != nullptr; }

    int OpenForRecord(const char* path, const WaveFormat& format, int framesPerBlock, int frameLimit, bool createNew);
    int WriteBlock(const double* samples, int frames);
    void CloseRecord();
    bool IsRecordOpen() const { return recordFile_ != nullptr; }

    int LastError() const { return error_; }
    // The system's reason for the last failure to open or write a file, for the
    // user; empty when the failure was in the file's contents.
    const std::string& LastSystemReason() const { return systemReason_; }

    // Free bytes for this user on the file system holding path (or its nearest
    // existing folder); 0 when that cannot be found out.
    static int64_t GetFreeDiskBytes(const char* path);

private:
    int FailRead(int code);
    int FailRecord(int code);
    bool OpenForAppend(const char* path, const WaveFormat& format);
    bool CreateRecording(const char* path, const WaveFormat& format);
    bool FlushRecordBuffer();
    bool FinishRecording();

    int error_ = 0;
    std::string systemReason_;

    // reading half
    std::FILE* readFile_ = nullptr;
    WaveFormat readFormat_;
    int readFrameBytes_ = 0;
    std::vector<uint8_t> readBuffer_;
    size_t readPosition_ = 0;
    int64_t readBytesLeft_ = 0; // sample bytes left in the data chunk

    // recording half
    std::FILE* recordFile_ = nullptr;
    WaveFormat recordFormat_;
    int recordFrameBytes_ = 0;
    std::vector<uint8_t> recordBuffer_;
    size_t writePosition_ = 0;
    int64_t frameLimit_ = 0;
    int64_t framesWritten_ = 0;
    RiffChunk riffChunk_;
    RiffChunk dataChunk_;
    int64_t confirmedEnd_ = 0; // end of the sample bytes known to be on disk
};

// The wave file object's own error codes.
enum WaveFileError {
    kWaveOutOfMemory = 100,
    kWaveCannotOpen = 101,
    kWaveNoRiffWave = 102,
    kWaveNoFormatOrData = 103,
    kWaveEmptyData = 104,
    kWaveUnsupportedFormat = 105,
    kWaveReadError = 106,
    kWaveReadNotOpen = 107,
    kWaveCannotUpdate = 108,
    kWaveRecordFailed = 109,
    kWaveRecordNotOpen = 110,
};
