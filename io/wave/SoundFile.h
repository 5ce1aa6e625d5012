#pragma once

#include <cstdint>
#include <string>

struct sf_private_tag;

// What a recording holds, as libsndfile reads it.
struct AudioFileInfo {
    int64_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
};

// A recording in any format libsndfile reads (WAV of every width, float and
// extensible, FLAC, Ogg Vorbis, ...). Only regular files are opened, so that a FIFO
// or a device never holds the caller. Samples come as doubles from -1 to 1: a float
// recording's values beyond are clipped, and a NaN is read as 0.
class CSoundFile {
public:
    CSoundFile() = default;
    ~CSoundFile();
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    // False, with Reason() (the system's or libsndfile's), when it cannot be read.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const AudioFileInfo& Info() const { return info_; }

    bool Seek(int64_t frame);
    // Reads up to frames whole frames, channels interleaved; returns how many, 0 at
    // the end, -1 on failure (Reason()).
    int64_t Read(double* interleaved, int64_t frames);

    const std::string& Reason() const { return reason_; }

private:
    bool CountFrames(int channels, int64_t* frames);

    sf_private_tag* file_ = nullptr;
    int fd_ = -1;
    AudioFileInfo info_;
    std::string reason_;
};
