#include "SignalPlot.h"

#include "moravel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 100 Hz sits at the left edge and 461 bins of 7.8125 Hz (1 844 000 / 512 Hz) span the
// width; the products outgrow 32 bits on wide plots.
constexpr int kLeftEdgeHz = 100;
constexpr int64_t kSpanHzTimes512 = 1844000;

constexpr double kDisplayTickSeconds = 0.256;
constexpr char kOverloadWarning[] = "Reduce Audio Level";

const QColor kBlack(0, 0, 0);
const QColor kTraceGreen(0, 255, 0);
const QColor kMarkerYellow(255, 255, 0);
const QColor kGridGrey(128, 128, 128);
const QColor kVectorCyan(0, 255, 255);
const QColor kWarningRed(255, 0, 0);
const QRgb kStripYellow = qRgb(255, 255, 0);
const QRgb kStripRed = qRgb(255, 0, 0);

QPen OnePixelPen(const QColor& colour)
{
    QPen pen(colour, 0); // cosmetic: one pixel whatever the transform
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

CSignalPlot::CSignalPlot(LibraryCalls calls)
    : calls_(std::move(calls)),
      tracePen_(OnePixelPen(kTraceGreen)),
      markerPen_(OnePixelPen(kMarkerYellow)),
      gridPen_(OnePixelPen(kGridGrey)),
      vectorPen_(OnePixelPen(kVectorCyan))
{
    markerPen_.setDashPattern({1.0, 1.0});
    warningFont_.setPixelSize(16);
    warningFont_.setBold(true);
}

CSignalPlot::~CSignalPlot() = default;

void CSignalPlot::SetGeometry(QWidget* window, const QRect& rect)
{
    window_ = window;
    if (rect != plotRect_) {
        // The waterfall so far is kept across a new size, its rows stretched to the new
        // width (a row spans the same bins at any width): a window resized, or a tool
        // bar shown or hidden, must not cost the last minutes of the picture.
        const QImage previous = waterfallToggle_ ? waterfallB_ : waterfallA_;
        const int previousWidth = InnerWidth();
        const bool keep = !clearRequest_ && !previous.isNull() && previousWidth > 0;
        plotRect_ = rect;
        const int w1 = std::max(InnerWidth(), 0);
        for (int k = 0; k < kTraceBins; ++k) columns_[k] = k * w1 / kTraceBins;
        if (rect.width() > 0 && rect.height() > 1) {
            waterfallA_ = QImage(rect.width(), InnerHeight(), QImage::Format_RGB32);
            waterfallA_.fill(kBlack);
            if (keep) {
                QPainter painter(&waterfallA_);
                painter.drawImage(QRect(0, 0, w1, previous.height()), previous,
                                  QRect(0, 0, previousWidth, previous.height()));
            }
            waterfallB_ = waterfallA_.copy();
        } else {
            waterfallA_ = QImage();
            waterfallB_ = QImage();
        }
        if (calls_.setFFTParams) calls_.setFFTParams(5, 255.0, 20);
        // while stopped no tick would replace the old picture
        if (!frame_.isNull()) Compose(Data::Last);
    }
    if (redrawRequest_) {
        Draw();
        redrawRequest_ = false;
    }
}

void CSignalPlot::Draw()
{
    if (Compose(Data::Fetch)) window_->update(plotRect_);
}

bool CSignalPlot::Compose(Data data)
{
    if (!window_) return false;
    const int w1 = InnerWidth();
    const int h1 = InnerHeight();
    if (w1 < 1 || h1 < 1) return false;

    if (frame_.size() != plotRect_.size()) frame_ = QImage(plotRect_.size(), QImage::Format_RGB32);
    frame_.fill(kBlack);
    QPainter painter(&frame_);

    // Drawn first so the trace stays readable over it; the waterfall covers its lower half.
    painter.setPen(markerPen_);
    painter.drawLine(markerColumn_, 0, markerColumn_, h1 - 1);

    if (clearRequest_) {
        waterfallA_.fill(kBlack);
        waterfallB_.fill(kBlack);
        clearRequest_ = false;
        emptyFetchesInARow_ = kBurstTicks; // the new waterfall repeats nothing of the old one
    }
    if (data == Data::Fetch) {
        // The strip changes colour every 5 s of audio so its slope can be read as a rate.
        const bool tick = audioSecondsDrawn_ >= 5.0;
        if (audioSecondsDrawn_ >= 10.0) audioSecondsDrawn_ -= 10.0;
        audioSecondsDrawn_ += kDisplayTickSeconds;

        bool overload = false;
        FetchSpectrum(&overload);
        ScrollWaterfall(tick ? kStripYellow : kStripRed);
        // One overloaded spectrum can be a click; two in a row mean the level is too high.
        overloadShown_ = overload && overloadLastTime_;
        overloadLastTime_ = overload;
        std::fill(vectors_.begin(), vectors_.end(), 0);
        if (calls_.getVectorData) calls_.getVectorData(vectors_.data());
    }
    const int half = h1 / 2;
    DrawTrace(painter, half);
    DrawWaterfall(painter, half);
    if (overloadShown_) DrawOverloadWarning(painter);
    DrawGrid(painter);
    DrawVectors(painter);
    return true;
}

void CSignalPlot::FetchSpectrum(bool* overload)
{
    // The library writes zeros when it has nothing to give; an inert one leaves the
    // values alone.
    std::fill(fetched_.begin(), fetched_.end(), 0);
    double frequencyError = 0.0; // not shown
    const bool fetchedOverload =
        calls_.getFFTData && calls_.getFFTData(fetched_.data(), kFirstBin, kLastBin, &frequencyError) != 0;
    // Audio that arrives in bursts (UDP from some SDR programs) is processed block after
    // block at once; the first tick of a burst takes the newest spectrum and the others
    // find none. Each of them still stands for a stretch of audio: it repeats the last
    // spectrum, so a burst fills the display instead of leaving black rows. Longer than
    // a burst, nothing is silence.
    const bool nothing = std::all_of(fetched_.begin() + kFirstBin, fetched_.begin() + kLastBin + 1,
                                     [](int value) { return value == 0; });
    if (nothing && emptyFetchesInARow_ < kBurstTicks) {
        ++emptyFetchesInARow_;
        *overload = overloadLastTime_;
        return;
    }
    emptyFetchesInARow_ = nothing ? emptyFetchesInARow_ : 0;
    spectrum_ = fetched_;
    *overload = fetchedOverload;
}

void CSignalPlot::DrawTrace(QPainter& painter, int half)
{
    const auto y = [half](int value) {
        const int64_t v = half - int64_t(value) * half / 255;
        return int(std::clamp<int64_t>(v, -(1 << 20), 1 << 20)); // clipped audio leaves the top
    };
    trace_[0] = QPoint(0, y(spectrum_[kFirstBin]));
    for (int k = 0; k < kTraceBins; ++k) trace_[k + 1] = QPoint(columns_[k], y(spectrum_[kFirstBin + k]));
    painter.setPen(tracePen_);
    painter.drawPolyline(trace_.data(), int(trace_.size()));
}

void CSignalPlot::ScrollWaterfall(QRgb driftStripColour)
{
    const int w1 = InnerWidth();
    const int rows = InnerHeight() - InnerHeight() / 2;
    QImage& destination = waterfallToggle_ ? waterfallA_ : waterfallB_;
    const QImage& source = waterfallToggle_ ? waterfallB_ : waterfallA_;
    waterfallToggle_ = !waterfallToggle_;

    const size_t rowBytes = size_t(w1) * sizeof(QRgb);
    for (int row = rows - 1; row >= 1; --row)
        std::memcpy(destination.scanLine(row), source.constScanLine(row - 1), rowBytes);

    auto* newest = reinterpret_cast<QRgb*>(destination.scanLine(0));
    const int binSpan = kLastBin - kFirstBin + 1;
    for (int j = 0; j < w1; ++j) newest[j] = palette_.Colour(spectrum_[kFirstBin + j * binSpan / w1]);

    // Zero drift 75 pixels left of the right edge; 2 Hz/s per pixel, rising frequency to the left.
    if (std::isfinite(driftHzPerS_) && std::fabs(driftHzPerS_) < 1e9) {
        const int64_t column = int64_t(w1) - int64_t(driftHzPerS_) / 2 - 75;
        if (column >= 0 && column < destination.width()) newest[column] = driftStripColour;
    }
}

void CSignalPlot::DrawWaterfall(QPainter& painter, int half)
{
    // the image the last scroll wrote
    const QImage& latest = waterfallToggle_ ? waterfallB_ : waterfallA_;
    painter.drawImage(QPoint(0, half), latest, QRect(0, 0, InnerWidth(), InnerHeight() - half));
}

void CSignalPlot::DrawOverloadWarning(QPainter& painter)
{
    const QString text = QString::fromLatin1(kOverloadWarning);
    const QFontMetrics metrics(warningFont_);
    const QPoint topLeft(InnerWidth() / 4, InnerHeight() / 8);
    painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())), kBlack);
    painter.setFont(warningFont_);
    painter.setPen(kWarningRed);
    painter.drawText(topLeft.x(), topLeft.y() + metrics.ascent(), text);
}

