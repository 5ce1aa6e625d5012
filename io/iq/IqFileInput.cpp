/*
 * Reads a raw IQ recording. Open checks the rate, opens the file, counts whole samples from its
 * size, seeks past firstSample and sizes a buffer for one read. Read converts up to
 * kMaxSamplesPerRead samples per call and counts down samplesLeft_, returning 0 at the end.
 */
#include "IqFileInput.h"

#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

CIqFileInput::CIqFileInput(std::string path, IqRecordingLayout layout) : path_(std::move(path)), layout_(layout) {}

CIqFileInput::~CIqFileInput() { Close(); }

int CIqFileInput::Open()
{
    Close();
    ClearFailure();
    // The negated test also rejects a NaN rate.
    if (!(layout_.sampleRateHz > 0.0)) return Fail(kIqBadSettings, "no sample rate");
    RegularFile opener;
    file_ = opener.Open(path_.c_str(), RegularFile::Access::Read);
    if (!file_) return Fail(kIqCannotRead, opener.Reason());
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0) {
        const int error = errno;
        Close();
        return Fail(kIqCannotRead, std::strerror(error));
    }
    const int sampleBytes = IqSampleBytes(layout_.format);
    // Integer division drops a trailing partial sample: 1001 bytes of 2-byte samples count 500.
    const long long samples = static_cast<long long>(info.st_size) / sampleBytes;
    const long long first = std::max(0LL, layout_.firstSample);
    // Fails when the start is at or past the end, so a successful Open leaves at least one sample.
    if (samples <= first) {
        Close();
        return Fail(kIqCannotRead, "the recording holds no samples");
    }
    // The byte offset is multiplied in long long before the cast to off_t.
    if (first > 0 && fseeko(file_, static_cast<off_t>(first * sampleBytes), SEEK_SET) != 0) {
        const int error = errno;
        Close();
        return Fail(kIqCannotRead, std::strerror(error));
    }
    try {
        bytes_.assign(static_cast<size_t>(kMaxSamplesPerRead) * sampleBytes, 0);
    } catch (const std::bad_alloc&) {
        Close();
        return Fail(kIqCannotRead, "out of memory");
    }
    lengthSamples_ = samples - first;
    samplesLeft_ = lengthSamples_;
    return 0;
}

int CIqFileInput::Read(IqSample* out, int count)
{
    if (!file_) {
        Fail(kIqCannotRead, "the recording is not open");
        return -1;
    }
    // The smallest of the request, the buffer capacity and the remaining samples, so a read never
    // passes the end counted at Open.
    const long long wanted = std::min<long long>({count, kMaxSamplesPerRead, samplesLeft_});
    if (wanted <= 0) return 0;
    const size_t sampleBytes = static_cast<size_t>(IqSampleBytes(layout_.format));
    const size_t got = std::fread(bytes_.data(), sampleBytes, static_cast<size_t>(wanted), file_);
    // Zero with no stream error means the file ended sooner than its size at Open said; zeroing
    // samplesLeft_ makes later calls return 0 at once.
    if (got == 0) {
        if (std::ferror(file_)) {
            Fail(kIqCannotRead, std::strerror(errno));
            return -1;
        }
        samplesLeft_ = 0; // the file was cut short since it was opened
        return 0;
    }
    ConvertIqSamples(layout_.format, bytes_.data(), got, out);
    samplesLeft_ -= static_cast<long long>(got);
    return static_cast<int>(got);
}

void CIqFileInput::Close()
{
    // Nulling file_ makes repeated Close calls, from Open and the destructor, leave the file
    // alone.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::vector<uint8_t>().swap(bytes_);
}
