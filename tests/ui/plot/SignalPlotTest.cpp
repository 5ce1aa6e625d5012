#include "SignalPlot.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kYellow = 0xFFFF00;
constexpr QRgb kGreen = 0x00FF00;
constexpr QRgb kGrey = 0x808080;
constexpr QRgb kCyan = 0x00FFFF;

// Stands in for the library: hands out the spectrum, overload flag and vectors a test sets.
struct FakeLibrary {
    std::array<int, 512> spectrum{};
    int overload = 0;
    std::array<int, 16> vectors{};
    int spectrumFetches = 0;
    int fftParamCalls = 0;
    int averages = 0;
    double fullScale = 0.0;
    int referenceDb = 0;

    LibraryCalls Calls()
    {
        LibraryCalls calls;
        calls.setFFTParams = [this](int a, double f, int r) {
            ++fftParamCalls;
            averages = a;
            fullScale = f;
            referenceDb = r;
        };
        calls.getFFTData = [this](int* values, int first, int last, double*) {
            ++spectrumFetches;
            for (int i = first; i <= last; ++i) values[i] = spectrum[i];
            return overload;
        };
        calls.getVectorData = [this](int* values) {
            for (int i = 0; i < 16; ++i) values[i] = vectors[i];
        };
        return calls;
    }
    void SetAllBins(int value) { spectrum.fill(value); }
};

class SignalPlotTest : public ::testing::Test {
protected:
    void Show(int width, int height, int left = 1) { plot.SetGeometry(&window, QRect(left, 1, width, height)); }
    QRgb Pixel(int x, int y) const { return plot.Frame().pixel(x, y) & 0xFFFFFF; }
    int W1() const { return plot.PlotRect().width() - 1; }
    int H1() const { return plot.PlotRect().height() - 1; }
    // The newest waterfall row lies under the middle grid line; the row below it is
    // the previous frame's spectrum.
    int LatestVisibleWaterfallRow() const { return H1() / 2 + 1; }
    int CountInColumn(int x, int fromY, int toY, QRgb colour) const
    {
        int n = 0;
        for (int y = fromY; y < toY; ++y) n += Pixel(x, y) == colour;
        return n;
    }

    FakeLibrary library;
    QWidget window;
    CSignalPlot plot{library.Calls()};
};

TEST_F(SignalPlotTest, MarkerColumnFollowsTheFrequencyScale)
{
    struct Case {
        int width;
        int frequencyHz;
        int column;
    };
    // the last case outgrows 32-bit products
    for (const Case c : {Case{400, 1600, 166}, Case{400, 100, 0}, Case{400, 3000, 322}, Case{5000, 3700, 4997}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.frequencyHz);
        Show(c.width, 200);
        plot.SetMarker(c.frequencyHz);
        plot.Draw();
        const int half = H1() / 2;
        EXPECT_GT(CountInColumn(c.column, 0, half, kYellow), half / 3);
        EXPECT_EQ(CountInColumn(c.column + 1, 0, half, kYellow), 0);
        if (c.column > 0) {
            EXPECT_EQ(CountInColumn(c.column - 1, 0, half, kYellow), 0);
        }
    }
}

TEST_F(SignalPlotTest, FrequencyAtAClickedColumn)
{
    struct Case {
        int left;
        int width;
        int x;
        int frequencyHz;
    };
    for (const Case c : {Case{7, 400, 7, 100}, Case{7, 400, 407, 3701}, Case{7, 400, 173, 1594},
                         Case{1, 5000, 5001, 3701}, Case{1, 5000, 2501, 1900}}) {
        SCOPED_TRACE(c.x);
        Show(c.width, 200, c.left);
        EXPECT_EQ(plot.FrequencyAt(c.x), c.frequencyHz);
    }
}

