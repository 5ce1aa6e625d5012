/*
 * Draws the SDR's whole band as a trace above a scrolling waterfall, with a frequency scale and a
 * marker at the receive frequency. SetGeometry sizes one value per pixel column along with the
 * images. Update pulls a spectrum and the receive frequency from the library, tracks a noise
 * floor, pushes one waterfall row and recomposes the frame. Paint then copies the frame to the
 * window. Values are tenths of a dB, and Level maps them onto the palette relative to the floor.
 */
#include "WideSignalPlot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The trace and the waterfall span 60 dB from 15 dB below the noise floor, so that
// the noise shows blue in the waterfall as in the audio's.
constexpr int kBelowFloorTenthsDb = 150;
constexpr int kSpanTenthsDb = 600;
// The floor follows the band slowly, so a strong signal's arrival does not dim the rest.
constexpr double kFloorWeight = 0.1;

const QColor kBlack(0, 0, 0);
const QColor kTraceGreen(0, 255, 0);
const QColor kMarkerYellow(255, 255, 0);
const QColor kScaleGrey(128, 128, 128);
const QColor kScaleText(200, 200, 200);

constexpr int kMaxTicks = 10;

// A step of 1, 2 or 5 times a power of ten that puts 4 to 10 ticks across the span.
double TickStepHz(double spanHz)
{
    // For example, a 2.4 MHz span gives a start step of 100 kHz. That makes 24 ticks, a 200 kHz
    // step makes 12, and a 500 kHz step makes 4.8, which is taken.
    double step = std::pow(10.0, std::floor(std::log10(spanHz / 4.0)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (spanHz / (step * factor) <= kMaxTicks) return step * factor;
    }
    return step * 10.0;
}

} // namespace

CWideSignalPlot::CWideSignalPlot(LibraryCalls calls) : calls_(std::move(calls)) {}

void CWideSignalPlot::SetGeometry(const QRect& rect)
{
    // Any new size clears the waterfall to black and drops the spectrum, so the hint text shows
    // until the next Update.
    if (rect == plotRect_) return;
    plotRect_ = rect;
    const int width = std::max(rect.width(), 0);
    values_.assign(size_t(width), 0);
    sorted_.assign(size_t(width), 0);
    haveSpectrum_ = false;
    // The rows left under the trace hold the waterfall. There is no waterfall when the rectangle
    // is no taller than the trace.
    const int rows = rect.height() - TraceHeight();
    waterfall_ = width > 0 && rows > 0 ? QImage(width, rows, QImage::Format_RGB32) : QImage();
    if (!waterfall_.isNull()) waterfall_.fill(kBlack);
    frame_ = width > 0 && rect.height() > 0 ? QImage(rect.size(), QImage::Format_RGB32) : QImage();
    if (!frame_.isNull()) Compose();
}

void CWideSignalPlot::Clear()
{
    // With no spectrum, the next Update seeds the noise floor directly from that spectrum's
    // median, instead of smoothing from the old floor.
    haveSpectrum_ = false;
    if (!waterfall_.isNull()) waterfall_.fill(kBlack);
    if (!frame_.isNull()) Compose();
}

bool CWideSignalPlot::Update()
{
    if (values_.empty() || frame_.isNull() || !calls_.getIqSpectrum) return false;
    double firstHz = 0.0;
    double lastHz = 0.0;
    // Any return but 1 leaves the last frame and the frequencies as they were.
    if (calls_.getIqSpectrum(values_.data(), int(values_.size()), &firstHz, &lastHz) != 1) return false;
    // Only a finite, rising band is taken, so ColumnOf, FrequencyAt and the tick loop always
    // divide by a positive span.
    if (!std::isfinite(firstHz) || !std::isfinite(lastHz) || !(lastHz > firstHz)) return false;
    firstHz_ = firstHz;
    lastHz_ = lastHz;
    double receiveHz = 0.0;
    // If the status call fails, the marker stays at the last receive frequency read.
    if (calls_.getIqStatus && calls_.getIqStatus(nullptr, nullptr, &receiveHz, nullptr, nullptr) == 1)
        receiveHz_ = receiveHz;
    // The floor is tracked while haveSpectrum_ still holds its old value, so the first spectrum
    // after a reset sets the floor to its median outright.
    TrackNoiseFloor();
    haveSpectrum_ = true;
    ScrollWaterfall();
    Compose();
    return true;
}

// The band's median: most of an SDR's band is noise.
void CWideSignalPlot::TrackNoiseFloor()
{
    std::copy(values_.begin(), values_.end(), sorted_.begin());
    // The median is found in sorted_, so values_ keeps its column order for drawing. With an even
    // count, the upper of the two middle values is used.
    const auto middle = sorted_.begin() + std::ptrdiff_t(sorted_.size() / 2);
    std::nth_element(sorted_.begin(), middle, sorted_.end());
    const double median = *middle;
    // For example, a floor of -800 and a median of -700 move the floor to -790.
    noiseFloorTenthsDb_ = haveSpectrum_ ? noiseFloorTenthsDb_ + kFloorWeight * (median - noiseFloorTenthsDb_) : median;
}

int CWideSignalPlot::Level(int valueTenthsDb) const
{
    // For example, a floor of -800 puts the bottom of the scale at -950. A value of -650 is then
    // 300 above it, and 300 * 254 / 600 gives level 127.
    const double above = valueTenthsDb - (noiseFloorTenthsDb_ - kBelowFloorTenthsDb);
    return std::clamp(int(above * 254 / kSpanTenthsDb), 0, 254); // 255 is the palette's clipped black
}

