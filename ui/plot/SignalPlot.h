#pragma once

#include "LibraryCalls.h"
#include "WaterfallPalette.h"

#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>

class QPainter;
class QWidget;

// Draws the Signal tab over the view's page area: spectrum trace with the centre
// frequency marker and grid, the waterfall with its drift strip, the vector display
// and the overload warning. Each frame is composed in an image and shown at once:
// Draw composes and asks the window to repaint the plot rectangle, and the window's
// paint event calls Paint. A new plot rectangle recomposes the last frame at the new
// size from the data already fetched, so no picture of the old size is left; the
// waterfall's rows are kept, stretched to the new width.
class CSignalPlot {
public:
    // The library calls the plot makes; tests give their own.
    explicit CSignalPlot(LibraryCalls calls = Library());
    virtual ~CSignalPlot();
    CSignalPlot(const CSignalPlot&) = delete;
    CSignalPlot& operator=(const CSignalPlot&) = delete;

    void SetGeometry(QWidget* window, const QRect& rect);
    void Draw();
    void SetMarker(int frequencyHz);
    // The measured drift rate, for the strip of the next waterfall row.
    void SetDriftRate(double driftHzPerS) { driftHzPerS_ = driftHzPerS; }
    int FrequencyAt(int x) const;
    void RequestRedraw();
    void RequestClear();

    // Paints the last composed frame at the plot rectangle.
    void Paint(QPainter& painter) const;
    const QImage& Frame() const { return frame_; }
    const QRect& PlotRect() const { return plotRect_; }

private:
    // The plot shows bins 12 to 472 across its width; the waterfall reaches bin 473.
    static constexpr int kFirstBin = 12;
    static constexpr int kLastBin = 473;
    static constexpr int kTraceBins = 461;

    int InnerWidth() const { return plotRect_.width() - 1; }
    int InnerHeight() const { return plotRect_.height() - 1; }
    // Fetching takes new data from the library and moves the waterfall on by a row;
    // without it the frame is drawn again from the last data. False when nothing of
    // the plot would show.
    enum class Data { Fetch, Last };
    bool Compose(Data data);
    void FetchSpectrum(bool* overload);
    void DrawTrace(QPainter& painter, int half);
    void ScrollWaterfall(QRgb driftStripColour);
    void DrawWaterfall(QPainter& painter, int half);
    void DrawOverloadWarning(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void DrawVectors(QPainter& painter);

    LibraryCalls calls_;
    bool redrawRequest_ = false;
    bool overloadLastTime_ = false;
    bool overloadShown_ = false;
    bool clearRequest_ = true;
    bool waterfallToggle_ = false;
    int markerColumn_ = 0;
    std::array<int, kTraceBins> columns_{};
    double audioSecondsDrawn_ = 0.0; // modulo 10 s: paces the drift strip's colour
    double driftHzPerS_ = 0.0;
    QPen tracePen_;
    QPen markerPen_;
    QPen gridPen_;
    QPen vectorPen_;
    QFont warningFont_;
    CWaterfallPalette palette_;
    // Ticks in a row that found no new spectrum and repeated the last one: up to 4 s of
    // audio that came in one burst.
    static constexpr int kBurstTicks = 16;
    int emptyFetchesInARow_ = 0;
    std::array<int, 512> fetched_{};  // indexed by bin
    std::array<int, 512> spectrum_{}; // the one shown
    std::array<int, 16> vectors_{};
    std::array<QPoint, kTraceBins + 1> trace_;
    QWidget* window_ = nullptr;
    QRect plotRect_;
    QImage frame_;
    // The waterfall scrolls by copying one image into the other one row lower.
    QImage waterfallA_;
    QImage waterfallB_;
};
