// The spectra of an SDR's complex stream: the wide carrier search (a BPSK carrier on
// idle bytes found to a few hertz, a steady tone stronger than it passed over, noise
// alone finding nothing) and the wide spectrum for the waterfall.
#include "IqCarrierSearch.h"
#include "IqSpectrum.h"
#include "SampleBlocks.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kRate = 32000.0;
constexpr double kTwoPi = 6.283185307179586;

// Two seconds of idle bytes as a complex BPSK carrier at carrierHz, in complex noise
// (Eb/N0 14 dB for a carrier of amplitude 1), with a steady tone at toneHz.
std::vector<std::complex<float>> Stream(double carrierHz, double carrierAmplitude, double toneHz, double toneAmplitude)
{
    constexpr double kEbN0Db = 14.0;
    TestSignalSettings s;
    s.sampleRateHz = kRate;
    s.toneHz = carrierHz;
    s.amplitude = carrierAmplitude;
    s.leadInS = 2.0;
    TestSignalSettings quadrature = s;
    quadrature.steps.push_back({0.0, 0.0, -kTwoPi / 4}); // the sine to the cosine
    CTestSignal i(s, {});
    CTestSignal q(quadrature, {});
    const std::vector<double> re = i.RenderAll();
    const std::vector<double> im = q.RenderAll();
    // Eb/N0 = (A^2 Tb) / (2 sigma^2 / rate) for complex noise of sigma per component
    const double sigma = std::sqrt(kRate / (400.0 * 2.0 * std::pow(10.0, kEbN0Db / 10.0)));
    CGaussianNoise noise(5);
    std::vector<std::complex<float>> out(re.size());
    for (size_t n = 0; n < out.size(); ++n) {
        const std::complex<double> tone = toneAmplitude * std::polar(1.0, kTwoPi * toneHz * n / kRate);
        out[n] = std::complex<float>(static_cast<float>(re[n] + tone.real() + sigma * noise.Next()),
                                     static_cast<float>(im[n] + tone.imag() + sigma * noise.Next()));
    }
    return out;
}

} // namespace

TEST(IqCarrierSearch, FindsTheCarrierOfIdleBytesAndPassesOverASteadyTone)
{
    const struct {
        double carrierHz;
        double toneHz;
    } cases[] = {{-4321, 2000}, {0, 6000}, {7777.7, -7000}};
    for (const auto& c : cases) {
        CIqCarrierSearch search(kRate);
        // the tone stronger than the carrier
        const std::vector<std::complex<float>> stream = Stream(c.carrierHz, 1.0, c.toneHz, 3.0);
        search.Update(stream.data(), static_cast<int>(stream.size()));
        const CIqCarrierSearch::Line line = search.Strongest(-7900, 7900);
        EXPECT_GT(line.strength, CIqCarrierSearch::kLineThreshold) << c.carrierHz;
        EXPECT_NEAR(line.hz, c.carrierHz, 0.5 * search.BinHz()) << c.carrierHz;
        EXPECT_EQ(search.Strongest(c.carrierHz + 1000, c.carrierHz + 5000).strength, 0.0)
            << "nothing beside it: the tone is a steady one, and what it leaves with the carrier a comb";
    }
}

TEST(IqCarrierSearch, NoiseAloneFindsNothingAndAResetForgets)
{
    CIqCarrierSearch search(kRate);
    for (int i = 0; i < 5; ++i) {
        const std::vector<std::complex<float>> noise = Stream(1000, 0.0, 0, 0.0);
        search.Update(noise.data(), static_cast<int>(noise.size()));
        EXPECT_EQ(search.Strongest(-7900, 7900).strength, 0.0);
    }
    const std::vector<std::complex<float>> stream = Stream(1000, 1.0, 0, 0.0);
    search.Update(stream.data(), static_cast<int>(stream.size()));
    EXPECT_NEAR(search.Strongest(-7900, 7900).hz, 1000, 0.5 * search.BinHz());
    search.Reset();
    EXPECT_EQ(search.Frames(), 0);
    EXPECT_EQ(search.Strongest(-7900, 7900).strength, 0.0);
}

TEST(IqSpectrum, ShowsAFullScaleCarrierAt0DbInItsColumnOnce)
{
    CIqSpectrum spectrum;
    spectrum.Start(kRate);
    const double carrierHz = 5000.0;
    std::vector<std::complex<float>> stream(static_cast<size_t>(kRate));
    for (size_t n = 0; n < stream.size(); ++n) {
        stream[n] = std::polar(1.0f, static_cast<float>(kTwoPi * carrierHz * n / kRate));
    }
    std::vector<int> values(64);
    EXPECT_FALSE(spectrum.Take(values.data(), 64)) << "nothing yet";
    spectrum.Update(stream.data(), static_cast<int>(stream.size()));
    ASSERT_TRUE(spectrum.Take(values.data(), 64));
    // column c covers -rate/2 + c * rate/64 onwards: 5000 Hz falls in column 42
    const int column = static_cast<int>((carrierHz + kRate / 2) / (kRate / 64));
    EXPECT_NEAR(values[column], 0, 5) << "tenths of a dB";
    EXPECT_LT(values[column - 3], -400) << "the window's skirt stays in its bins";
    EXPECT_FALSE(spectrum.Take(values.data(), 64)) << "handed out once";
}
