/*
 * Draws chosen history columns against UTC time in a Qt chart and lets the mouse zoom, pan and
 * read values. SetTable, SetTimeKind and TableGrew rebuild the time order of rows. SetChannels and
 * SetNormalised rebuild the series and value axes. Every path then ends in Redraw, which decimates
 * each channel for the range from_ to to_, splits it at gaps into series, sets the axes and
 * refreshes the readout. order_, points_ and segmentStarts_ are shared by these steps, so
 * BuildOrder must run before the order is read.
 */
#include "HistoryPlot.h"

#include "HistoryTable.h"

#include <QCategoryAxis>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A visible range is never narrower than this many seconds; SetVisibleRange and ShowAll centre a
// shorter one on its middle.
constexpr double kMinSpanS = 10.0;
constexpr double kGapS = 600.0;          // no row for ten minutes: the line breaks (between passes)
constexpr size_t kMaxSegments = 64;      // per line: beyond, the shorter gaps are drawn across
constexpr double kWheelZoom = 1.25;      // per notch of the wheel
constexpr int kPixelsPerTimeLabel = 110; // room for "06-16 14:36"
constexpr int kMinBandPixels = 5;        // a shorter drag is a click

// Floors to whole milliseconds, so a tick at 1.9999 s reads as 1 s, not rounded up.
QDateTime Utc(double seconds) { return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000)), Qt::UTC); }

// The step between time labels: the first of the usual steps that leaves room for each.
double TimeStep(double span, int labels)
{
    static const double kSteps[] = {1,      2,      5,       10,      15,      30,       60,      120,   300,
                                    600,    900,    1800,    3600,    7200,    10800,    21600,   43200, 86400,
                                    172800, 604800, 1209600, 2592000, 7776000, 15552000, 31536000};
    for (double step : kSteps) {
        if (span / step <= labels) return step;
    }
    return std::ceil(span / labels / 31536000) * 31536000;
}

// The lines' colours, given out in turn to channels as they are first drawn.
const QColor kLineColours[] = {QColor(32, 159, 223), QColor(153, 202, 83), QColor(246, 166, 37), QColor(109, 95, 213),
                               QColor(191, 89, 62),  QColor(0, 128, 128),  QColor(200, 60, 160), QColor(120, 120, 120),
                               QColor(30, 60, 180),  QColor(160, 140, 20)};

// Dates alone once a step is a day or more, the date with the time when the view spans more than a
// day, and seconds only for steps under a minute.
QString TimeLabelFormat(double step, double span)
{
    if (step >= 86400) return QStringLiteral("yyyy-MM-dd");
    if (span > 86400) return QStringLiteral("MM-dd hh:mm");
    return step < 60 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
}

} // namespace

