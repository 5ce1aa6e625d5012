/*
 * Composes the signal plot's frame as an image. SetGeometry records the window, document and
 * rectangle. Draw fills an image of the rectangle's size with black and asks the window to repaint
 * that rectangle. The window's paint event then calls Paint, which draws the image at the
 * rectangle's top-left corner.
 */
#include "SignalPlot.h"

#include "moravel.h"

#include <QPainter>
#include <QWidget>

// Placeholder until the signal plot lands: a black frame.
CSignalPlot::LibraryCalls CSignalPlot::Exports()
{
    // The exports go in the order of LibraryCalls' fields: setFFTParams, getFFTData,
    // getVectorData.
    return {fnSetFFTParams, fnGetFFTData, fnGetVectorData};
}

CSignalPlot::CSignalPlot(LibraryCalls calls) : calls_(std::move(calls)) {}
CSignalPlot::~CSignalPlot() = default;

void CSignalPlot::SetGeometry(QWidget* window, const QRect& rect, const CTelvarDoc* document)
{
    window_ = window;
    document_ = document;
    plotRect_ = rect;
}

void CSignalPlot::Draw()
{
    // With no window or an empty rectangle nothing is composed, and Paint keeps showing the
    // previous frame.
    if (!window_ || plotRect_.isEmpty()) return;
    frame_ = QImage(plotRect_.size(), QImage::Format_RGB32);
    frame_.fill(Qt::black);
    window_->update(plotRect_);
}

void CSignalPlot::SetMarker(int) {}
int CSignalPlot::FrequencyAt(int) const { return 0; }
void CSignalPlot::RequestRedraw() {}
void CSignalPlot::RequestClear() {}

void CSignalPlot::Paint(QPainter& painter) const
{
    // Before the first Draw the image is null and nothing is painted.
    if (!frame_.isNull()) painter.drawImage(plotRect_.topLeft(), frame_);
}
