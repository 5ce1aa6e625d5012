/*
 * Decimates with an FIR low-pass. The Kaiser taps are designed once, scaled to unit DC gain and
 * kept in VOLK-aligned memory. Process computes one dot product per kept output over a history
 * buffer holding the previous call's leftover samples followed by the new input. Between calls,
 * held_ counts samples already in history and skip_ counts input to drop before the next span, so
 * outputs stay factor apart across calls.
 */
#include "FirDecimator.h"

#include <liquid/liquid.h>
#include <volk/volk.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace {

std::vector<float> DesignLowPass(double rateHz, double passbandHz, double stopbandHz, double attenuationDb)
{
    // Transition width and cutoff are fractions of the input rate; the cutoff lies midway between
    // the passband and stopband edges.
    const float transition = static_cast<float>((stopbandHz - passbandHz) / rateHz);
    const float cutoff = static_cast<float>(0.5 * (passbandHz + stopbandHz) / rateHz);
    // odd, so that the delay is a whole number of samples
    const unsigned length = estimate_req_filter_len(transition, static_cast<float>(attenuationDb)) | 1u;
    std::vector<float> taps(length);
    liquid_firdes_kaiser(length, cutoff, static_cast<float>(attenuationDb), 0.0f, taps.data());
    // Dividing by the tap sum gives unity gain at DC.
    const float gain = std::accumulate(taps.begin(), taps.end(), 0.0f);
    for (float& t : taps) t /= gain;
    return taps;
}

} // namespace

void CFirDecimator::VolkFree::operator()(float* p) const { volk_free(p); }

CFirDecimator::CFirDecimator(int factor, double inputRateHz, double passbandHz, double stopbandHz, double attenuationDb,
                             size_t maxInput)
    : factor_(std::max(1, factor))
{
    const std::vector<float> taps = DesignLowPass(inputRateHz, passbandHz, stopbandHz, attenuationDb);
    tapCount_ = taps.size();
    taps_.reset(static_cast<float*>(volk_malloc(tapCount_ * sizeof(float), volk_get_alignment())));
    if (!taps_) throw std::bad_alloc();
    std::copy(taps.begin(), taps.end(), taps_.get());
    // Room for tapCount-1 held samples plus one call's maximum input, so Process's memcpy fits
    // while count <= maxInput.
    history_.assign(tapCount_ - 1 + maxInput, IqSample());
    Reset();
}

void CFirDecimator::Reset()
{
    std::fill(history_.begin(), history_.end(), IqSample());
    // tapCount-1 zeros prime the filter, so the first output needs only one input sample.
    held_ = tapCount_ - 1; // the filter starts on silence
    skip_ = 0;
}

size_t CFirDecimator::Process(const IqSample* in, size_t count, IqSample* out)
{
    // samples that fall between the spans of two outputs
    const size_t dropped = std::min(skip_, count);
    skip_ -= dropped;
    in += dropped;
    count -= dropped;

    std::memcpy(history_.data() + held_, in, count * sizeof(IqSample));
    const size_t total = held_ + count;
    const size_t span = tapCount_;
    size_t written = 0;
    size_t start = 0; // of the next output's span
    // E.g. 5 taps, factor 3, total 10: spans start at 0 and 3; 6+5 > 10 stops the loop with start
    // 6.
    for (; start + span <= total; start += static_cast<size_t>(factor_)) {
        volk_32fc_32f_dot_prod_32fc_u(out + written++, history_.data() + start, taps_.get(),
                                      static_cast<unsigned>(span));
    }
    // Continuing the example, kept 6, held 4, skip 0. With 3 taps, factor 5 and total 3, start is
    // 5: kept 3, held 0, skip_ 2 drops the next two inputs.
    const size_t kept = std::min(start, total);
    skip_ = start - kept;
    held_ = total - kept;
    std::memmove(history_.data(), history_.data() + kept, held_ * sizeof(IqSample));
    return written;
}
