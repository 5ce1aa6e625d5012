// Every page of realistic A, E and K blocks against a file checked once by eye.
// TELVAR_UPDATE_GOLDEN=1 rewrites the fixtures and golden files from the code.
#include "PageTestSupport.h"
#include "RealisticBlocks.h"
#include "TestSupport.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pagetest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The fixtures and golden files sit in the source tree, so update mode rewrites the files kept
// with the code.
const std::string kPagesDir = std::string(TELVAR_SOURCE_DIR) + "/tests/pages/";

// Only whether the variable exists is tested, so even an empty value or "0" turns update mode on.
bool Updating() { return std::getenv("TELVAR_UPDATE_GOLDEN") != nullptr; }

// A binary fixture file and the builder whose bytes it must hold.
struct Fixture {
    const char* file;
    std::vector<uint8_t> (*build)();
};

const Fixture kFixtures[] = {
    {"a_block.bin", &RealisticABlock},
    {"e_block.bin", &RealisticEBlock},
    {"k_block.bin", &RealisticKBlock},
};

// A golden text file, the block it is made from and the formatter member that draws it.
struct GoldenPage {
    const char* file;
    std::vector<uint8_t> (*build)();
    FormatOperation format;
};

const GoldenPage kGoldenPages[] = {
    {"a_status.txt", &RealisticABlock, &CPageFormatter::FormatMainStatus},
    {"a_navigation.txt", &RealisticABlock, &CPageFormatter::FormatNavigation},
    {"a_temperatures.txt", &RealisticABlock, &CPageFormatter::FormatTemperatures},
    {"a_power.txt", &RealisticABlock, &CPageFormatter::FormatPower},
    {"a_if_matrix.txt", &RealisticABlock, &CPageFormatter::FormatIfMatrix},
    {"a_raw_dump.txt", &RealisticABlock, &CPageFormatter::FormatRawDump},
    {"e_status.txt", &RealisticEBlock, &CPageFormatter::FormatEventStatus},
    {"e_navigation.txt", &RealisticEBlock, &CPageFormatter::FormatNavigation},
    {"k_mailbox.txt", &RealisticKBlock, &CPageFormatter::FormatMailbox},
};

// The fixed clock keeps any time shown on a page from changing between runs, and true marks the
// block's CRC as good.
std::string Format(const GoldenPage& golden)
{
    const std::vector<uint8_t> block = golden.build();
    CPageFormatter formatter;
    formatter.SetUtcClock(&FixedClock);
    formatter.SetBlock(block.data());
    std::string page;
    (formatter.*golden.format)(page, true);
    return page;
}

} // namespace

TEST(GoldenPages, FixturesAreTheRealisticBlocksWithAGoodCrc)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.file);
        const std::string path = kPagesDir + "fixtures/" + fixture.file;
        const std::vector<uint8_t> built = fixture.build();
        // In update mode the file is written before the checks, so the read-back comparison cannot
        // fail, while the size and CRC checks still run.
        if (Updating()) WriteFileBytes(path, built);
        ASSERT_EQ(built.size(), 514u);
        // The CRC is taken over all 514 bytes, its last two bytes included, and must come out
        // zero.
        EXPECT_EQ(mvBlockCrc(built.data(), built.size()), 0);
        EXPECT_EQ(ReadFileBytes(path), built);
    }
}

TEST(GoldenPages, EveryPageMatchesItsGoldenFile)
{
    for (const GoldenPage& golden : kGoldenPages) {
        SCOPED_TRACE(golden.file);
        const std::string path = kPagesDir + "golden/" + golden.file;
        const std::string page = Format(golden);
        // As with the fixtures, writing first makes the comparison below pass in update mode.
        if (Updating()) WriteFileBytes(path, std::vector<uint8_t>(page.begin(), page.end()));
        const std::vector<uint8_t> expected = ReadFileBytes(path);
        EXPECT_EQ(page, std::string(expected.begin(), expected.end()));
    }
}
