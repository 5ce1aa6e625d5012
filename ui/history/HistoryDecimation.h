#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a plot of a long history draws: a file of 100,000 rows has far more points than
// the plot has pixel columns, so each column gets only the first, smallest, largest and
// last value of the rows that fall into it. The line so drawn reaches every extreme the
// full line would, at a few thousand points whatever the length of the file.

// Rows in the order of their times (rows without a time left out).
class CTimeOrder {
public:
    // times: by row; NaN for a row without a time.
    void Build(const std::vector<double>& times);
    const std::vector<uint32_t>& Rows() const { return rows_; }
    const std::vector<double>& Times() const { return sortedTimes_; }
    bool Empty() const { return rows_.empty(); }
    double First() const { return sortedTimes_.front(); }
    double Last() const { return sortedTimes_.back(); }
    // Position in Rows of the first time not before `time`.
    size_t LowerBound(double time) const;
    // Position in Rows of the time nearest to `time`; Rows must not be empty.
    size_t Nearest(double time) const;

private:
    std::vector<uint32_t> rows_;
    std::vector<double> sortedTimes_;
};

struct PlotPoint {
    double time;
    double value;
};

// The points of one column to draw between `from` and `to` over `columns` pixel columns,
// with the nearest point outside at either end so that the line runs to the edges.
// Rows without a value (NaN) are left out. `points` is reused.
void DecimatePoints(const CTimeOrder& order, const std::vector<float>& values, double from, double to, int columns,
                    std::vector<PlotPoint>* points);

// Where the line of `points` breaks: a gap in time of more than `gap` seconds (no block
// received between passes) is left open, at most `maxSegments` - 1 of the longest of
// them. The start of each segment, 0 first; nothing for no points.
void SegmentStarts(const std::vector<PlotPoint>& points, double gap, size_t maxSegments, std::vector<size_t>* starts);
