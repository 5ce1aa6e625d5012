#pragma once

#include <cstdint>
#include <cstdio>

// A small reader and writer of RIFF chunks over a stdio file: just what wave files
// need. Sizes in the file are never trusted beyond the file's physical end.

struct RiffChunk {
    char id[4] = {};
    char formType[4] = {};  // only for "RIFF" and "LIST" chunks
    uint32_t size = 0;      // as stored in the chunk header
    int64_t dataOffset = 0; // first byte after the 8-byte header

    // The end of the chunk's data as it claims it, not past the file's end.
    int64_t DataEnd(int64_t fileSize) const;
};

class RiffReader {
public:
    explicit RiffReader(std::FILE* file);

    int64_t FileSize() const { return fileSize_; }

    // Searches the top-level chunks from the start of the file for a "RIFF" chunk of
    // the given form type; on success the file stands after the form type.
    bool FindRiff(const char formType[4], RiffChunk* out);

    // Searches from the present position, within the parent's data, for a chunk with
    // the given id; on success the file stands at the chunk's first data byte.
    bool FindChunk(const char id[4], const RiffChunk& parent, RiffChunk* out);

    // Moves to the first byte after the chunk (and its pad byte).
    bool Ascend(const RiffChunk& chunk);

private:
    bool ReadHeader(RiffChunk* out);

    std::FILE* file_;
    int64_t fileSize_ = 0;
};

class RiffWriter {
public:
    explicit RiffWriter(std::FILE* file) : file_(file) {}

    // Writes a chunk header (size 0 for now) at the present position; formType is
    // written after it for "RIFF" and "LIST" chunks, otherwise pass nullptr.
    bool CreateChunk(const char id[4], const char* formType, RiffChunk* out);

    // Ends a chunk whose data runs to the present position: adds the pad byte when
    // the data size is odd and rewrites the size field. The file then stands at the
    // end of the chunk.
    bool Ascend(RiffChunk* chunk);

private:
    std::FILE* file_;
};

bool RiffSeek(std::FILE* file, int64_t offset);
int64_t RiffTell(std::FILE* file);
