/*
 * Reads and writes 8- and 16-bit PCM wave files through the RIFF helpers. Each half has its own
 * stream and block buffer; the two share error_ and systemReason_. Reading finds the fmt and data
 * chunks, reports a frame count rounded up to whole blocks, and hands out blocks from a buffer
 * refilled whenever its position wraps to zero. Recording either creates a file whose header is
 * valid at once or appends to a matching one. It buffers converted samples until a block is full,
 * and after each flush moves confirmedEnd_, from which FinishRecording rewrites the sizes and
 * truncates.
 */
#include "WaveFile.h"

#include "DiskSpace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

constexpr uint8_t kPad8Bit = 0x7F;
constexpr uint8_t kPad16Bit = 0x00;

bool IsSupportedPcm(const WaveFormat& f)
{
    // Besides IsPcm8Or16, only one or two channels at 5000 to 44100 samples per second are
    // accepted.
    return f.IsPcm8Or16() && (f.channels == 1 || f.channels == 2) && f.samplesPerSecond >= 5000 &&
           f.samplesPerSecond <= 44100;
}

// Reads a "fmt " chunk at the present position. Chunks shorter than the 16 bytes
// that hold the six fields we use are refused.
bool ReadFormatChunk(std::FILE* file, const RiffChunk& chunk, WaveFormat* format)
{
    if (chunk.size < 16) return false;
    uint8_t record[WaveFormat::kRecordBytes] = {};
    // The read stops at kRecordBytes; a longer chunk's remaining bytes are left for the caller's
    // Ascend to skip.
    const size_t want = std::min<size_t>(chunk.size, sizeof record);
    if (std::fread(record, 1, want, file) != want) return false;
    WaveFormat read;
    read.extraSize = 0;
    read.FromBytes(record, static_cast<int>(want));
    *format = read;
    return true;
}

// Truncates toward zero; values far outside the 16-bit scale are held at a bound
// first so that the conversion itself stays defined.
long long TruncateSample(double v)
{
    // The negated test also catches NaN, which becomes 0; for example, -3e15 gives -1e15 and 123.9
    // gives 123.
    if (!(v > -1e15)) return v != v ? 0 : static_cast<long long>(-1e15);
    if (v > 1e15) return static_cast<long long>(1e15);
    return static_cast<long long>(v);
}

