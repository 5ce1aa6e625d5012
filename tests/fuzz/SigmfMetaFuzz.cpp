// SigMF recordings of any content. Input: the meta file's text, then a zero byte,
// then the samples of its data file. A meta file is either refused as no meta file
// (131) or for its layout (132), with a reason, or read as a layout this receiver can
// use: a known format, a positive finite rate, a first sample from 0. A recording whose
// rate the receiver takes is then received to its end: open, blocks of samples on the
// 16-bit scale, the end after the last one.
#include "FuzzSupport.h"
#include "IqBlockSource.h"
#include "IqFileInput.h"
#include "SigmfRecording.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxInputBytes = 65536;
constexpr int kFramesPerBlock = 2048;
// The AGC's gain reaches 120 dB on silence; the first samples after it may be loud.
constexpr double kMaxSample = 1e9;
// Recordings longer than this many blocks are not read to their end here.
constexpr int kMaxBlocks = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t metaBytes = zero ? static_cast<size_t>(zero - data) : size;
    IqRecordingLayout layout;
    std::string reason;
    const int code = ParseSigmfMeta(std::string(reinterpret_cast<const char*>(data), metaBytes), &layout, &reason);
    if (code != 0) {
        FUZZ_CHECK(code == kIqBadMetadata || code == kIqUnknownFormat, "code %d", code);
        FUZZ_CHECK(!reason.empty(), "refused without a reason (%d)", code);
        return 0;
    }
    FUZZ_CHECK(std::isfinite(layout.sampleRateHz) && layout.sampleRateHz > 0, "rate %g", layout.sampleRateHz);
    FUZZ_CHECK(std::isfinite(layout.centreHz), "centre %g", layout.centreHz);
    FUZZ_CHECK(layout.firstSample >= 0, "first sample %lld", layout.firstSample);
    if (layout.sampleRateHz < CIqBlockSource::kMinRateHz || layout.sampleRateHz > CIqBlockSource::kMaxRateHz) return 0;

    const std::string path = fuzzsupport::ScratchPath("recording.sigmf-data");
    const size_t dataBytes = zero ? size - metaBytes - 1 : 0;
    fuzzsupport::WriteFile(path, zero ? zero + 1 : data, dataBytes);
    CIqBlockSource source(std::make_unique<CIqFileInput>(path, layout), IqTuning{});
    const long long samples = static_cast<long long>(dataBytes) / IqSampleBytes(layout.format) - layout.firstSample;
    const int opened = source.Open(kFramesPerBlock);
    if (samples <= 0) {
        FUZZ_CHECK(opened == kIqCannotRead, "a recording without samples opened: %d", opened);
        return 0;
    }
    FUZZ_CHECK(opened == 0, "open: %d %s", opened, source.Reason().c_str());
    std::vector<double> block(kFramesPerBlock);
    int n = 0;
    for (int blocks = 0; blocks < kMaxBlocks && (n = source.ReadBlock(block.data())) == kFramesPerBlock; ++blocks) {
        source.AfterBlock(1600, 0, true);
        for (const double v : block) FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= kMaxSample, "sample %g", v);
    }
    FUZZ_CHECK(n == 0 || n == kFramesPerBlock, "ReadBlock gave %d (%s)", n, source.Reason().c_str());
    return 0;
}
