#pragma once

#include "CatRig.h"

#include <cstdint>
#include <string>
#include <vector>

// Where a radio may be: within the bands it gives, or from 10 kHz to 300 GHz when
// it gives none, and never above 300 GHz whatever it claims. A reading outside is
// refused, and so is a step that would leave it, so that a radio reporting nonsense
// is never set to nonsense.
class CCatTuningRange {
public:
    static constexpr int64_t kLowestHz = 10000;           // with no bands of the radio's own
    static constexpr int64_t kHighestHz = 300000000000LL; // always

    explicit CCatTuningRange(std::vector<CatFrequencyRange> bands = {});

    bool Contains(int64_t hz) const;
    // For the user: "its range (0.150000 to 1500.000000 MHz)".
    std::string Describe() const;

private:
    std::vector<CatFrequencyRange> bands_;
};
