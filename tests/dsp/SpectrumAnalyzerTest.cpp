// The averaged spectrum, its display values and the template search, driven with
// synthetic frames whose spectra are known in closed form.
#include "SpectrumAnalyzer.h"
#include "TwoPi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// The bin width is 7.8125 Hz, since 192 bins make 1500 Hz; the preamble test below gets the same
// figure from 8000 Hz and 1024-sample frames.
constexpr int kToneBin = 192; // 1500 Hz

// Puts exactly `bin` whole cycles into one frame, so the tone falls on that bin's centre. The only
// spread comes from the analyser's window, not from a partial cycle.
std::vector<double> Sine(double amplitude, int bin = kToneBin)
{
    std::vector<double> x(kSpectrumFrameSamples);
    for (int n = 0; n < kSpectrumFrameSamples; ++n)
        x[n] = amplitude * std::sin(kTwoPi * bin * n / kSpectrumFrameSamples);
    return x;
}

// Every slot starts at -1, so an entry the call leaves unwritten stays visible. The flag
// GetDisplayData returns is the overload state, passed back through `overload` when it is given.
std::vector<int> Display(const CSpectrumAnalyzer& analyser, int* overload = nullptr)
{
    std::vector<int> values(1024, -1);
    const int flag = analyser.GetDisplayData(values.data(), 0, 1023);
    if (overload) *overload = flag;
    return values;
}

int ToneValue(const CSpectrumAnalyzer& analyser) { return Display(analyser)[kToneBin]; }

} // namespace

// These are the program's settings: 5 averages, a full scale of 255 and a reference of 20. A
// hundred identical frames bring the 5-frame average to its settled value.
TEST(SpectrumAnalyzer, AFullScaleSineSettlesAt254WithTheProgramsSettings)
{
    CSpectrumAnalyzer analyser;
    analyser.SetParams(5, 255.0, 20);
    const auto sine = Sine(32767);
    for (int i = 0; i < 100; ++i) analyser.Update(sine.data());
    const auto values = Display(analyser);
    EXPECT_EQ(values[kToneBin], 254);
    EXPECT_LT(values[kToneBin + 10], 60) << "the window keeps the tone to its own bins";
}

// Only the reference decides the mode. A reference of 0 is linear; the other values here either
// shift the zero point (10, 20, 99) or read as logarithmic with reference 0 (5, 150, -20).
TEST(SpectrumAnalyzer, TheReferenceChoosesTheModeAndTheLevelThatReadsZero)
{
    // A sine of amplitude 1000 reads 6.968 Bels, or 1.746 as the root of its magnitude.
    struct Case {
        int referenceDb;
        int value;
    } cases[] = {
        {0, 17},   // linear
        {5, 69},   // logarithmic, reference 0
        {150, 69}, // logarithmic, reference 0
        {-20, 69}, // logarithmic, reference 0
        {10, 66},  // (6.968 - 1.0) * 100 / 9
        {20, 62},  // (6.968 - 2.0) * 100 / 8
        {99, 0},   // the tone lies below a reference of 9.9 Bels
    };
    const auto sine = Sine(1000);
    for (const Case& c : cases) {
        CSpectrumAnalyzer analyser;
        // A single average, so one Update gives the frame's value with no smoothing. The full
        // scale of 100 spreads over the Bels between the reference and 10, as the 9 and 8 in the
        // case comments show.
        analyser.SetParams(1, 100.0, c.referenceDb);
        analyser.Update(sine.data());
        EXPECT_EQ(ToneValue(analyser), c.value) << "reference " << c.referenceDb << " dB";
    }
}

// With N averages, one frame from an empty average shows a 1/N share of its value. Each silent
// frame then keeps (N-1)/N of what was there, so 63 falls to 47 when N is 4.
TEST(SpectrumAnalyzer, TheAverageRisesByOneNthAndDecaysTowardZeroWithoutGoingNegative)
{
    struct Case {
        const char* mode;
        int averages;
        double fullScale;
        int referenceDb;
        int afterTone;
        int afterSilence;
    } cases[] = {
        {"logarithmic", 4, 255.0, 20, 63, 47}, // 7.999 / 4 * 31.875, then * 3/4
        {"linear", 4, 50.0, 0, 12, 9},         // 9.995 / 4 * 5, then * 3/4
    };
    const auto tone = Sine(32767);
    const std::vector<double> silence(kSpectrumFrameSamples, 0.0);
    for (const Case& c : cases) {
        CSpectrumAnalyzer analyser;
        analyser.SetParams(c.averages, c.fullScale, c.referenceDb);
        analyser.Update(tone.data());
        EXPECT_EQ(ToneValue(analyser), c.afterTone) << c.mode;
        analyser.Update(silence.data());
        EXPECT_EQ(ToneValue(analyser), c.afterSilence) << c.mode;
        for (int i = 0; i < 200; ++i) analyser.Update(silence.data());
        // After 200 silent frames every bin, the tone's included, must read exactly 0: no residue
        // and no negative value from the decay.
        for (int v : Display(analyser)) EXPECT_EQ(v, 0) << c.mode;
    }
}

