/*
 * Checks a frequency against the radio's own bands, or the default span when it gives none, and
 * describes those bounds for the user, naming at most four bands.
 */
#include "CatTuningRange.h"

namespace {

constexpr size_t kBandsNamed = 4;

std::string Band(const CatFrequencyRange& band)
{
    // The last four characters of the low end are dropped so that only the high end carries them,
    // as in the header's example.
    const std::string low = FormatRadioFrequency(band.lowHz);
    return low.substr(0, low.size() - 4) + " to " + FormatRadioFrequency(band.highHz);
}

} // namespace

CCatTuningRange::CCatTuningRange(std::vector<CatFrequencyRange> bands) : bands_(std::move(bands)) {}

bool CCatTuningRange::Contains(int64_t hz) const
{
    if (hz > kHighestHz) return false;
    // With no bands, any frequency from kLowestHz up to the ceiling is accepted.
    if (bands_.empty()) return hz >= kLowestHz;
    for (const CatFrequencyRange& band : bands_) {
        if (hz >= band.lowHz && hz <= band.highHz) return true;
    }
    return false;
}

std::string CCatTuningRange::Describe() const
{
    if (bands_.empty()) return "any radio's range (" + Band({kLowestHz, kHighestHz}) + ")";
    std::string text = bands_.size() == 1 ? "its range (" : "its ranges (";
    for (size_t i = 0; i < bands_.size() && i < kBandsNamed; ++i) text += (i > 0 ? ", " : "") + Band(bands_[i]);
    // With six bands, four are named, then " and 2 more".
    if (bands_.size() > kBandsNamed) text += " and " + std::to_string(bands_.size() - kBandsNamed) + " more";
    return text + ")";
}
