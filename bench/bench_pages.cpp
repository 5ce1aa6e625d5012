// Formatting every page of one A block, as the document does for each block it takes in.
#include "PageFormatter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Reads the whole file as bytes; a missing file yields an empty vector, which the size check below
// catches.
std::vector<uint8_t> ReadABlock()
{
    std::ifstream in(TELVAR_SOURCE_DIR "/tests/pages/fixtures/a_block.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_FormatEveryPageOfABlock(benchmark::State& state)
{
    const std::vector<uint8_t> block = ReadABlock();
    // Any file shorter than one block's data is treated as missing.
    if (block.size() < size_t(CPageFormatter::kBlockDataBytes)) {
        state.SkipWithError("tests/pages/fixtures/a_block.bin is missing");
        return;
    }
    CPageFormatter formatter;
    std::string rawDump, status, temperatures, navigation, power, ifMatrix;
    for (auto _ : state) {
        // The block is set again each iteration, so its cost is part of the timing.
        formatter.SetBlock(block.data());
        formatter.FormatRawDump(rawDump, true);
        formatter.FormatMainStatus(status, true);
        formatter.FormatTemperatures(temperatures, true);
        formatter.FormatNavigation(navigation, true);
        formatter.FormatPower(power, true);
        formatter.FormatIfMatrix(ifMatrix, true);
        // These calls and the barrier after them keep the compiler from dropping the formatting
        // whose results are never read.
        benchmark::DoNotOptimize(rawDump.data());
        benchmark::DoNotOptimize(ifMatrix.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatEveryPageOfABlock)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