TEST(SpectrumAnalyzer, NewParametersClearTheAverageOnlyWhenCountOrModeChange)
{
    struct Case {
        const char* what;
        int averages;
        double fullScale;
        int referenceDb;
        bool cleared;
    } cases[] = {
        {"same again", 1, 100.0, 20, false},
        {"another full scale", 1, 200.0, 20, false},
        {"another reference, same mode", 1, 100.0, 30, false},
        {"another count", 2, 100.0, 20, true},
        {"linear mode", 1, 100.0, 0, true},
        {"a count of 0 (used as 1)", 0, 100.0, 20, true},
    };
    const auto sine = Sine(32767);
    for (const Case& c : cases) {
        CSpectrumAnalyzer analyser;
        // The baseline is one average with a reference of 20 (logarithmic). A full-scale tone then
        // reads nonzero, so a 0 at the tone's bin after the second SetParams can only mean the
        // average was cleared.
        analyser.SetParams(1, 100.0, 20);
        analyser.Update(sine.data());
        analyser.SetParams(c.averages, c.fullScale, c.referenceDb);
        EXPECT_EQ(ToneValue(analyser) == 0, c.cleared) << c.what;
    }

    CSpectrumAnalyzer analyser;
    analyser.SetParams(0, 100.0, 20);
    analyser.Update(sine.data());
    EXPECT_EQ(ToneValue(analyser), 99) << "a count of 0 averages over one frame";
    analyser.SetParams(0, 100.0, 20);
    EXPECT_EQ(ToneValue(analyser), 0) << "and clears on every call, since 0 never equals the 1 kept";
}

// The cases put the line between 29491 and 29492, just above 90 percent of 32767 (29490.3). A
// negative peak of any size never sets the flag. The other samples, 100, stay far below either.
TEST(SpectrumAnalyzer, OverloadIsAPositivePeakAboveNinetyPercentInTheLastFrame)
{
    struct Case {
        double peak;
        int overload;
    } cases[] = {{29491, 0}, {29492, 1}, {32767, 1}, {-32768, 0}};
    for (const Case& c : cases) {
        std::vector<double> frame(kSpectrumFrameSamples, 100.0);
        frame[700] = c.peak;
        CSpectrumAnalyzer analyser;
        analyser.Update(frame.data());
        int overload = -1;
        Display(analyser, &overload);
        EXPECT_EQ(overload, c.overload) << "peak " << c.peak;

        // A quiet frame right after the loud one must clear the flag, so the flag is not latched
        // across frames.
        const std::vector<double> quiet(kSpectrumFrameSamples, 0.0);
        analyser.Update(quiet.data());
        Display(analyser, &overload);
        EXPECT_EQ(overload, 0) << "each frame decides anew";
    }
}

TEST(SpectrumAnalyzer, BinZeroStaysZeroBin256CopiesBin255AndBinsAbove511ReadZero)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(3000.0, 4000.0); // with a strong DC part
    std::vector<double> frame(kSpectrumFrameSamples);
    CSpectrumAnalyzer analyser;
    // Linear mode (reference 0) with 3 averages over five noise frames. Every bin from 1 to 511
    // then holds energy that the checks below can tell from 0.
    analyser.SetParams(3, 1000.0, 0);
    for (int i = 0; i < 5; ++i) {
        for (double& x : frame) x = noise(random);
        analyser.Update(frame.data());
    }
    const auto values = Display(analyser);
    EXPECT_EQ(values[0], 0);
    EXPECT_GT(values[1], 0);
    EXPECT_GT(values[255], 0);
    EXPECT_EQ(values[256], values[255]);
    EXPECT_GT(values[511], 0);
    // ASSERT stops at the first nonzero bin instead of reporting up to 512 failures.
    for (int k = 512; k < 1024; ++k) ASSERT_EQ(values[k], 0) << "bin " << k;

    std::vector<int> part(20, -1);
    // A request for bins 5 to 9 writes part[5] to part[9] only. The caller's buffer is indexed by
    // bin, not packed from index 0.
    analyser.GetDisplayData(part.data(), 5, 9);
    EXPECT_EQ(part[4], -1) << "values are written at their bin's index, nothing before";
    EXPECT_EQ(part[5], values[5]);
    EXPECT_EQ(part[9], values[9]);
    EXPECT_EQ(part[10], -1) << "and nothing after";
}

TEST(SpectrumAnalyzer, AnalysersCanBeBuiltAndRunOnSeveralThreadsAtOnce)
{
    const auto sine = Sine(32767);
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread builds its own analyser and writes only its own slot of results, so no two
        // threads share an element; join comes before any read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                CSpectrumAnalyzer analyser;
                analyser.SetParams(1, 100.0, 20);
                analyser.Update(sine.data());
                results[t] = ToneValue(analyser);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int r : results) EXPECT_EQ(r, 99);
}

// ------------------------------------------------------------- signal search