void ConvertFromDoubles(const double* in, int bitsPerSample, int samples, uint8_t* bytes)
{
    if (bitsPerSample == 8) {
        for (int i = 0; i < samples; ++i) {
            // 8-bit samples are offset by 32768 and the high byte is kept: -32768 gives 0, 0 gives
            // 128 and 32767.9 gives 255.
            const long long v = TruncateSample(in[i] + 32768.0);
            bytes[i] = static_cast<uint8_t>((static_cast<unsigned long long>(v) >> 8) & 0xFF);
        }
    } else {
        for (int i = 0; i < samples; ++i) {
            // 16-bit samples are written low byte first in two's complement: -1 gives FF FF, and
            // 256.7 gives 00 01.
            const unsigned long long v = static_cast<unsigned long long>(TruncateSample(in[i]));
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
    }
}

bool WriteAll(std::FILE* file, const uint8_t* data, size_t bytes)
{
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

} // namespace

CWaveFile::~CWaveFile()
{
    CloseRead();
    CloseRecord();
}

int CWaveFile::FailRead(int code)
{
    CloseRead();
    error_ = code;
    return code;
}

int CWaveFile::FailRecord(int code)
{
    // The stream is closed without FinishRecording, so callers that want the sizes rewritten call
    // that first.
    if (recordFile_) {
        std::fclose(recordFile_);
        recordFile_ = nullptr;
    }
    recordBuffer_.clear();
    recordBuffer_.shrink_to_fit();
    error_ = code;
    return code;
}

// ---------------------------------------------------------------- reading half

int CWaveFile::OpenForRead(const char* path, WaveFormat* format, int framesPerBlock, int* frameCount,
                           int64_t startFrame)
{
    CloseRead();
    error_ = 0;
    systemReason_.clear();
    if (!path || framesPerBlock < 0) return FailRead(kWaveCannotOpen);

    RegularFile opener;
    readFile_ = opener.Open(path, RegularFile::Access::Read);
    if (!readFile_) {
        systemReason_ = opener.Reason();
        return FailRead(kWaveCannotOpen);
    }

    RiffReader riff(readFile_);
    RiffChunk wave;
    if (!riff.FindRiff("WAVE", &wave)) return FailRead(kWaveNoRiffWave);

    RiffChunk fmt;
    WaveFormat fileFormat;
    if (!riff.FindChunk("fmt ", wave, &fmt) || !ReadFormatChunk(readFile_, fmt, &fileFormat)) {
        return FailRead(kWaveNoFormatOrData);
    }
    RiffChunk data;
    // The data search continues from just after the fmt chunk, so fmt must come before data.
    if (!riff.Ascend(fmt) || !riff.FindChunk("data", wave, &data)) return FailRead(kWaveNoFormatOrData);

    // A size field that claims more than the file holds is cut to what is there.
    const int64_t dataBytes = data.DataEnd(riff.FileSize()) - data.dataOffset;
    // Example: a data chunk at offset 44 claiming 1000 bytes in a 500-byte file gives 456 bytes.
    if (dataBytes <= 0) return FailRead(kWaveEmptyData);
    // The format is checked after emptiness, so an empty file of an unsupported format reports
    // kWaveEmptyData.
    if (!IsSupportedPcm(fileFormat)) return FailRead(kWaveUnsupportedFormat);
    // Less than one whole frame of samples is as empty as no bytes at all.
    if (dataBytes < fileFormat.FrameBytes()) return FailRead(kWaveEmptyData);

    // The caller's other fields, such as extraSize, are left as they were.
    format->formatTag = fileFormat.formatTag;
    format->channels = fileFormat.channels;
    format->samplesPerSecond = fileFormat.samplesPerSecond;
    format->averageBytesPerSecond = fileFormat.averageBytesPerSecond;
    format->blockAlign = fileFormat.blockAlign;
    format->bitsPerSample = fileFormat.bitsPerSample;
    readFormat_ = fileFormat;
    readFrameBytes_ = fileFormat.FrameBytes();

    // Leave room for the rounding up to whole blocks below.
    const int64_t maxFrames = 0x7FFFFFFF - 2 * static_cast<int64_t>(framesPerBlock);
    // Example: 1000 data bytes in 4-byte frames give 250 frames; the cap keeps the rounded count
    // within int.
    int64_t count = std::min<int64_t>(dataBytes / readFrameBytes_, maxFrames);
    readBytesLeft_ = dataBytes;

    // A start at or past the last frame is ignored, and reading begins at the start of the data.
    if (startFrame > 0 && startFrame < count) {
        const int64_t skip = startFrame * readFrameBytes_;
        if (!RiffSeek(readFile_, data.dataOffset + skip)) return FailRead(kWaveReadError);
        readBytesLeft_ -= skip;
        count -= startFrame;
    }

    // Example: 250 frames in blocks of 100 give 250 - 50 + 100 = 300; an exact 300 also gains a
    // block and becomes 400.
    if (framesPerBlock > 0) count = count - (count % framesPerBlock) + framesPerBlock;
    *frameCount = static_cast<int>(count);

    // Zero frames per block only reports the format and count, and closes the file again.
    if (framesPerBlock == 0) {
        CloseRead();
        return error_;
    }
    try {
        // The buffer holds one block; readPosition_ 0 marks it as needing a refill.
        readBuffer_.assign(static_cast<size_t>(framesPerBlock) * readFrameBytes_, 0);
    } catch (const std::bad_alloc&) {
        return FailRead(kWaveOutOfMemory);
    }
    readPosition_ = 0;
    return error_;
}

int CWaveFile::ReadBlock(double* samples, int frames)
{
    if (!readFile_) {
        FailRead(kWaveReadNotOpen);
        return -1;
    }
    const size_t bytes = static_cast<size_t>(frames) * readFrameBytes_;
    // A request larger than what remains of the buffer fails the read, so requests must divide the
    // block evenly.
    if (bytes > readBuffer_.size() - readPosition_) {
        FailRead(kWaveReadError);
        return -1;
    }
    if (readPosition_ == 0) {
        // Each refill reads at most one buffer's worth of what remains of the data chunk.
        const size_t want = static_cast<size_t>(std::min<int64_t>(readBytesLeft_, readBuffer_.size()));
        const size_t got = want ? std::fread(readBuffer_.data(), 1, want, readFile_) : 0;
        if (got < want && std::ferror(readFile_)) {
            systemReason_ = std::strerror(errno);
            FailRead(kWaveReadError);
            return -1;
        }
        // With nothing left to read, the read half is closed and 0 returned.
        if (got == 0) {
            CloseRead();
            return 0;
        }
        readBytesLeft_ -= static_cast<int64_t>(got);
        // A short read without an error means the file ended early; with readBytesLeft_ at 0, the
        // next refill returns 0.
        if (got < want) readBytesLeft_ = 0; // the file ended before its data chunk did
        const uint8_t pad = readFormat_.bitsPerSample == 8 ? kPad8Bit : kPad16Bit;
        // The tail of a partial block is filled with the pad byte for its width, so the rounded-up
        // frame count can be read out whole.
        std::fill(readBuffer_.begin() + static_cast<std::ptrdiff_t>(got), readBuffer_.end(), pad);
    }
    PcmToDoubles(readBuffer_.data() + readPosition_, readFormat_.bitsPerSample, frames * readFormat_.channels, samples);
    readPosition_ += bytes;
    if (readPosition_ >= readBuffer_.size()) readPosition_ = 0;
    return frames;
}

void CWaveFile::CloseRead()
{
    if (readFile_) {
        std::fclose(readFile_);
        readFile_ = nullptr;
    }
    readBuffer_.clear();
    readBuffer_.shrink_to_fit();
    readPosition_ = 0;
    readBytesLeft_ = 0;
}

// -------------------------------------------------------------- recording half

int CWaveFile::OpenForRecord(const char* path, const WaveFormat& format, int framesPerBlock, int frameLimit,
                             bool createNew)
{
    CloseRecord();
    frameLimit_ = frameLimit;
    framesWritten_ = 0;
    error_ = 0;
    systemReason_.clear();
    writePosition_ = 0;
    riffChunk_ = RiffChunk{};
    dataChunk_ = RiffChunk{};
    recordFormat_ = format;
    recordFrameBytes_ = format.FrameBytes();
    if (!path || recordFrameBytes_ <= 0 || framesPerBlock <= 0) return FailRecord(kWaveRecordFailed);

    bool appended = false;
    // Without createNew, an existing path is appended to and a missing one is created.
    if (!createNew && access(path, F_OK) == 0) {
        // On failure, OpenForAppend has already closed the file and set error_.
        if (!OpenForAppend(path, format)) return error_;
        appended = true;
    }
    if (!appended && !CreateRecording(path, format)) return error_;

    try {
        recordBuffer_.assign(static_cast<size_t>(framesPerBlock) * recordFrameBytes_, 0);
    } catch (const std::bad_alloc&) {
        return FailRecord(kWaveOutOfMemory);
    }
    return 0;
}

bool CWaveFile::OpenForAppend(const char* path, const WaveFormat& format)
{
    RegularFile opener;
    recordFile_ = opener.Open(path, RegularFile::Access::Update);
    if (!recordFile_) {
        systemReason_ = opener.Reason();
        FailRecord(kWaveCannotUpdate);
        return false;
    }
    RiffReader riff(recordFile_);
    if (!riff.FindRiff("WAVE", &riffChunk_)) {
        FailRecord(kWaveCannotUpdate);
        return false;
    }
    RiffChunk fmt;
    WaveFormat existing;
    if (!riff.FindChunk("fmt ", riffChunk_, &fmt) || !ReadFormatChunk(recordFile_, fmt, &existing) ||
        !riff.Ascend(fmt) || !riff.FindChunk("data", riffChunk_, &dataChunk_)) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    const int64_t dataEnd = dataChunk_.DataEnd(riff.FileSize());
    // A data chunk with no bytes on disk is not appended to.
    if (dataEnd <= dataChunk_.dataOffset) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    // The existing file must be PCM with the same channels, width and rate as the new samples.
    if (existing.formatTag != WaveFormat::kPcm || existing.channels != format.channels ||
        existing.bitsPerSample != format.bitsPerSample || existing.samplesPerSecond != format.samplesPerSecond) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    // New samples go right after the old ones; a chunk behind the data chunk would
    // be swallowed by the grown data chunk, so such a file is left alone.
    const int64_t padded = dataEnd + ((dataEnd - dataChunk_.dataOffset) & 1);
    // Example: data from 44 to 1045 (1001 bytes) pads to 1046; a file longer than that holds a
    // trailing chunk and is refused.
    if (padded < riff.FileSize()) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    // A stray byte of a cut-off frame (or the pad byte) is written over, so every
    // new sample starts on a frame boundary.
    const int64_t frameBytes = existing.FrameBytes();
    // Example: 1001 data bytes in 4-byte frames keep 1000, so writing resumes at offset 1044.
    const int64_t wholeFramesEnd = dataChunk_.dataOffset + (dataEnd - dataChunk_.dataOffset) / frameBytes * frameBytes;
    if (wholeFramesEnd <= dataChunk_.dataOffset || !RiffSeek(recordFile_, wholeFramesEnd)) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    // confirmedEnd_ marks the end of the bytes known to be on disk; FinishRecording sizes the
    // chunks from it.
    confirmedEnd_ = wholeFramesEnd;
    return true;
}

bool CWaveFile::CreateRecording(const char* path, const WaveFormat& format)
{
    RegularFile opener;
    recordFile_ = opener.Open(path, RegularFile::Access::Create);
    if (!recordFile_) {
        systemReason_ = opener.Reason();
        FailRecord(kWaveRecordFailed);
        return false;
    }
    RiffWriter writer(recordFile_);
    RiffChunk fmt;
    uint8_t record[WaveFormat::kRecordBytes];
    format.ToBytes(record);
    // The steps run in order and each must succeed: the RIFF header with WAVE, a fmt chunk holding
    // the whole kRecordBytes record, then an empty data header.
    const bool ok = writer.CreateChunk("RIFF", "WAVE", &riffChunk_) && writer.CreateChunk("fmt ", nullptr, &fmt) &&
                    WriteAll(recordFile_, record, sizeof record) && writer.Ascend(&fmt) &&
                    writer.CreateChunk("data", nullptr, &dataChunk_) && std::fflush(recordFile_) == 0;
    if (!ok) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    // The header reads as valid from the start; sizes are rewritten at close.
    confirmedEnd_ = dataChunk_.dataOffset;
    // FinishRecording writes real sizes for an empty data chunk and truncates; the position then
    // returns to the data start for the first samples.
    if (!FinishRecording() || !RiffSeek(recordFile_, confirmedEnd_)) {
        FailRecord(kWaveRecordFailed);
        return false;
    }
    return true;
}

bool CWaveFile::FlushRecordBuffer()
{
    // confirmedEnd_ moves only after the write and flush succeed, so a failure leaves it at the
    // previous flush.
    if (!WriteAll(recordFile_, recordBuffer_.data(), writePosition_) || std::fflush(recordFile_) != 0) {
        systemReason_ = std::strerror(errno);
        return false;
    }
    confirmedEnd_ = RiffTell(recordFile_);
    writePosition_ = 0;
    return confirmedEnd_ >= 0;
}

// Writes the sizes for the samples known to be on disk and cuts anything beyond them,
// so the file is valid however the recording ends.
bool CWaveFile::FinishRecording()
{
    // Seeking to confirmedEnd_ first makes the data chunk's Ascend size it to the confirmed bytes
    // only, ignoring anything written past them.
    if (!RiffSeek(recordFile_, confirmedEnd_)) return false;
    RiffWriter writer(recordFile_);
    if (!writer.Ascend(&dataChunk_)) return false;
    // end lies past the data and its pad byte; ascending the RIFF chunk there sizes it to the
    // whole file, and ftruncate cuts anything beyond.
    const int64_t end = dataChunk_.dataOffset + dataChunk_.size + (dataChunk_.size & 1);
    if (!RiffSeek(recordFile_, end) || !writer.Ascend(&riffChunk_)) return false;
    return std::fflush(recordFile_) == 0 && ftruncate(fileno(recordFile_), static_cast<off_t>(end)) == 0;
}

int CWaveFile::WriteBlock(const double* samples, int frames)
{
    if (!recordFile_) {
        FailRecord(kWaveRecordNotOpen);
        return -1;
    }
    const size_t bytes = static_cast<size_t>(frames) * recordFrameBytes_;
    // The frames must fit in what remains of the buffer; otherwise the file is finished at its
    // confirmed end and recording stops.
    if (frames < 0 || bytes > recordBuffer_.size() - writePosition_) {
        FinishRecording();
        FailRecord(kWaveRecordFailed);
        return -1;
    }
    ConvertFromDoubles(samples, recordFormat_.bitsPerSample, frames * recordFormat_.channels,
                       recordBuffer_.data() + writePosition_);
    writePosition_ += bytes;
    // A full buffer is written out before the frames are counted; a failed write finishes the file
    // at the last good flush.
    if (writePosition_ >= recordBuffer_.size() && !FlushRecordBuffer()) {
        FinishRecording();
        FailRecord(kWaveRecordFailed);
        return -1;
    }
    framesWritten_ += frames;
    // Reaching frameLimit_ closes the recording and returns 0 instead of the frame count.
    if (framesWritten_ >= frameLimit_) {
        CloseRecord();
        return 0;
    }
    return frames;
}

void CWaveFile::CloseRecord()
{
    if (!recordFile_) return;
    // On a failed flush the sizes cover what was on disk before it.
    FlushRecordBuffer();
    FinishRecording();
    std::fclose(recordFile_);
    recordFile_ = nullptr;
    recordBuffer_.clear();
    recordBuffer_.shrink_to_fit();
    writePosition_ = 0;
}

int64_t CWaveFile::GetFreeDiskBytes(const char* path) { return FreeDiskBytes(path ? path : ""); }
