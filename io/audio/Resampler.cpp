/*
 * Wraps a one-channel libsoxr stream of 64-bit doubles. Equal rates skip soxr and copy; Process
 * and Drain give 0 when neither copying nor a stream is open, or when soxr reports an error.
 */
#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

CResampler::~CResampler() { Close(); }

bool CResampler::Open(double inputRate, double outputRate)
{
    // Reopening closes any previous stream first, so it is not leaked and copying_ starts false.
    Close();
    reason_.clear();
    // Negated comparisons also refuse NaN rates.
    if (!(inputRate > 0) || !(outputRate > 0)) {
        reason_ = "no sample rate";
        return false;
    }
    // In copy mode no stream exists, so Drain has nothing to give and returns 0.
    if (inputRate == outputRate) {
        copying_ = true;
        return true;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // one thread: the receiver's worker is the only caller
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !soxr_) {
        reason_ = error ? error : "the resampler could not start";
        Close();
        return false;
    }
    return true;
}

void CResampler::Close()
{
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
    copying_ = false;
}

size_t CResampler::Process(const double* in, size_t inCount, size_t* consumed, double* out, size_t outRoom)
{
    *consumed = 0;
    if (copying_) {
        const size_t n = std::min(inCount, outRoom);
        if (n > 0) std::memcpy(out, in, n * sizeof *out);
        *consumed = n;
        return n;
    }
    if (!soxr_) return 0;
    size_t written = 0;
    // An error shows as nothing written, which CReceiverBlocks takes as the resampler having
    // failed.
    if (soxr_process(soxr_, in, inCount, consumed, out, outRoom, &written) != nullptr) return 0;
    return written;
}

size_t CResampler::Drain(double* out, size_t outRoom)
{
    if (!soxr_) return 0;
    size_t written = 0;
    // Null input of length zero tells soxr the input has ended, so it flushes what its filter
    // holds.
    if (soxr_process(soxr_, nullptr, 0, nullptr, out, outRoom, &written) != nullptr) return 0;
    return written;
}
