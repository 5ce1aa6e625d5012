/*
 * Checks the wide band plot against a fake library that reports a band from 145 to 146 MHz: a
 * slightly rippled noise floor, one carrier and a receive frequency. The fixture places the plot
 * 401 columns wide at x 5. Update fetches a spectrum and the status through the LibraryCalls
 * lambdas and draws a frame. After that, FrequencyAt maps a widget x to a radio frequency.
 */
#include "WideSignalPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

constexpr QRgb kYellow = 0xFFFF00;

// Stands in for the library: an SDR's band with a noise floor and one carrier.
struct FakeSdr {
    double firstHz = 145.0e6;
    double lastHz = 146.0e6;
    int floorTenthsDb = -700;
    double carrierHz = 145.25e6;
    int carrierTenthsDb = -350;
    double receiveHz = 145.75e6;
    int answer = 1; // fnGetIqSpectrum's: 0 = no new spectrum
    int fetches = 0;

    LibraryCalls Calls()
    {
        LibraryCalls calls;
        // The lambdas capture this, so a field changed later in a test changes what the next fetch
        // returns; fetches counts every call, answered or not.
        calls.getIqSpectrum = [this](int* values, int count, double* first, double* last) {
            ++fetches;
            // Any answer but 1 is handed back before values or band edges are written.
            if (answer != 1) return answer;
            for (int i = 0; i < count; ++i) {
                // Bins are spread linearly between the edges; dividing by count - 1 puts the last
                // bin exactly on lastHz.
                const double hz = firstHz + (lastHz - firstHz) * i / (count - 1);
                // Only bins within one bin width (band / count) of carrierHz get the carrier
                // level; the rest get the floor plus 0 to 18 tenths of ripple from i % 7.
                values[i] = std::fabs(hz - carrierHz) < (lastHz - firstHz) / count ? carrierTenthsDb
                                                                                   : floorTenthsDb + (i % 7) * 3;
            }
            *first = firstHz;
            *last = lastHz;
            return 1;
        };
        calls.getIqStatus = [this](double*, double*, double* receive, double*, int*) {
            *receive = receiveHz;
            return 1;
        };
        return calls;
    }
};

class WideSignalPlotTest : public ::testing::Test {
protected:
    static constexpr int kLeft = 5;
    static constexpr int kWidth = 401; // 2.5 kHz a column across the megahertz
    static constexpr int kHeight = 200;

    void SetUp() override { plot.SetGeometry(QRect(kLeft, 10, kWidth, kHeight)); }
    QRgb Pixel(int x, int y) const { return plot.Frame().pixel(x, y) & 0xFFFFFF; }
    int Column(double hz) const
    {
        // An image column, without kLeft: the carrier at 145.25 MHz gives 0.25 * 400 = column 100,
        // and the receive frequency at 145.75 MHz gives column 300.
        return int(std::lround((hz - sdr.firstHz) / (sdr.lastHz - sdr.firstHz) * (kWidth - 1)));
    }
    int NewestRow() const { return kHeight / 2; }

    FakeSdr sdr;
    CWideSignalPlot plot{sdr.Calls()};
};

TEST_F(WideSignalPlotTest, ShowsTheCarrierAndWhereTheDetectorListensAndMapsClicksToRadioFrequencies)
{
    EXPECT_FALSE(plot.FrequencyAt(kLeft + 10)) << "no band before the first spectrum";
    ASSERT_TRUE(plot.Update());

    // the carrier bright (yellow) in the waterfall, the noise blue across the band
    const int carrier = Column(sdr.carrierHz);
    EXPECT_GT(qRed(Pixel(carrier, NewestRow())), 128);
    const int marker = Column(sdr.receiveHz);
    for (int x = 0; x < kWidth; x += 10) {
        // Columns beside the carrier and the marker's own column are skipped, so only pure noise
        // must show no red.
        if (std::abs(x - carrier) > 1 && x != marker) {
            EXPECT_EQ(qRed(Pixel(x, NewestRow())), 0) << x;
        }
    }
    int markerPixels = 0;
    for (int y = 0; y < kHeight; ++y) markerPixels += Pixel(marker, y) == kYellow;
    EXPECT_GT(markerPixels, kHeight / 4) << "the dashed marker at the receive frequency";

    const struct {
        int x;
        double hz;
    } clicks[] = {{kLeft, 145.0e6}, {kLeft + 100, 145.25e6}, {kLeft + kWidth - 1, 146.0e6}};
    for (const auto& click : clicks) {
        const auto hz = plot.FrequencyAt(click.x);
        ASSERT_TRUE(hz);
        EXPECT_NEAR(*hz, click.hz, 1.0);
    }
    EXPECT_FALSE(plot.FrequencyAt(kLeft - 1));
    EXPECT_FALSE(plot.FrequencyAt(kLeft + kWidth));
}

// The waterfall is drawn against the band's own noise floor: another gain, the same picture.
TEST_F(WideSignalPlotTest, AnyGainShowsTheSamePicture)
{
    ASSERT_TRUE(plot.Update());
    // Both levels rise by 25 dB, so the carrier still stands 35 dB above the floor.
    FakeSdr louder = sdr;
    louder.floorTenthsDb += 250;
    louder.carrierTenthsDb += 250;
    CWideSignalPlot other(louder.Calls());
    other.SetGeometry(QRect(kLeft, 10, kWidth, kHeight));
    ASSERT_TRUE(other.Update());
    EXPECT_EQ(plot.Frame(), other.Frame());
}

TEST_F(WideSignalPlotTest, NoNewSpectrumOrAnEmptyBandLeavesTheFrameAlone)
{
    ASSERT_TRUE(plot.Update());
    const QImage before = plot.Frame();
    // No new spectrum, an empty band (last edge equal to the first), a NaN edge and an infinite
    // edge.
    for (const auto& change : {std::pair<int, double>{0, 146.0e6},
                               {1, 145.0e6},
                               {1, std::nan("")},
                               {1, std::numeric_limits<double>::infinity()}}) {
        sdr.answer = change.first;
        sdr.lastHz = change.second;
        EXPECT_FALSE(plot.Update());
        EXPECT_EQ(plot.Frame(), before);
        // The band from the first spectrum stays as well, so clicks keep mapping to it.
        EXPECT_DOUBLE_EQ(plot.LastHz(), 146.0e6);
    }
}

} // namespace