void CSignalPlot::DrawGrid(QPainter& painter)
{
    const int w1 = InnerWidth();
    const int h1 = InnerHeight();
    painter.setPen(gridPen_);
    // every sixteenth of the height, down to the middle
    for (int k = 10; k <= 80; k += 10) {
        const int y = k * h1 / 160;
        painter.drawLine(0, y, w1 - 1, y);
    }
}

void CSignalPlot::DrawVectors(QPainter& painter)
{
    const int h1 = InnerHeight();
    const int r = h1 / 16;
    if (r < 1) return; // too low a plot for the display
    painter.setPen(gridPen_);
    painter.setBrush(kBlack);
    painter.drawEllipse(QRect(0, 0, 2 * r - 1, h1 / 8 - 1));
    painter.setBrush(Qt::NoBrush);

    painter.setPen(vectorPen_);
    for (int i = 0; i < 8; ++i) {
        const int64_t x = vectors_[2 * i];
        const int64_t y = vectors_[2 * i + 1];
        painter.drawLine(r, r, int(r + r * x / 1000), int(r - r * y / 1000));
    }
}

void CSignalPlot::SetMarker(int frequencyHz)
{
    markerColumn_ = int((int64_t(frequencyHz) - kLeftEdgeHz) * plotRect_.width() * 512 / kSpanHzTimes512);
}

int CSignalPlot::FrequencyAt(int x) const
{
    const int64_t widthTimes512 = int64_t(plotRect_.width()) * 512;
    if (widthTimes512 <= 0) return kLeftEdgeHz;
    return int((int64_t(x) - plotRect_.left()) * kSpanHzTimes512 / widthTimes512 + kLeftEdgeHz);
}

void CSignalPlot::RequestRedraw() { redrawRequest_ = true; }

void CSignalPlot::RequestClear() { clearRequest_ = true; }

void CSignalPlot::Paint(QPainter& painter) const
{
    if (frame_.isNull()) return;
    // The last row and column are not part of the picture; an older, larger frame is cut to the area.
    const QRect shown = QRect(0, 0, InnerWidth(), InnerHeight()) & frame_.rect();
    if (!shown.isEmpty()) painter.drawImage(plotRect_.topLeft(), frame_, shown);
}
