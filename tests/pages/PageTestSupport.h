#pragma once

#include "PageFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pagetest {

// 2001-06-16 15:00:00 UTC: pages that show today's AMSAT day stay the same on any day.
constexpr int64_t kFixedUtcSeconds = 992703600;
inline int64_t FixedClock() { return kFixedUtcSeconds; }

using FormatOperation = void (CPageFormatter::*)(std::string&, bool);
using ByteValues = std::vector<std::pair<int, int>>;

// The page of a block that is zero except for the given bytes, formatted at the fixed time.
inline std::string FormatPage(FormatOperation format, const ByteValues& bytes, bool good = true)
{
    uint8_t block[CPageFormatter::kBlockDataBytes] = {};
    for (const auto& [index, value] : bytes) block[index] = uint8_t(value);
    CPageFormatter formatter;
    formatter.SetUtcClock(&FixedClock);
    formatter.SetBlock(block);
    std::string page;
    (formatter.*format)(page, good);
    return page;
}

inline int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// A block's bytes and a piece of text its page must contain.
struct PageCase {
    ByteValues bytes;
    std::string expected;
};

inline void ExpectPagesContain(FormatOperation format, const std::vector<PageCase>& cases)
{
    for (const PageCase& c : cases) EXPECT_TRUE(Contains(FormatPage(format, c.bytes), c.expected)) << c.expected;
}

} // namespace pagetest