TEST_F(SignalPlotTest, WaterfallPaletteThroughTheNewestRow)
{
    struct Case {
        int value;
        QRgb colour;
    };
    const Case cases[] = {
        {0, kBlack},
        {31, 0x00007C},
        {63, 0x0000FF},
        {100, 0x0090FF},
        {127, kCyan},
        {128, kCyan},
        {160, 0x80FF80},
        {191, kYellow},
        {200, 0xFFFF20},
        {254, kWhite},
        {255, kBlack},
        // clipped audio reads above full scale and shows like full scale
        {256, kBlack},
        {100000, kBlack},
        {-5, kBlack},
    };
    Show(400, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        library.SetAllBins(c.value);
        plot.Draw();
        plot.Draw();
        EXPECT_EQ(Pixel(10, LatestVisibleWaterfallRow()), c.colour);
        EXPECT_EQ(Pixel(W1() - 1, LatestVisibleWaterfallRow()), c.colour);
    }
}

TEST_F(SignalPlotTest, NewestRowReachesBin473OnWidePlots)
{
    library.spectrum[472] = 191; // yellow
    library.spectrum[473] = 254; // white
    for (const auto& [width, colour] :
         {std::pair{600, kWhite}, std::pair{463, kWhite}, std::pair{462, kYellow}, std::pair{400, kYellow}}) {
        SCOPED_TRACE(width);
        Show(width, 200);
        plot.Draw();
        plot.Draw();
        EXPECT_EQ(Pixel(W1() - 1, LatestVisibleWaterfallRow()), colour);
        EXPECT_EQ(Pixel(0, LatestVisibleWaterfallRow()), kBlack); // bin 12
    }
}

TEST_F(SignalPlotTest, PageAreaChangeKeepsTheWaterfallAndSetsTheSpectrumAgain)
{
    Show(400, 200);
    EXPECT_EQ(library.fftParamCalls, 1);
    EXPECT_EQ(library.averages, 5);
    EXPECT_EQ(library.fullScale, 255.0);
    EXPECT_EQ(library.referenceDb, 20);

    const auto drawWhiteThenBlack = [this] {
        library.SetAllBins(254);
        plot.Draw();
        library.SetAllBins(0);
        plot.Draw();
    };
    drawWhiteThenBlack();
    const int row = LatestVisibleWaterfallRow();
    ASSERT_EQ(Pixel(50, row), kWhite);

    // a repaint with the same area: no fetch, no new settings, history kept
    const QImage before = plot.Frame();
    Show(400, 200);
    EXPECT_EQ(library.fftParamCalls, 1);
    EXPECT_EQ(library.spectrumFetches, 2);
    EXPECT_EQ(plot.Frame(), before);
    plot.Draw();
    EXPECT_EQ(Pixel(50, row + 1), kWhite);

    // a resize, a tool bar shown or hidden: the rows stay, stretched to the new width
    Show(600, 230);
    EXPECT_EQ(library.fftParamCalls, 2);
    EXPECT_EQ(Pixel(W1() - 2, H1() / 2 + 2), kWhite);
    Show(420, 200);
    EXPECT_EQ(library.fftParamCalls, 3);
    plot.Draw();
    EXPECT_EQ(Pixel(50, row + 2), kWhite);
    EXPECT_EQ(Pixel(W1() - 2, row + 2), kWhite);

    // a request to clear blackens without new settings
    drawWhiteThenBlack();
    ASSERT_EQ(Pixel(50, row), kWhite);
    plot.RequestClear();
    plot.Draw();
    EXPECT_EQ(Pixel(50, row + 1), kBlack);
    EXPECT_EQ(library.fftParamCalls, 3);
}

