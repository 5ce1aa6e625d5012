/*
 * Walks and writes RIFF chunks at the stdio stream's own position. The reader's searches read
 * 8-byte headers, compare ids and skip each unmatched chunk with Ascend, with every bound clipped
 * to the file size measured once at construction. The writer puts down a header with a zero size,
 * lets the caller write the data, then in Ascend seeks back to fill in the size.
 */
#include "RiffFile.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kHeaderBytes = 8;

bool HasForm(const RiffChunk& chunk)
{
    return std::memcmp(chunk.id, "RIFF", 4) == 0 || std::memcmp(chunk.id, "LIST", 4) == 0;
}

// Chunk data is padded to even length: a 5-byte chunk takes 6 bytes, a 6-byte chunk 6.
int64_t Padded(int64_t size) { return size + (size & 1); }

} // namespace

bool RiffSeek(std::FILE* file, int64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

int64_t RiffTell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

int64_t RiffChunk::DataEnd(int64_t fileSize) const { return std::min<int64_t>(dataOffset + size, fileSize); }

RiffReader::RiffReader(std::FILE* file) : file_(file)
{
    // If the seek to the end fails, fileSize_ stays 0 and every header read then fails.
    const int64_t here = RiffTell(file_);
    if (fseeko(file_, 0, SEEK_END) == 0) fileSize_ = RiffTell(file_);
    RiffSeek(file_, here);
}

bool RiffReader::ReadHeader(RiffChunk* out)
{
    const int64_t at = RiffTell(file_);
    if (at < 0 || at + kHeaderBytes > fileSize_) return false;
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file_) != sizeof header) return false;
    RiffChunk chunk;
    std::memcpy(chunk.id, header, 4);
    chunk.size = GetLe32(header + 4);
    chunk.dataOffset = at + kHeaderBytes;
    if (HasForm(chunk)) {
        // A form chunk too short for a form type, or whose four bytes cannot be read, gets a
        // cleared form type, and the position goes back to its data start.
        if (chunk.size < 4 || std::fread(chunk.formType, 1, 4, file_) != 4) {
            std::memset(chunk.formType, 0, 4);
            RiffSeek(file_, chunk.dataOffset);
        }
    }
    *out = chunk;
    return true;
}

bool RiffReader::FindRiff(const char formType[4], RiffChunk* out)
{
    if (!RiffSeek(file_, 0)) return false;
    RiffChunk chunk;
    while (ReadHeader(&chunk)) {
        if (std::memcmp(chunk.id, "RIFF", 4) == 0 && std::memcmp(chunk.formType, formType, 4) == 0) {
            *out = chunk;
            return true;
        }
        if (!Ascend(chunk)) return false;
    }
    return false;
}

bool RiffReader::FindChunk(const char id[4], const RiffChunk& parent, RiffChunk* out)
{
    const int64_t end = parent.DataEnd(fileSize_);
    RiffChunk chunk;
    // The loop stops once no full header fits before the parent's clipped end, so a header
    // straddling that end is never read.
    while (RiffTell(file_) + kHeaderBytes <= end && ReadHeader(&chunk)) {
        if (std::memcmp(chunk.id, id, 4) == 0) {
            RiffSeek(file_, chunk.dataOffset);
            *out = chunk;
            return true;
        }
        if (!Ascend(chunk)) return false;
    }
    return false;
}

bool RiffReader::Ascend(const RiffChunk& chunk)
{
    // Example: a chunk with data offset 12 and size 7 is followed by the next header at 12 + 8 =
    // 20.
    const int64_t next = chunk.dataOffset + Padded(chunk.size);
    if (next > fileSize_) {
        // a size that claims more than the file holds ends the search at the file's end
        RiffSeek(file_, fileSize_);
        return false;
    }
    return RiffSeek(file_, next);
}

bool RiffWriter::CreateChunk(const char id[4], const char* formType, RiffChunk* out)
{
    RiffChunk chunk;
    std::memcpy(chunk.id, id, 4);
    const int64_t at = RiffTell(file_);
    if (at < 0) return false;
    uint8_t header[8] = {};
    std::memcpy(header, id, 4);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) return false;
    if (formType) {
        std::memcpy(chunk.formType, formType, 4);
        if (std::fwrite(formType, 1, 4, file_) != 4) return false;
    }
    chunk.dataOffset = at + kHeaderBytes;
    *out = chunk;
    return true;
}

bool RiffWriter::Ascend(RiffChunk* chunk)
{
    const int64_t end = RiffTell(file_);
    if (end < chunk->dataOffset) return false;
    const int64_t size = end - chunk->dataOffset;
    // Size fields are 32 bits, so longer data fails instead of wrapping.
    if (size > 0xFFFFFFFFLL) return false;
    if (size & 1) {
        if (std::fputc(0, file_) == EOF) return false;
    }
    chunk->size = static_cast<uint32_t>(size);
    uint8_t field[4];
    PutLe32(field, chunk->size);
    // The size field is the four bytes just before dataOffset; after it is written, the stream
    // returns past the data and its pad byte and is flushed.
    if (!RiffSeek(file_, chunk->dataOffset - 4)) return false;
    if (std::fwrite(field, 1, 4, file_) != 4) return false;
    return RiffSeek(file_, chunk->dataOffset + Padded(size)) && std::fflush(file_) == 0;
}
