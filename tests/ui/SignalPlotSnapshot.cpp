// Draws the signal plot from a synthesized pass and saves the last frame as PNG, to look
// at the plot without a receiver: Manchester-coded BPSK telemetry at 400 bit/s on a
// drifting audio tone in noise, through the real averaged spectrum.
//   signal_plot_snapshot OUT.png [WIDTH HEIGHT [SECONDS [GAIN]]]
// GAIN 1 is a comfortable level; about 12 clips the audio and brings the overload warning.
#include "SignalPlot.h"
#include "SpectrumAnalyzer.h"
#include "TelvarDoc.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kSampleRate = 8000;
// 2048 samples at 8000 samples/s last 0.256 s, the tick length that main divides the run time by.
constexpr int kBlockSamples = 2048;
// Two chips make one bit, so a bit spans 20 samples or 2.5 ms, which gives 400 bit/s.
constexpr int kChipSamples = 10; // 1.25 ms

// The satellite's bit stream: preamble, sync word and a block of telemetry text, repeated.
class TelemetryBits {
public:
    TelemetryBits()
    {
        // The stream holds eight preamble bytes and four sync bytes, then the text repeated until
        // 514 text bytes follow, 526 bytes in all.
        for (int i = 0; i < 8; ++i) bytes_.push_back(0x50);
        for (unsigned char b : {0x39, 0x15, 0xED, 0x30}) bytes_.push_back(b);
        const std::string text = "A UTC 12:34:56 BATT 14.2V 1.31A TEMP +21.5C MODE 3 ";
        while (bytes_.size() < 8 + 4 + 514) bytes_.push_back(static_cast<unsigned char>(text[bytes_.size() % text.size()]));
    }
    int Next()
    {
        // Bits leave each byte most significant first, and index_ wraps after 526 * 8 = 4208 bits
        // so the stream repeats.
        const int bit = (bytes_[index_ / 8] >> (7 - index_ % 8)) & 1;
        index_ = (index_ + 1) % (bytes_.size() * 8);
        return bit;
    }

private:
    std::vector<unsigned char> bytes_;
    size_t index_ = 0;
};

class PassSynthesizer {
public:
    PassSynthesizer(double startHz, double driftHzPerS, double gain) : frequencyHz_(startHz), driftHzPerS_(driftHzPerS), gain_(gain) {}

    void Block(std::vector<double>& samples)
    {
        samples.resize(kBlockSamples);
        for (double& s : samples) {
            // The sign is recomputed only at chip boundaries. At the first chip of a bit, a 1
            // flips bitPhase_, so ones appear as phase reversals and zeros keep the phase.
            if (sampleInChip_ == 0) {
                if (chip_ == 0) bitPhase_ ^= bits_.Next(); // a 1 reverses the phase
                // XOR with the chip number inverts the second half of every bit, giving the
                // Manchester transition in mid-bit.
                chipSign_ = ((bitPhase_ ^ chip_) != 0) ? -1.0 : 1.0;
            }
            // The phase advances per sample at the current frequency and is wrapped to keep the
            // sine argument small.
            phase_ += kTwoPi * frequencyHz_ / kSampleRate;
            if (phase_ > kTwoPi) phase_ -= kTwoPi;
            // Drift is spread over the samples: -6 Hz/s moves the tone by 0.00075 Hz per sample.
            frequencyHz_ += driftHzPerS_ / kSampleRate;
            // Tone amplitude 6000 and noise deviation 500 both scale with gain. At gain 12 the
            // 72000 peak exceeds the 16-bit range, and the clamp clips it.
            const double v = gain_ * (6000.0 * chipSign_ * std::sin(phase_) + noise_(random_));
            s = std::clamp(v, -32768.0, 32767.0);
            if (++sampleInChip_ == kChipSamples) {
                sampleInChip_ = 0;
                chip_ ^= 1;
            }
        }
    }
    double FrequencyHz() const { return frequencyHz_; }
    double DriftHzPerS() const { return driftHzPerS_; }

private:
    double frequencyHz_;
    double driftHzPerS_;
    double gain_;
    double phase_ = 0.0;
    int sampleInChip_ = 0;
    int chip_ = 0;
    int bitPhase_ = 0;
    double chipSign_ = 1.0;
    TelemetryBits bits_;
    // Fixed seeds make the picture the same from run to run.
    std::mt19937 random_{7};
    std::normal_distribution<double> noise_{0.0, 500.0};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTH HEIGHT [SECONDS [GAIN]]]\n", argv[0]);
        return 1;
    }
    // This must be set before QApplication is built; a platform the caller has already chosen is
    // left alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Width and height are read only when both are given (argc > 3); atoi yields 0 for text that
    // is not a number.
    const int width = argc > 3 ? std::atoi(argv[2]) : 900;
    const int height = argc > 3 ? std::atoi(argv[3]) : 480;
    const double seconds = argc > 4 ? std::atof(argv[4]) : 40.0;
    const double gain = argc > 5 ? std::atof(argv[5]) : 1.0;

    CSpectrumAnalyzer spectrum;
    bool fresh = false;
    std::mt19937 vectorNoise(3);
    std::normal_distribution<double> jitter(0.0, 120.0);
    CSignalPlot::LibraryCalls calls;
    calls.setFFTParams = [&](int averages, double fullScale, int referenceDb) { spectrum.SetParams(averages, fullScale, referenceDb); };
    // Until a new block has arrived this reports zeros and returns 0; afterwards it clears fresh,
    // so each block's spectrum is read once.
    calls.getFFTData = [&](int* values, int first, int last, double*) {
        if (!fresh) {
            for (int i = first; i <= last; ++i) values[i] = 0;
            return 0;
        }
        fresh = false;
        return spectrum.GetDisplayData(values, first, last);
    };
    // A locked demodulator's vectors lie near the in-phase axis, on either side.
    calls.getVectorData = [&](int* values) {
        for (int i = 0; i < 8; ++i) {
            // Positions 0, 3 and 6 fall on the negative side and the other five on the positive,
            // near ±820 with jitter of deviation 120.
            const double sign = (i % 3 == 0) ? -1.0 : 1.0;
            values[2 * i] = static_cast<int>(sign * 820.0 + jitter(vectorNoise));
            values[2 * i + 1] = static_cast<int>(jitter(vectorNoise));
        }
    };

    CTelvarDoc document;
    QWidget window;
    CSignalPlot plot(calls);
    plot.SetGeometry(&window, QRect(1, 1, width, height), &document);

    // The tone starts at 1750 Hz and drifts down 6 Hz/s. After the default 40 s (156 blocks, 39.9
    // s) it is near 1510 Hz.
    PassSynthesizer pass(1750.0, -6.0, gain);
    std::vector<double> block;
    const int ticks = static_cast<int>(seconds / 0.256);
    for (int t = 0; t < ticks; ++t) {
        pass.Block(block);
        spectrum.Update(block.data());
        // The analyzer takes each block as two frames, the second starting kSpectrumFrameSamples
        // into the block.
        spectrum.Update(block.data() + kSpectrumFrameSamples);
        fresh = true;
        document.driftRateHzPerS = pass.DriftHzPerS();
        // The marker follows the synthesized tone, so it stays on the carrier as the drift moves
        // it.
        plot.SetMarker(static_cast<int>(pass.FrequencyHz()));
        plot.Draw();
    }
    const QImage shown = plot.Frame().copy(0, 0, width - 1, height - 1);
    if (!shown.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
