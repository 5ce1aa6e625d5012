#pragma once

#include <QImage>
#include <QRect>

#include <functional>

class CTelvarDoc;
class QPainter;
class QWidget;

// Draws the Signal tab over the view's page area: spectrum trace with the centre
// frequency marker and grid, the waterfall with its drift strip, the vector display
// and the overload warning. Each frame is composed in an image and shown at once:
// Draw composes and asks the window to repaint the plot rectangle, and the window's
// paint event calls Paint.
class CSignalPlot {
public:
    // The library calls the plot makes; tests replace them.
    struct LibraryCalls {
        std::function<void(int averages, double fullScale, int referenceDb)> setFFTParams;
        std::function<int(int* values, int firstBin, int lastBin, double* error)> getFFTData;
        std::function<void(int* values)> getVectorData;
    };
    static LibraryCalls Exports(); // the library's exports

    explicit CSignalPlot(LibraryCalls calls = Exports());
    virtual ~CSignalPlot();
    CSignalPlot(const CSignalPlot&) = delete;
    CSignalPlot& operator=(const CSignalPlot&) = delete;

    void SetGeometry(QWidget* window, const QRect& rect, const CTelvarDoc* document);
    void Draw();
    void SetMarker(int frequencyHz);
    int FrequencyAt(int x) const;
    void RequestRedraw();
    void RequestClear();

    // Paints the last composed frame at the plot rectangle.
    void Paint(QPainter& painter) const;
    const QImage& Frame() const { return frame_; }
    const QRect& PlotRect() const { return plotRect_; }

private:
    LibraryCalls calls_;
    QWidget* window_ = nullptr;
    const CTelvarDoc* document_ = nullptr;
    QRect plotRect_;
    QImage frame_;
};
