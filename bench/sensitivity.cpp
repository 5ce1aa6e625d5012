// The decoder's sensitivity: for Eb/N0 from 6 to 16 dB, the share of telemetry
// blocks that come out with a good CRC and the bytes that were sent, beside the
// limit of ideal differential BPSK detection for the 4144 bits of sync word and
// block (bit error rate 0.5·exp(-Eb/N0)); and the implementation loss in dB at 50 %
// and 90 % of blocks.
#include "Demodulator.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 2048;
constexpr int kBitsPerBlock = 4144; // sync word and 514 bytes
constexpr int kLowestDb = 6;
constexpr int kHighestDb = 16;

double TheoreticalShare(double ebN0Db)
{
    const double bitErrorRate = 0.5 * std::exp(-std::pow(10.0, ebN0Db / 10.0));
    return std::pow(1.0 - bitErrorRate, kBitsPerBlock);
}

// The Eb/N0 at which ideal detection delivers the given share of blocks.
double TheoreticalDbFor(double share)
{
    const double bitErrorRate = 1.0 - std::pow(share, 1.0 / kBitsPerBlock);
    return 10.0 * std::log10(-std::log(2.0 * bitErrorRate));
}

// Marks the sent block that a good announced block matches.
void MarkFound(const CDemodulator& demodulator, const std::vector<TelemetryBlock>& sent, std::vector<bool>& found)
{
    TelemetryBlock block;
    if (demodulator.GetDataBlock(block.data()) != 1) return;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!found[i] && sent[i] == block) {
            found[i] = true;
            return;
        }
    }
}

// Blocks decoded good and intact out of count sent at this Eb/N0.
int DecodedBlocks(double ebN0Db, int count, uint64_t seed)
{
    TestSignalSettings s;
    s.amplitude = 4000; // leaves room for the noise at 6 dB
    s.noise = true;
    s.ebN0Db = ebN0Db;
    s.seed = seed;
    s.leadInS = 0.5;
    s.gapS = 0.2;
    const char types[] = "AEKLMN";
    std::vector<TelemetryBlock> blocks;
    const CTestSignal plan(s, std::vector<TelemetryBlock>(static_cast<size_t>(count)));
    CSampleBlockMaker maker(seed, CSampleBlockMaker::DefaultStartUtc());
    for (int i = 0; i < count; ++i)
        blocks.push_back(maker.Make(types[i % 6], plan.BlockStartS(static_cast<size_t>(i))));

    CDemodulator demodulator;
    std::vector<bool> found(blocks.size(), false);
    demodulator.SetBlockListener([&](bool crcGood) {
        if (crcGood) MarkFound(demodulator, blocks, found);
    });
    demodulator.Start(8000, kBlock);
    CTestSignal signal(s, blocks);
    std::vector<double> samples(kBlock);
    int n;
    while ((n = signal.Render(samples.data(), kBlock)) > 0) {
        std::fill(samples.begin() + n, samples.end(), 0.0);
        demodulator.Process(samples.data());
    }
    int decoded = 0;
    for (bool f : found) decoded += f ? 1 : 0;
    return decoded;
}

// Where the measured shares cross the given share, by linear interpolation in dB;
// NaN when they never do.
double MeasuredDbFor(const std::vector<double>& shares, double share)
{
    for (size_t i = 1; i < shares.size(); ++i) {
        if (shares[i - 1] < share && shares[i] >= share) {
            const double fraction = (share - shares[i - 1]) / (shares[i] - shares[i - 1]);
            return kLowestDb + (i - 1) + fraction;
        }
    }
    return NAN;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 100;
    uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "Usage: sensitivity [--blocks N (at least 40, default 100)] [--seed S]\n");
            return 1;
        }
    }
    if (count < 40) {
        std::fprintf(stderr, "sensitivity: at least 40 blocks per level, please\n");
        return 1;
    }

    std::printf("Blocks decoded with a good CRC, %d per level (tone on the receive frequency)\n\n", count);
    std::printf("| Eb/N0 (dB) | decoded | share | ideal DBPSK |\n");
    std::printf("|---:|---:|---:|---:|\n");
    std::vector<double> shares;
    for (int db = kLowestDb; db <= kHighestDb; ++db) {
        const int decoded = DecodedBlocks(db, count, seed + static_cast<uint64_t>(db));
        shares.push_back(static_cast<double>(decoded) / count);
        std::printf("| %d | %d / %d | %.0f %% | %.1f %% |\n", db, decoded, count, 100.0 * shares.back(),
                    100.0 * TheoreticalShare(db));
        std::fflush(stdout);
    }
    std::printf("\n");
    for (double share : {0.5, 0.9}) {
        const double measured = MeasuredDbFor(shares, share);
        const double ideal = TheoreticalDbFor(share);
        if (std::isnan(measured)) {
            std::printf("%.0f %% of blocks: not reached between %d and %d dB (ideal %.2f dB)\n", 100 * share, kLowestDb,
                        kHighestDb, ideal);
        } else {
            std::printf("%.0f %% of blocks: at %.2f dB, ideal %.2f dB: implementation loss %.1f dB\n", 100 * share,
                        measured, ideal, measured - ideal);
        }
    }
    return 0;
}
