#pragma once

#include "FrameSynchronizer.h"
#include "FuzzSupport.h"
#include "moravel.h"

#include <cstdint>
#include <vector>

// What every announced block must be, for the targets of the frame synchronisers.
namespace fuzzsupport {

// The decisions one frame synchroniser's two channels took in: it hands them out in turn.
class ChannelBits {
public:
    void Add(int bit) { bits_[count_++ % 2].push_back(static_cast<uint8_t>(bit)); }
    const std::vector<uint8_t>& Of(int channel) const { return bits_[channel]; }
    // The channel that took the last decision.
    int LastChannel() const { return static_cast<int>((count_ + 1) % 2); }

private:
    std::vector<uint8_t> bits_[2];
    size_t count_ = 0;
};

// A block handed out and its verdict agree with its CRC and with the announcement.
inline void CheckVerdict(const uint8_t* block, int handedOutVerdict, bool announcedGood)
{
    FUZZ_CHECK(handedOutVerdict == (announcedGood ? 1 : 0), "announced %s, handed out with verdict %d",
               announcedGood ? "good" : "bad", handedOutVerdict);
    FUZZ_CHECK((mvBlockCrc(block, CFrameSynchronizer::kBlockBytes) == 0) == announcedGood,
               "a block announced %s has a %s CRC", announcedGood ? "good" : "bad", announcedGood ? "bad" : "good");
}

// The block is the 514 bytes the channel took in right after a sync word, and
// bitsAfter decisions came after it (the byte whose boundary completed it, and more).
inline void CheckBlockAfterSyncWord(const std::vector<uint8_t>& bits, const uint8_t* block, size_t bitsAfter)
{
    auto wordAt = [&bits](size_t at, int count) {
        uint32_t word = 0;
        for (int i = 0; i < count; ++i) word = (word << 1) | bits[at + static_cast<size_t>(i)];
        return word;
    };
    const size_t needed = 32 + CFrameSynchronizer::kBlockBytes * 8 + bitsAfter;
    FUZZ_CHECK(bits.size() >= needed, "a block after %zu decisions of its channel", bits.size());
    size_t at = bits.size() - needed;
    FUZZ_CHECK(wordAt(at, 32) == CFrameSynchronizer::kSyncWord, "no sync word before the block");
    at += 32;
    for (int i = 0; i < CFrameSynchronizer::kBlockBytes; ++i, at += 8) {
        FUZZ_CHECK(wordAt(at, 8) == block[i], "block byte %d is %02X, the channel took %02X", i, block[i],
                   wordAt(at, 8));
    }
}

} // namespace fuzzsupport
