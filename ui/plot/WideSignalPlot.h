#pragma once

#include "LibraryCalls.h"
#include "WaterfallPalette.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

class QPainter;

// The SDR's whole band above the audio plot: the wide spectrum's trace with a
// frequency scale in MHz and the marker where the detector listens, over a
// waterfall of it. The library hands out the band decimated to the plot's width;
// the trace is drawn against the band's own noise floor, so any gain and any SDR
// show their signals in the same place. A click asks for the radio frequency under
// it (FrequencyAt) to tune there.
class CWideSignalPlot {
public:
    explicit CWideSignalPlot(LibraryCalls calls = Library());

    // A new rectangle starts the picture afresh: a row spans another band per pixel.
    void SetGeometry(const QRect& rect);
    // Takes the newest spectrum and the tuning from the library, moves the waterfall
    // on by a row and composes the frame. False when the library had no new spectrum
    // (the frame then stays as it was).
    bool Update();
    void Clear();
    void Paint(QPainter& painter) const;

    // The radio frequency under window column x, nothing outside the plot or before
    // the first spectrum.
    std::optional<double> FrequencyAt(int x) const;

    const QRect& PlotRect() const { return plotRect_; }
    const QImage& Frame() const { return frame_; }
    // The band of the last spectrum, in Hz.
    double FirstHz() const { return firstHz_; }
    double LastHz() const { return lastHz_; }

private:
    int TraceHeight() const { return plotRect_.height() / 2; }
    int ColumnOf(double hz) const;
    void TrackNoiseFloor();
    int Level(int valueTenthsDb) const; // 0..255 above the noise floor
    void ScrollWaterfall();
    void Compose();
    void DrawScale(QPainter& painter);
    void DrawTrace(QPainter& painter);

    LibraryCalls calls_;
    QRect plotRect_;
    std::vector<int> values_; // one per column, tenths of a dB against full scale
    std::vector<int> sorted_; // scratch for the noise floor
    double firstHz_ = 0.0;
    double lastHz_ = 0.0;
    double receiveHz_ = 0.0;
    double noiseFloorTenthsDb_ = 0.0;
    bool haveSpectrum_ = false;
    CWaterfallPalette palette_;
    QImage waterfall_;
    QImage frame_;
};