// A value takes a state's text only when it is a whole number indexing states. With states
// {"OFF","ON"}, 1.0 reads "ON" but 1.5 reads as a number. Negative decimals give up to 7
// significant digits.
QString HistoryChannel::ValueText(double value) const
{
    if (std::isnan(value)) return QStringLiteral("-");
    const int index = int(value);
    if (!states.isEmpty() && index >= 0 && index < states.size() && index == value) return states[index];
    const QString number = decimals < 0 ? QString::number(value, 'g', 7) : QString::number(value, 'f', decimals);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// Mouse tracking delivers moves with no button held, so the cursor line follows the pointer.
// QChartView's own rubber band is off because this class draws and handles its own band_.
CHistoryPlot::CHistoryPlot(QWidget* parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
    chart()->legend()->setAlignment(Qt::AlignTop);
    chart()->setMargins(QMargins(4, 4, 4, 4));

    timeAxis_ = new QCategoryAxis(this);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTitleText(QStringLiteral("Time (UTC)"));
    chart()->addAxis(timeAxis_, Qt::AlignBottom);

    cursorLine_ = new QGraphicsLineItem();
    cursorLine_->setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    // Keeps the dashed cursor line above every series.
    cursorLine_->setZValue(100);
    cursorLine_->hide();
    scene()->addItem(cursorLine_);

    band_ = new QRubberBand(QRubberBand::Rectangle, this);
}

CHistoryPlot::~CHistoryPlot() = default;

// The old channels name columns of the previous table, so their series go before the new table is
// taken.
void CHistoryPlot::SetTable(const HistoryTable* table)
{
    // the channels were columns of the table before
    channels_.clear();
    RebuildSeries();
    table_ = table;
    showingAll_ = true;
    BuildOrder();
    ShowAll();
}

// Only a plot still showing everything widens to the new rows; a zoomed or panned view keeps its
// range.
void CHistoryPlot::TableGrew()
{
    BuildOrder();
    if (showingAll_) ShowAll();
    else Redraw();
}

void CHistoryPlot::SetChannels(const std::vector<HistoryChannel>& channels)
{
    channels_ = channels;
    RebuildSeries();
    Redraw();
}

// Every row's time may change, so the order is rebuilt and the whole file shown again.
void CHistoryPlot::SetTimeKind(TimeKind kind)
{
    timeKind_ = kind;
    BuildOrder();
    ShowAll();
}

// Normalising swaps the per-channel axes for one shared axis, so the series are made again.
void CHistoryPlot::SetNormalised(bool normalised)
{
    normalised_ = normalised;
    RebuildSeries();
    Redraw();
}

// In Block mode this returns blockOrReceived_, which only BuildOrder fills; table_ must not be
// null.
const std::vector<double>& CHistoryPlot::TimesByRow() const
{
    return timeKind_ == TimeKind::Received ? table_->ReceivedUtc() : blockOrReceived_;
}

void CHistoryPlot::BuildOrder()
{
    // No table gives an empty order, which ShowAll, ReadoutAt and MoveCursor treat as no rows.
    if (!table_) {
        order_.Build({});
        return;
    }
    if (timeKind_ == TimeKind::Block) {
        const std::vector<double>& block = table_->BlockUtc();
        const std::vector<double>& received = table_->ReceivedUtc();
        blockOrReceived_.resize(block.size());
        for (size_t row = 0; row < block.size(); ++row)
            blockOrReceived_[row] = std::isnan(block[row]) ? received[row] : block[row];
    }
    order_.Build(TimesByRow());
}

void CHistoryPlot::RebuildSeries()
{
    // lines_ and valueAxes_ point at the deleted series and removed axes, so both are emptied
    // before anything is added.
    chart()->removeAllSeries(); // deletes them
    lines_.clear();
    for (QValueAxis* axis : valueAxes_) {
        chart()->removeAxis(axis);
        delete axis;
    }
    valueAxes_.clear();

    // In normalised mode every channel shares one fixed 0..1 axis. It is made only when there is a
    // channel to use it.
    if (normalised_ && !channels_.empty()) {
        auto* axis = new QValueAxis(this);
        axis->setRange(0.0, 1.0);
        axis->setTitleText(QStringLiteral("normalised: 0 lowest, 1 highest in view"));
        chart()->addAxis(axis, Qt::AlignLeft);
        valueAxes_.push_back(axis);
    }
    for (size_t i = 0; i < channels_.size(); ++i) {
        const HistoryChannel& channel = channels_[i];
        ChannelLine line;
        if (normalised_) {
            line.axis = valueAxes_.front();
        } else {
            line.axis = new QValueAxis(this);
            // Axes alternate sides: channels 0, 2, 4 on the left and 1, 3 on the right.
            chart()->addAxis(line.axis, i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
            valueAxes_.push_back(line.axis);
        }
        // a channel keeps its colour when others are ticked or unticked beside it
        if (!colours_.contains(channel.name)) {
            // The colour is the count of names coloured so far, modulo the ten colours, so the
            // eleventh new name reuses the first colour.
            colours_.insert(channel.name, kLineColours[colours_.size() % std::size(kLineColours)]);
        }
        line.colour = colours_.value(channel.name);
        // The first series carries the channel's legend entry and the axis title, for example
        // "Main Bat (V)".
        QLineSeries* first = AddSegment(line);
        first->setName(channel.unit.isEmpty() ? channel.name
                                              : QStringLiteral("%1 (%2)").arg(channel.name, channel.unit));
        if (!normalised_) {
            line.axis->setLinePenColor(line.colour);
            line.axis->setLabelsColor(line.colour);
            line.axis->setTitleBrush(line.colour);
            line.axis->setTitleText(first->name());
        }
        lines_.push_back(line);
    }
}

QLineSeries* CHistoryPlot::AddSegment(ChannelLine& line)
{
    auto* series = new QLineSeries(this);
    chart()->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(line.axis);
    series->setColor(line.colour);
    // Only the first segment keeps a legend marker, so a line split at gaps appears once in the
    // legend.
    if (!line.segments.empty()) {
        for (QLegendMarker* marker : chart()->legend()->markers(series)) marker->setVisible(false);
    }
    line.segments.push_back(series);
    return series;
}

void CHistoryPlot::ShowAll()
{
    showingAll_ = true;
    if (order_.Empty()) {
        from_ = 0.0;
        to_ = 1.0;
    } else {
        // a little room at either end, so that no point sits on an axis
        const double room = (order_.Last() - order_.First()) * 0.02;
        from_ = order_.First() - room;
        to_ = order_.Last() + room;
        if (to_ - from_ < kMinSpanS) {
            const double middle = (from_ + to_) / 2;
            from_ = middle - kMinSpanS / 2;
            to_ = middle + kMinSpanS / 2;
        }
    }
    Redraw();
}

void CHistoryPlot::SetVisibleRange(double from, double to)
{
    // The negated test also catches a NaN span. A 4 s band dragged around 100 s becomes 95..105.
    if (!(to - from >= kMinSpanS)) {
        const double middle = (from + to) / 2;
        from = middle - kMinSpanS / 2;
        to = middle + kMinSpanS / 2;
    }
    // A range set by hand survives TableGrew, which then only redraws.
    showingAll_ = false;
    from_ = from;
    to_ = to;
    Redraw();
}

void CHistoryPlot::Redraw()
{
    SetTimeTicks();
    const int columns = std::max(1, int(chart()->plotArea().width()));
    // a gap shorter than a few pixel columns is no gap to the eye
    const double gap = std::max(kGapS, 3 * (to_ - from_) / columns);
    QList<QPointF> points;
    for (size_t i = 0; i < lines_.size(); ++i) {
        ChannelLine& line = lines_[i];
        points_.clear();
        if (table_) DecimatePoints(order_, table_->Values(size_t(channels_[i].column)), from_, to_, columns, &points_);
        // the range of the values in view (the decimation keeps every extreme)
        double low = INFINITY, high = -INFINITY;
        for (const PlotPoint& p : points_) {
            // Only points inside from_..to_ set the range, so the axis and normalisation fit what
            // is in view.
            if (p.time < from_ || p.time > to_) continue;
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        // No point in view leaves low above high; the range then falls back to 0..0.
        if (!(low <= high)) low = high = 0.0;
        const double span = high - low;

        SegmentStarts(points_, gap, kMaxSegments, &segmentStarts_);
        while (line.segments.size() < segmentStarts_.size()) AddSegment(line);
        for (size_t s = 0; s < line.segments.size(); ++s) {
            points.clear();
            if (s < segmentStarts_.size()) {
                const size_t end = s + 1 < segmentStarts_.size() ? segmentStarts_[s + 1] : points_.size();
                for (size_t p = segmentStarts_[s]; p < end; ++p) {
                    const double value = !normalised_ ? points_[p].value
                                         : span > 0   ? (points_[p].value - low) / span
                                                      : 0.5;
                    points.append(QPointF(points_[p].time, value));
                }
            }
            line.segments[s]->replace(points);
        }
        if (!normalised_) {
            // A flat line gets a margin of 5% of its value, at least 1. A constant 27.4 gives
            // 26.03..28.77, and a constant 0 gives -1..1.
            const double margin = span > 0 ? span * 0.05 : std::max(1.0, std::fabs(low) * 0.05);
            line.axis->setRange(low - margin, high + margin);
            line.axis->applyNiceNumbers(); // ticks at round values, not at -23.9, -15.0, -6.1
        }
    }
    // the readout under the plot follows a zoom or a pan under a cursor that stays put
    if (cursorLine_->isVisible()) emit readoutChanged(ReadoutAt(TimeAt(cursorX_)));
}

// Counts the emptied spare series too, which add nothing.
int CHistoryPlot::PointsDrawn() const
{
    int count = 0;
    for (const ChannelLine& line : lines_) {
        for (const QLineSeries* series : line.segments) count += int(series->count());
    }
    return count;
}

void CHistoryPlot::SetTimeTicks()
{
    // Labels from the last range are removed first, since the category axis only appends.
    for (const QString& label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
    timeAxis_->setRange(from_, to_);
    timeAxis_->setStartValue(from_);
    if (order_.Empty()) {
        // no rows: no times to name (and no 1970 to speak of)
        timeAxis_->setTitleText(QStringLiteral("Time (UTC)"));
        return;
    }
    const double span = to_ - from_;
    const int width = int(chart()->plotArea().width());
    // At least two labels, one per 110 pixels of plot width.
    const int labels = std::max(2, width / kPixelsPerTimeLabel);
    const double step = TimeStep(span, labels);
    const QString format = TimeLabelFormat(step, span);
    // a label is centred on its tick: none so near an end that it would be cut there
    const double halfLabel = span * (kPixelsPerTimeLabel / 2.0) / std::max(1, width);
    // Ticks fall on multiples of step counted from 1970, so a 600 s step labels :00, :10, and so
    // on.
    for (double tick = std::ceil(from_ / step) * step; tick <= to_; tick += step) {
        if (tick - from_ < halfLabel / 2 || to_ - tick < halfLabel) continue;
        timeAxis_->append(Utc(tick).toString(format), tick);
    }
    // The title names the date only when both ends fall on one UTC day and the labels are times,
    // not dates.
    const bool oneDay = Utc(from_).date() == Utc(to_).date();
    timeAxis_->setTitleText(
        oneDay && step < 86400
            ? QStringLiteral("Time (UTC) on %1").arg(Utc(from_).toString(QStringLiteral("yyyy-MM-dd")))
            : QStringLiteral("Time (UTC)"));
}

QString CHistoryPlot::TimeAxisTitle() const { return timeAxis_->titleText(); }

QStringList CHistoryPlot::TimeLabels() const { return timeAxis_->categoriesLabels(); }

std::vector<double> CHistoryPlot::TimeTicks() const
{
    std::vector<double> ticks;
    // Each label was appended at its tick, so its end value is that tick's time.
    for (const QString& label : timeAxis_->categoriesLabels()) ticks.push_back(timeAxis_->endValue(label));
    return ticks;
}

double CHistoryPlot::TimeAt(int x) const
{
    const QRectF area = chart()->plotArea();
    const double chartX = chart()->mapFromScene(mapToScene(QPoint(x, 0))).x();
    // Linear across the plot area. With the area starting at 50 px, 800 px wide, over 0..8000 s,
    // pixel 450 maps to 4000 s. Pixels outside the area extrapolate beyond the range.
    return from_ + (chartX - area.left()) / std::max(1.0, area.width()) * (to_ - from_);
}

QString CHistoryPlot::ReadoutAt(double time) const
{
    if (!table_ || order_.Empty()) return QString();
    // order_ is indexed in time order; Rows() maps that index back to the table row, whose values
    // are read below. The time shown is the order's, so it follows the time kind chosen.
    const size_t at = order_.Nearest(time);
    const size_t row = order_.Rows()[at];
    QString text = Utc(order_.Times()[at]).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" UTC");
    for (const HistoryChannel& channel : channels_) {
        text += QStringLiteral("   %1 %2")
                    .arg(channel.name, channel.ValueText(double(table_->Values(size_t(channel.column))[row])));
    }
    return text;
}

void CHistoryPlot::MoveCursor(int x)
{
    const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const double sceneX = mapToScene(QPoint(x, 0)).x();
    // Outside the plot area or with no rows, the line hides and an empty readout is sent.
    if (sceneX < area.left() || sceneX > area.right() || order_.Empty()) {
        cursorLine_->hide();
        emit readoutChanged(QString());
        return;
    }
    cursorLine_->setLine(QLineF(sceneX, area.top(), sceneX, area.bottom()));
    cursorLine_->show();
    // Kept so Redraw can refresh the readout at the same pixel after a zoom or pan.
    cursorX_ = x;
    emit readoutChanged(ReadoutAt(TimeAt(x)));
}

void CHistoryPlot::ZoomAround(double time, double factor)
{
    // The time under the pointer keeps its place. Over 0..100 with time 25 and factor 0.8, the
    // view becomes 5..85, and 25 still stands a quarter of the way in.
    SetVisibleRange(time - (time - from_) * factor, time + (to_ - time) * factor);
}

bool CHistoryPlot::SavePng(const QString& path) { return grab().save(path, "PNG"); }

void CHistoryPlot::wheelEvent(QWheelEvent* event)
{
    // A notch is 120 units, so a smaller delta rounds to zero and is ignored. One notch forward
    // gives a factor of 0.8 and zooms in; one back gives 1.25.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) return;
    ZoomAround(TimeAt(int(event->position().x())), std::pow(kWheelZoom, -notches));
    event->accept();
}

void CHistoryPlot::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    // The left button starts a full-height band; the right or middle button starts a pan.
    // Accepting keeps QChartView's own handling out.
    if (event->button() == Qt::LeftButton) {
        bandStartX_ = x;
        band_->setGeometry(QRect(x, 0, 0, height()));
        band_->show();
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning_ = true;
        panLastX_ = x;
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void CHistoryPlot::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (band_->isVisible()) {
        band_->setGeometry(QRect(std::min(x, bandStartX_), 0, std::abs(x - bandStartX_), height()));
    } else if (panning_) {
        // Dragging right gives a negative shift and moves the view to earlier times. panLastX_ is
        // updated each time because the range, and so TimeAt, changes after each step.
        const double shift = TimeAt(panLastX_) - TimeAt(x);
        panLastX_ = x;
        SetVisibleRange(from_ + shift, to_ + shift);
    }
    MoveCursor(x);
    event->accept();
}

void CHistoryPlot::mouseReleaseEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (event->button() == Qt::LeftButton && band_->isVisible()) {
        band_->hide();
        // A drag shorter than kMinBandPixels is taken as a click and does not zoom.
        if (std::abs(x - bandStartX_) >= kMinBandPixels) {
            SetVisibleRange(TimeAt(std::min(x, bandStartX_)), TimeAt(std::max(x, bandStartX_)));
        }
    } else if (panning_) {
        panning_ = false;
        unsetCursor();
    }
    MoveCursor(x);
    event->accept();
}

void CHistoryPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    // No band stays on screen after the double click shows everything.
    band_->hide();
    ShowAll();
    event->accept();
}

void CHistoryPlot::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    // The plot area's width sets the decimation columns and the tick spacing, so a resize redraws
    // after the base class has resized the chart.
    Redraw();
}

void CHistoryPlot::leaveEvent(QEvent* event)
{
    cursorLine_->hide();
    emit readoutChanged(QString());
    QChartView::leaveEvent(event);
}