TEST_F(SignalPlotTest, NewAreaRedrawsTheLastFrameAtItsSizeWithoutFetching)
{
    Show(400, 200);
    Show(600, 300); // nothing drawn yet: nothing to show at the new size either
    EXPECT_TRUE(plot.Frame().isNull());

    library.SetAllBins(100);
    library.vectors = {1000, 0};
    plot.Draw();
    const int fetches = library.spectrumFetches;
    library.SetAllBins(0); // what the library would hand out next

    for (const QSize size : {QSize(700, 360), QSize(300, 150)}) {
        SCOPED_TRACE(size.width());
        Show(size.width(), size.height());
        EXPECT_EQ(library.spectrumFetches, fetches); // the next tick still gets its spectrum
        ASSERT_EQ(plot.Frame().size(), size);
        const int half = H1() / 2;
        const int traceRow = half - 100 * half / 255;
        EXPECT_EQ(Pixel(W1() - 10, traceRow), kGreen);     // the last trace across the new width
        EXPECT_EQ(Pixel(H1() / 16 + 5, H1() / 16), kCyan); // and the last vectors
        EXPECT_EQ(Pixel(W1() / 2, H1() - 1), kBlack);      // the waterfall starts anew
        EXPECT_EQ(Pixel(W1() / 2, 10 * H1() / 160), kGrey);
    }
}

TEST_F(SignalPlotTest, DrawsOnlyWithAWindowAndOnceAfterARedrawRequest)
{
    plot.SetMarker(1600);
    plot.Draw();
    EXPECT_EQ(library.spectrumFetches, 0);
    EXPECT_TRUE(plot.Frame().isNull());

    Show(400, 200);
    EXPECT_EQ(library.spectrumFetches, 0);
    plot.RequestRedraw();
    Show(400, 200);
    EXPECT_EQ(library.spectrumFetches, 1);
    EXPECT_FALSE(plot.Frame().isNull());
    Show(400, 200);
    EXPECT_EQ(library.spectrumFetches, 1);
}

TEST_F(SignalPlotTest, WarningOnlyAfterTwoOverloadsInARow)
{
    Show(600, 400);
    const auto warningShown = [this] {
        const int x0 = W1() / 4;
        const int y0 = H1() / 8;
        int red = 0;
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = x0; x < x0 + 200; ++x) red += Pixel(x, y) == kRed;
        return red > 20;
    };
    const int overloads[] = {1, 0, 1, 1, 1, 0, 1};
    const bool shown[] = {false, false, false, true, true, false, false};
    for (int i = 0; i < 7; ++i) {
        library.overload = overloads[i];
        plot.Draw();
        EXPECT_EQ(warningShown(), shown[i]) << "frame " << i;
    }
}

TEST_F(SignalPlotTest, TraceHeightAndGrid)
{
    Show(400, 200);
    const int half = H1() / 2;
    struct Case {
        int value;
        int row;
    };
    for (const Case c : {Case{255, 0}, Case{128, half - 128 * half / 255}, Case{64, half - 64 * half / 255}}) {
        SCOPED_TRACE(c.value);
        library.SetAllBins(c.value);
        plot.Draw();
        EXPECT_EQ(Pixel(200, c.row), kGreen);
        EXPECT_EQ(Pixel(200, c.row + 1), kBlack);
        EXPECT_EQ(Pixel(W1() - 2, c.row), kGreen);
    }
    for (int k = 10; k <= 80; k += 10) EXPECT_EQ(Pixel(200, k * H1() / 160), kGrey) << k;

    // clipped audio leaves the picture at the top
    library.SetAllBins(300);
    plot.Draw();
    EXPECT_EQ(CountInColumn(200, 0, half, kGreen), 0);
}