void CWideSignalPlot::ScrollWaterfall()
{
    if (waterfall_.isNull()) return;
    const size_t rowBytes = size_t(waterfall_.width()) * sizeof(QRgb);
    for (int row = waterfall_.height() - 1; row >= 1; --row)
        std::memcpy(waterfall_.scanLine(row), waterfall_.constScanLine(row - 1), rowBytes);
    auto* newest = reinterpret_cast<QRgb*>(waterfall_.scanLine(0));
    // values_ and the waterfall share one width, set in SetGeometry, so each column gets one
    // pixel.
    for (size_t x = 0; x < values_.size(); ++x) newest[x] = palette_.Colour(Level(values_[x]));
}

int CWideSignalPlot::ColumnOf(double hz) const
{
    const double span = lastHz_ - firstHz_;
    if (!(span > 0)) return -1;
    // The first frequency maps to column 0 and the last to the last column. For example, with 1001
    // columns from 100 to 102 MHz, 101 MHz lands on column 500. Frequencies outside the band give
    // columns off the frame.
    return int(std::lround((hz - firstHz_) / span * (int(values_.size()) - 1)));
}

std::optional<double> CWideSignalPlot::FrequencyAt(int x) const
{
    // This is the inverse of ColumnOf for window coordinates. It gives no value before a spectrum
    // arrives or outside the plot.
    if (!haveSpectrum_ || values_.size() < 2 || x < plotRect_.left() || x > plotRect_.right()) return std::nullopt;
    return firstHz_ + (lastHz_ - firstHz_) * double(x - plotRect_.left()) / double(values_.size() - 1);
}

void CWideSignalPlot::Compose()
{
    frame_.fill(kBlack);
    QPainter painter(&frame_);
    if (!waterfall_.isNull()) painter.drawImage(QPoint(0, TraceHeight()), waterfall_);
    if (!haveSpectrum_) {
        painter.setPen(kScaleText);
        painter.drawText(QRect(0, 0, frame_.width(), TraceHeight()), Qt::AlignCenter,
                         QStringLiteral("The SDR's whole band shows here while it is received; click to tune."));
        return;
    }
    DrawScale(painter);
    DrawTrace(painter);
    // The marker is drawn last, at full height over both trace and waterfall, and only when its
    // column falls inside the frame.
    const int marker = ColumnOf(receiveHz_);
    if (marker >= 0 && marker < frame_.width()) {
        QPen pen(kMarkerYellow, 0);
        pen.setDashPattern({2.0, 2.0});
        painter.setPen(pen);
        painter.drawLine(marker, 0, marker, frame_.height() - 1);
    }
}

void CWideSignalPlot::DrawScale(QPainter& painter)
{
    const double span = lastHz_ - firstHz_;
    const double step = TickStepHz(span);
    const QFontMetrics metrics(painter.font());
    // The decimals follow the step, so labels in MHz still tell the ticks apart. For example, a
    // 500 kHz step shows one decimal.
    const int decimals = step >= 1e6 ? 0 : step >= 1e5 ? 1 : step >= 1e4 ? 2 : step >= 1e3 ? 3 : 6;
    // counted, not summed: a step below the band's resolution must not stall the loop
    const double firstTick = std::ceil(firstHz_ / step);
    // At most kMaxTicks + 1 ticks are drawn, from the first multiple of the step at or above the
    // band's start.
    for (int tick = 0; tick <= kMaxTicks; ++tick) {
        const double hz = (firstTick + tick) * step;
        if (hz > lastHz_) break;
        const int x = ColumnOf(hz);
        painter.setPen(kScaleGrey);
        painter.drawLine(x, metrics.height(), x, TraceHeight() - 1);
        const QString label = QString::number(hz / 1e6, 'f', decimals);
        const int width = metrics.horizontalAdvance(label);
        painter.setPen(kScaleText);
        // Each label is centred on its tick but shifted back inside the frame at either edge.
        painter.drawText(std::clamp(x - width / 2, 0, std::max(frame_.width() - width, 0)), metrics.ascent(), label);
    }
}

void CWideSignalPlot::DrawTrace(QPainter& painter)
{
    const int height = TraceHeight();
    // The top font-height rows are left to the scale labels.
    const int top = QFontMetrics(painter.font()).height();
    const int usable = std::max(height - top, 1);
    painter.setPen(QPen(kTraceGreen, 0));
    int lastY = 0;
    for (size_t x = 0; x < values_.size(); ++x) {
        // Level 0 sits on the lowest usable row and level 254 on the top one. For example, with
        // 101 usable rows, level 127 lies 50 rows above the bottom.
        const int y = top + usable - 1 - Level(values_[x]) * (usable - 1) / 254;
        if (x > 0) painter.drawLine(int(x) - 1, lastY, int(x), y);
        lastY = y;
    }
}

void CWideSignalPlot::Paint(QPainter& painter) const
{
    // The whole frame is drawn at the rectangle's origin. A frame of the wrong size cannot exist
    // here, because SetGeometry rebuilds it whenever the rectangle changes.
    if (!frame_.isNull()) painter.drawImage(plotRect_.topLeft(), frame_);
}
