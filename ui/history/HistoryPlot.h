#pragma once

#include "HistoryDecimation.h"

#include <QChartView>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class HistoryTable;
class QCategoryAxis;
class QGraphicsLineItem;
class QLineSeries;
class QRubberBand;
class QValueAxis;

// A column of the history as the plot shows it.
struct HistoryChannel {
    int column = 0; // in the table's Columns()
    QString name;
    QString unit;
    int decimals = -1;  // as the page shows it; -1 for as many as the value needs
    QStringList states; // for a switch: the texts its numbers stand for

    // The value as its page shows it: "27.41 V", "ON", "7".
    QString ValueText(double value) const;
};

// The time plot of the history window: the chosen columns of a history table over time
// (UTC), each on an axis of its own or all normalised to the range they take in view.
// The mouse zooms (the wheel, or a band dragged with the left button), pans (the right
// or middle button), shows everything again (a double click), and reads time and values
// under the cursor. Each line is drawn from a few points per pixel column (see
// HistoryDecimation.h), so a file of any length redraws at once.
class CHistoryPlot : public QChartView {
    Q_OBJECT

public:
    enum class TimeKind { Block, Received };

    explicit CHistoryPlot(QWidget* parent = nullptr);
    ~CHistoryPlot() override;

    // The table must stay until the next SetTable; null for none. No channel is chosen then.
    void SetTable(const HistoryTable* table);
    // More rows in the same table: a plot that shows everything goes on showing everything.
    void TableGrew();
    void SetChannels(const std::vector<HistoryChannel>& channels);
    const std::vector<HistoryChannel>& Channels() const { return channels_; }
    // The block's own time (the time it was taken in where it has none), or the time taken in.
    void SetTimeKind(TimeKind kind);
    void SetNormalised(bool normalised);

    void ShowAll();
    // Seconds since 1970 UTC.
    void SetVisibleRange(double from, double to);
    double VisibleFrom() const { return from_; }
    double VisibleTo() const { return to_; }
    // Decimates the lines for the range in view and sets the axes.
    void Redraw();
    // Points on the lines now, all series together.
    int PointsDrawn() const;

    // "2001-06-16 14:36:45 UTC   Main Bat 27.41 V   ..." for the row nearest the time.
    QString ReadoutAt(double time) const;
    // The colour of a channel's line: its own from the first time it is drawn, whatever
    // is ticked beside it; invalid for one not drawn yet.
    QColor ChannelColour(const QString& name) const { return colours_.value(name); }
    // The time axis's title and labels as they are now.
    QString TimeAxisTitle() const;
    QStringList TimeLabels() const;
    // The times the labels stand at, seconds since 1970 UTC.
    std::vector<double> TimeTicks() const;
    // The value axis of the channel at `index` in Channels().
    const QValueAxis* ValueAxis(size_t index) const { return index < lines_.size() ? lines_[index].axis : nullptr; }
    // The time at a point of the view, in seconds since 1970 UTC.
    double TimeAt(int x) const;
    bool SavePng(const QString& path);

signals:
    void readoutChanged(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void RebuildSeries();
    void BuildOrder();
    void SetTimeTicks();
    void MoveCursor(int x);
    void ZoomAround(double time, double factor);
    const std::vector<double>& TimesByRow() const;

    const HistoryTable* table_ = nullptr;
    std::vector<HistoryChannel> channels_;
    TimeKind timeKind_ = TimeKind::Block;
    bool normalised_ = false;
    bool showingAll_ = true;

    CTimeOrder order_;
    std::vector<double> blockOrReceived_;
    double from_ = 0.0;
    double to_ = 1.0;

    // A channel's line: one series for each stretch between gaps, the first in the legend.
    struct ChannelLine {
        std::vector<QLineSeries*> segments;
        QValueAxis* axis = nullptr;
        QColor colour;
    };
    QLineSeries* AddSegment(ChannelLine& line);

    QCategoryAxis* timeAxis_ = nullptr;
    std::vector<ChannelLine> lines_;
    std::vector<QValueAxis*> valueAxes_;
    std::vector<PlotPoint> points_; // reused by each redraw
    std::vector<size_t> segmentStarts_;
    QGraphicsLineItem* cursorLine_ = nullptr;
    int cursorX_ = 0; // where the cursor line stands, in the view's pixels
    QHash<QString, QColor> colours_;

    QRubberBand* band_ = nullptr;
    int bandStartX_ = 0;
    bool panning_ = false;
    int panLastX_ = 0;
};
