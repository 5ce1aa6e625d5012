// The SDR front end: how it plans its decimation, where it puts a carrier in the
// audio, what it keeps of the band (flat, the other sideband shut out), the level it
// holds and the tuning's steady turn.
#include "IqFrontEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Tone {
    double hz;        // from the SDR's centre
    double amplitude; // full scale 1
};

// seconds of audio from tones at rateHz through a front end tuned to tuningHz.
std::vector<double> AudioOf(const std::vector<Tone>& tones, double rateHz, double tuningHz, double seconds)
{
    CIqFrontEnd frontEnd(rateHz, 5000);
    frontEnd.SetTuningHz(tuningHz);
    std::vector<IqSample> chunk(CIqFrontEnd::kMaxInput);
    std::vector<double> out(CIqFrontEnd::MaxOutput(CIqFrontEnd::kMaxInput));
    std::vector<double> audio;
    const long long total = static_cast<long long>(seconds * rateHz);
    for (long long n = 0; n < total;) {
        const int count = static_cast<int>(std::min<long long>(chunk.size(), total - n));
        for (int i = 0; i < count; ++i) {
            std::complex<double> z;
            for (const Tone& t : tones) z += t.amplitude * std::polar(1.0, kTwoPi * t.hz * double(n + i) / rateHz);
            chunk[i] = IqSample(static_cast<float>(z.real()), static_cast<float>(z.imag()));
        }
        const int got = frontEnd.Process(chunk.data(), count, out.data());
        audio.insert(audio.end(), out.begin(), out.begin() + got);
        n += count;
    }
    return audio;
}

// The power of one frequency over the last second of the audio (Goertzel's sum).
double PowerAt(const std::vector<double>& audio, double hz)
{
    const size_t n = CIqFrontEnd::kOutputRateHz;
    std::complex<double> sum;
    for (size_t i = audio.size() - n; i < audio.size(); ++i)
        sum += audio[i] * std::polar(1.0, -kTwoPi * hz * i / 8000.0);
    return std::norm(sum) / (n * n);
}

double Db(double ratio) { return 10.0 * std::log10(ratio); }

} // namespace

TEST(IqFrontEnd, PlansDecimatorsAroundTheSearchedBand)
{
    const struct {
        double rateHz;
        double searchHz;
        std::vector<int> factors;
        double intermediateHz;
        bool arbitrary;
        int finalFactor;
    } cases[] = {
        {2048000, 5000, {16, 4}, 32000, false, 4}, // an RTL-SDR's usual rate
        {2400000, 5000, {15, 5}, 32000, false, 4},
        {2048000, 20000, {4, 4}, 128000, false, 16}, // a wider search keeps more
        {250000, 5000, {9}, 250000.0 / 9, true, 2},  // no multiple of 8000: liquid's resampler to 16000
        {10000000, 5000, {50, 5}, 40000, false, 5},
        {48000, 5000, {}, 48000, false, 6}, // already narrow enough
        {48000, 0, {3}, 16000, false, 2},   // no wide search: the audio's band is still kept
    };
    for (const auto& c : cases) {
        const IqDecimationPlan plan = PlanIqDecimation(c.rateHz, c.searchHz);
        EXPECT_EQ(plan.integerFactors, c.factors) << c.rateHz;
        EXPECT_DOUBLE_EQ(plan.intermediateRateHz, c.intermediateHz) << c.rateHz;
        EXPECT_EQ(plan.arbitraryStage, c.arbitrary) << c.rateHz;
        EXPECT_EQ(plan.finalFactor, c.finalFactor) << c.rateHz;
        EXPECT_GE(plan.intermediatePassbandHz, 2 * c.searchHz + 1000) << "the search's band is kept";
        EXPECT_GE(plan.intermediatePassbandHz, CIqFrontEnd::kAudioHalfBandHz) << "and the audio's";
        EXPECT_LE(plan.intermediatePassbandHz, 0.4 * plan.intermediateRateHz) << "and clear of aliases";
    }
}

// A carrier at f from the centre comes out at f - tuning + 2000 Hz, whatever the rate.
TEST(IqFrontEnd, PutsACarrierWhereTheTuningSays)
{
    const struct {
        double rateHz;
        double tuningHz;
        double carrierHz;
    } cases[] = {
        {2048000, 100400, 100000}, // the usual: 1600 Hz
        {250000, -20000, -18500},  // 3500 Hz, through the arbitrary resampler
        {48000, 0, -1500},         // 500 Hz
        {96000, 10000, 11000},     // 3000 Hz
    };
    for (const auto& c : cases) {
        const std::vector<double> audio = AudioOf({{c.carrierHz, 0.1}}, c.rateHz, c.tuningHz, 1.5);
        const double audioHz = c.carrierHz - c.tuningHz + CIqFrontEnd::kAudioCentreHz;
        const double at = PowerAt(audio, audioHz);
        for (double elsewhere : {audioHz - 100, audioHz + 100, 4000 - audioHz}) {
            EXPECT_GT(Db(at / PowerAt(audio, elsewhere)), 50) << c.rateHz << ": " << elsewhere << " Hz";
        }
    }
}

// Tones across the audio band come out equally strong (the BPSK spectrum loses
// nothing), and one on the other side of the tuning, whose image would fall into the
// band, does not come out at all.
TEST(IqFrontEnd, KeepsTheUpperSidebandFlatAndShutsOutTheLower)
{
    const double tuningHz = 100000;
    const double audioHz[] = {250, 800, 1600, 2400, 3200, 3750};
    std::vector<Tone> tones;
    for (double a : audioHz) tones.push_back({tuningHz + a - 2000, 0.02});
    // its image would land on 1000 Hz
    tones.push_back({tuningHz - 1000 - 2000, 0.02});
    const std::vector<double> audio = AudioOf(tones, 2048000, tuningHz, 1.5);
    const double reference = PowerAt(audio, 1600);
    for (double a : audioHz) EXPECT_NEAR(Db(PowerAt(audio, a) / reference), 0.0, 0.05) << a << " Hz";
    EXPECT_LT(Db(PowerAt(audio, 1000) / reference), -55) << "the lower sideband's image";
}

TEST(IqFrontEnd, HoldsTheAudioNearMinus20DbfsWhateverTheInputLevel)
{
    for (double amplitude : {1e-4, 0.003, 0.5}) {
        const std::vector<double> audio = AudioOf({{101600 - 400, amplitude}}, 2048000, 100000 + 400, 4.0);
        double sum = 0.0;
        for (size_t i = audio.size() - 8000; i < audio.size(); ++i) sum += audio[i] * audio[i];
        const double rms = std::sqrt(sum / 8000);
        EXPECT_NEAR(rms / (CIqFrontEnd::kAudioRmsFullScale * 32768.0), 1.0, 0.05) << "amplitude " << amplitude;
    }
}

TEST(IqFrontEnd, TurnsTheTuningAtTheRateItIsGiven)
{
    CIqFrontEnd frontEnd(250000, 5000);
    frontEnd.SetTuningHz(1000);
    frontEnd.SetTuningRate(-30);
    std::vector<IqSample> chunk(12500);
    std::vector<double> audio(CIqFrontEnd::MaxOutput(12500));
    for (int i = 0; i < 20; ++i) frontEnd.Process(chunk.data(), 12500, audio.data()); // one second
    EXPECT_NEAR(frontEnd.TuningHz(), 970, 1e-6);
}