namespace {

// Copies the stored template into bins firstBin onwards. firstBin + kSignalTemplateBins must not
// pass kSpectrumBins.
std::vector<double> TemplateAt(int firstBin)
{
    std::vector<double> s(kSpectrumBins, 0.0);
    for (int k = 0; k < kSignalTemplateBins; ++k) s[firstBin + k] = kSignalTemplate[k];
    return s;
}

// Single-bin lines of height 5 every 6.4 bins, 31 of them, centred on centreBin.
std::vector<double> CombAt(int centreBin)
{
    std::vector<double> s(kSpectrumBins, 0.0);
    // 6.4 bins times 7.8125 Hz is the 50 Hz comb spacing. Lines run from centreBin - 96 to
    // centreBin + 96, so centreBin must stay within 96 bins of either end.
    for (int n = -15; n <= 15; ++n) s[static_cast<int>(std::lround(centreBin + 6.4 * n))] = 5.0;
    return s;
}

} // namespace

// The result's carrier is the comb's centre bin times 7.8125 Hz, dropping the fraction: bin 200
// gives 1562.5 and reads 1562. bestPosition lies 100 bins below that centre. The two peak figures
// separate the broad template from the comb: 967.53 against 59.22 at 6 bins.
TEST(SignalSearch, TheTemplateItselfIsTooBroadButACombOfLinesIsTheSignal)
{
    // A and B are independent figures for the stored template, so they check its values too.
    const SignalSearchResult broad = SearchSignal(TemplateAt(100).data());
    EXPECT_EQ(broad.bestPosition, 100);
    EXPECT_NEAR(broad.peakAt3Bins, 1722.06, 0.01);
    EXPECT_NEAR(broad.peakAt6Bins, 967.53, 0.01);
    EXPECT_EQ(broad.carrierHz, -1);

    const SignalSearchResult comb = SearchSignal(CombAt(200).data());
    EXPECT_EQ(comb.bestPosition, 100);
    EXPECT_NEAR(comb.peakAt3Bins, 897.56, 0.01);
    EXPECT_NEAR(comb.peakAt6Bins, 59.22, 0.01);
    EXPECT_EQ(comb.carrierHz, 1562);
}

TEST(SignalSearch, AtEitherEndTheNeighboursAreScoredFromTheSpectrumAsInMidBand)
{
    struct Case {
        int centreBin;
        int bestPosition;
        int carrierHz;
    } cases[] = {{113, 13, 882}, {115, 15, 898}, {119, 19, 929}, {328, 228, 2562}, {329, 229, 2570}};
    for (const Case& c : cases) {
        const SignalSearchResult r = SearchSignal(CombAt(c.centreBin).data());
        EXPECT_EQ(r.bestPosition, c.bestPosition) << "comb at bin " << c.centreBin;
        EXPECT_NEAR(r.peakAt3Bins, 897.56, 0.01) << "comb at bin " << c.centreBin;
        EXPECT_NEAR(r.peakAt6Bins, 59.22, 0.01) << "comb at bin " << c.centreBin;
        EXPECT_EQ(r.carrierHz, c.carrierHz) << "comb at bin " << c.centreBin;
    }
}

TEST(SignalSearch, AnEmptyOrFlatSpectrumHasNoSignal)
{
    // A new analyser that has never been updated stands for silence. A flat spectrum has no comb
    // to match.
    CSpectrumAnalyzer analyser;
    EXPECT_EQ(analyser.FindSignal(), -1) << "silence";
    const std::vector<double> flat(kSpectrumBins, 3.0);
    EXPECT_EQ(SearchSignal(flat.data()).carrierHz, -1);
}

TEST(SignalSearch, FindsTheCarrierOfANoisyPreambleThroughTheAveragedSpectrum)
{
    // The lead-in bytes 0x50 repeat every 20 ms: the 50 Hz comb the template describes.
    // Manchester BPSK: two 10-sample chips of opposite phase per bit, a 1 reverses the phase.
    for (double toneHz : {900.0, 1600.0, 2500.0}) {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 3000.0);
        std::vector<double> audio;
        double phase = 0.0;
        int sign = 1;
        // Whole bytes are written, so the loop stops up to 160 samples (8 bits × 2 chips × 10
        // samples) past 16 frames of 1024.
        while (audio.size() < 16u * 1024u) {
            for (int bit = 7; bit >= 0; --bit) {
                // Bits go out most significant first; a 1 flips the sign before its two chips.
                // Each chip then carries the opposite sign to its partner.
                if ((0x50 >> bit) & 1) sign = -sign;
                for (int chip = 0; chip < 2; ++chip) {
                    for (int s = 0; s < 10; ++s) {
                        audio.push_back((chip ? -sign : sign) * 5000.0 * std::sin(phase) + noise(random));
                        // The phase runs on across chips and bits, so only the signs change, never
                        // the carrier's phase progression.
                        phase += kTwoPi * toneHz / 8000.0;
                    }
                }
            }
        }
        CSpectrumAnalyzer analyser;
        analyser.SetParams(5, 255.0, 20);
        for (int frame = 0; frame < 16; ++frame) analyser.Update(&audio[frame * 1024]);
        // The 8 Hz tolerance is just over one 7.8125 Hz bin.
        EXPECT_NEAR(analyser.FindSignal(), toneHz, 8.0) << toneHz << " Hz";
    }
}
