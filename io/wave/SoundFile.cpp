#include "SoundFile.h"

#include "RegularFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <unistd.h>

CSoundFile::~CSoundFile() { Close(); }

bool CSoundFile::Open(const std::string& path)
{
    Close();
    reason_.clear();
    RegularFile opener;
    const int fd = opener.OpenDescriptor(path.c_str(), RegularFile::Access::Read);
    if (fd < 0) {
        reason_ = opener.Reason();
        return false;
    }
    SF_INFO info{};
    // The descriptor stays ours, whatever libsndfile makes of it.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file_) {
        // the reason of a failed open is kept for all to read
        reason_ = sf_strerror(nullptr);
        close(fd);
        return false;
    }
    fd_ = fd;
    // A FLAC written to a pipe may not know its length: count it, so that its length,
    // progress and start offsets are as true as any other recording's.
    if (info.frames == SF_COUNT_MAX && !CountFrames(info.channels, &info.frames)) {
        Close();
        return false;
    }
    info_.frames = info.frames;
    info_.sampleRate = info.samplerate;
    info_.channels = info.channels;
    return true;
}

void CSoundFile::Close()
{
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    info_ = AudioFileInfo{};
}

bool CSoundFile::CountFrames(int channels, int64_t* frames)
{
    constexpr int kChunkSamples = 8192;
    const int64_t chunkFrames = std::max(kChunkSamples / std::max(channels, 1), 1);
    std::vector<short> chunk(static_cast<size_t>(chunkFrames * channels));
    int64_t counted = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file_, chunk.data(), chunkFrames);
        if (got <= 0) break;
        counted += got;
    }
    if (sf_error(file_) != SF_ERR_NO_ERROR || sf_seek(file_, 0, SEEK_SET) < 0) {
        reason_ = sf_strerror(file_);
        return false;
    }
    *frames = counted;
    return true;
}

bool CSoundFile::Seek(int64_t frame)
{
    if (!file_) return false;
    if (sf_seek(file_, frame, SEEK_SET) < 0) {
        reason_ = sf_strerror(file_);
        return false;
    }
    return true;
}

int64_t CSoundFile::Read(double* interleaved, int64_t frames)
{
    if (!file_) return -1;
    const sf_count_t got = sf_readf_double(file_, interleaved, frames);
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        reason_ = sf_strerror(file_);
        return -1;
    }
    // A float recording may hold anything: beyond full scale is clipped, and a NaN,
    // which the receiver's filters would keep for good, becomes silence.
    for (int64_t i = 0; i < got * info_.channels; ++i) {
        double& v = interleaved[i];
        v = std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
    }
    return got;
}