TEST_F(SignalPlotTest, DriftStripPositionAndItsFiveSecondColours)
{
    struct Case {
        double driftHzPerS;
        int offsetFromZero; // columns, rising frequency to the left
    };
    for (const Case c : {Case{0.0, 0}, Case{20.0, -10}, Case{-7.9, 3}, Case{-149.0, 74}}) {
        SCOPED_TRACE(c.driftHzPerS);
        Show(400, 200);
        plot.SetDriftRate(c.driftHzPerS);
        plot.Draw();
        plot.Draw();
        const int column = W1() - 75 + c.offsetFromZero;
        const QRgb strip = Pixel(column, LatestVisibleWaterfallRow());
        EXPECT_TRUE(strip == kRed || strip == kYellow);
        EXPECT_EQ(Pixel(column - 1, LatestVisibleWaterfallRow()), kBlack);
        EXPECT_EQ(Pixel(column + 1, LatestVisibleWaterfallRow()), kBlack);
    }

    // far off the image, or no number at all: the row has no strip
    for (const double drift : {1e6, -1e6, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(drift);
        plot.SetDriftRate(drift);
        plot.RequestClear();
        plot.Draw();
        plot.Draw();
        for (int x = 0; x < W1(); ++x) ASSERT_EQ(Pixel(x, LatestVisibleWaterfallRow()), kBlack) << x;
    }

    // 0.256 s of audio per frame: red for the first 5 s, yellow for the next 5 s, then red again
    CSignalPlot fresh(library.Calls());
    fresh.SetGeometry(&window, QRect(1, 1, 400, 200));
    const int frames = 45;
    for (int i = 0; i < frames; ++i) fresh.Draw();
    const int half = 199 / 2;
    for (int frame = 1; frame < frames; ++frame) {
        const QRgb expected = frame <= 20 ? kRed : frame <= 41 ? kYellow : kRed;
        EXPECT_EQ(fresh.Frame().pixel(399 - 75, half + frames - frame) & 0xFFFFFF, expected) << "frame " << frame;
    }
}

TEST_F(SignalPlotTest, VectorDisplay)
{
    library.vectors = {1000, 0, 0, 1000, -500, -500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Show(400, 321); // r = 20 around (20, 20)
    plot.Draw();
    EXPECT_EQ(Pixel(30, 20), kCyan);
    EXPECT_EQ(Pixel(20, 10), kCyan);
    EXPECT_EQ(Pixel(15, 25), kCyan);
    EXPECT_EQ(Pixel(30, 30), kBlack); // inside the circle, off every vector
    EXPECT_EQ(Pixel(1, 1), kBlack);   // outside the circle
    EXPECT_EQ(Pixel(0, 20), kGrey);
    EXPECT_EQ(Pixel(20, 39), kGrey);
}

} // namespace

TEST_F(SignalPlotTest, ABurstOfAudioFillsTheWaterfallWithoutBlackRows)
{
    // As the library does: each spectrum update is handed out once, later calls get zeros.
    bool fresh = false;
    LibraryCalls calls = library.Calls();
    calls.getFFTData = [&](int* values, int first, int last, double*) {
        for (int i = first; i <= last; ++i) values[i] = fresh ? library.spectrum[i] : 0;
        fresh = false;
        return 0;
    };
    CSignalPlot bursty(calls);
    bursty.SetGeometry(&window, QRect(1, 1, 400, 200));
    const int half = 199 / 2;
    const auto row = [&](int age) { return bursty.Frame().pixel(200, half + 1 + age) & 0xFFFFFF; };
    const auto trace = [&](int value) { return bursty.Frame().pixel(200, half - value * half / 255) & 0xFFFFFF; };

    // 1 s of audio processed at once: four blocks, four ticks, one spectrum
    library.SetAllBins(191);
    fresh = true;
    for (int tick = 0; tick < 4; ++tick) {
        bursty.Draw();
        EXPECT_EQ(trace(191), kGreen) << "the trace stays, tick " << tick;
    }
    for (int age = 0; age < 3; ++age) EXPECT_EQ(row(age), kYellow) << age;

    // a pause, then the next burst with a new spectrum
    library.SetAllBins(127);
    fresh = true;
    for (int tick = 0; tick < 4; ++tick) bursty.Draw();
    for (int age = 0; age < 3; ++age) EXPECT_EQ(row(age), kCyan) << age;
    EXPECT_EQ(row(4), kYellow);

    // longer than any burst without a spectrum: silence, shown as such
    for (int tick = 0; tick < 20; ++tick) bursty.Draw();
    EXPECT_EQ(row(0), kBlack);
    EXPECT_EQ(trace(127), kBlack);
}
