/*
 * Reduces long time series to what a plot can draw. CTimeOrder sorts row indices by time and keeps
 * the sorted times alongside; Build must run before any lookup, and values stay indexed by the
 * original row. DecimatePoints walks the sorted positions from LowerBound, groups them into pixel
 * columns and emits up to four points per column, plus one neighbour outside each end.
 * SegmentStarts then splits those points where the time jumps.
 */
#include "HistoryDecimation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void CTimeOrder::Build(const std::vector<double>& times)
{
    rows_.clear();
    for (uint32_t row = 0; row < times.size(); ++row) {
        // NaN times are dropped; they would also break the ordering the sort relies on.
        if (!std::isnan(times[row])) rows_.push_back(row);
    }
    // stable: rows of one second keep the order they were written in
    std::stable_sort(rows_.begin(), rows_.end(), [&times](uint32_t a, uint32_t b) { return times[a] < times[b]; });
    sortedTimes_.resize(rows_.size());
    // sortedTimes_[i] is the time of rows_[i], which lets the binary searches run on plain
    // doubles.
    for (size_t i = 0; i < rows_.size(); ++i) sortedTimes_[i] = times[rows_[i]];
}

size_t CTimeOrder::LowerBound(double time) const
{
    return size_t(std::lower_bound(sortedTimes_.begin(), sortedTimes_.end(), time) - sortedTimes_.begin());
}

size_t CTimeOrder::Nearest(double time) const
{
    const size_t after = LowerBound(time);
    if (after == 0) return 0;
    if (after >= sortedTimes_.size()) return sortedTimes_.size() - 1;
    // A tie goes to the earlier row: with times 10 and 20, a query of 15 gives 10.
    return time - sortedTimes_[after - 1] <= sortedTimes_[after] - time ? after - 1 : after;
}

void DecimatePoints(const CTimeOrder& order, const std::vector<float>& values, double from, double to, int columns,
                    std::vector<PlotPoint>* points)
{
    points->clear();
    const std::vector<uint32_t>& rows = order.Rows();
    const std::vector<double>& times = order.Times();
    // An empty order, a range with to not above from, or no columns gives no points.
    if (rows.empty() || !(to > from) || columns < 1) return;

    const auto point = [&](size_t i) { return PlotPoint{times[i], double(values[rows[i]])}; };
    const auto hasValue = [&](size_t i) { return !std::isnan(values[rows[i]]); };

    size_t begin = order.LowerBound(from);
    size_t end = order.LowerBound(to);
    // the nearest point with a value outside either end
    for (size_t i = begin; i-- > 0;) {
        if (hasValue(i)) {
            points->push_back(point(i));
            break;
        }
    }
    while (end < rows.size() && times[end] <= to) ++end;

    const double columnSeconds = (to - from) / columns;
    size_t i = begin;
    while (i < end) {
        // the rows of one pixel column
        const int column = std::min(columns - 1, int((times[i] - from) / columnSeconds));
        const double columnEnd = from + (column + 1) * columnSeconds;
        size_t first = SIZE_MAX, last = 0, low = 0, high = 0;
        do { // the row that chose the column is always taken, whatever the rounding
            if (hasValue(i)) {
                if (first == SIZE_MAX) first = low = high = i;
                if (values[rows[i]] < values[rows[low]]) low = i;
                if (values[rows[i]] > values[rows[high]]) high = i;
                last = i;
            }
            ++i;
        } while (i < end && (times[i] < columnEnd || column == columns - 1));
        // A column whose rows all lack a value adds nothing.
        if (first == SIZE_MAX) continue;
        // in time order, each once
        size_t picked[4] = {first, std::min(low, high), std::max(low, high), last};
        // low and high start at first and only move later, and last is the latest, so the array
        // never decreases and unique removes every repeat. A column with a single value gives one
        // point.
        size_t* const pickedEnd = std::unique(picked, picked + 4);
        for (size_t* p = picked; p != pickedEnd; ++p) points->push_back(point(*p));
    }

    // The first valued point after the range, so the line reaches the right edge.
    for (size_t j = end; j < rows.size(); ++j) {
        if (hasValue(j)) {
            points->push_back(point(j));
            break;
        }
    }
}

void SegmentStarts(const std::vector<PlotPoint>& points, double gap, size_t maxSegments, std::vector<size_t>* starts)
{
    starts->clear();
    if (points.empty()) return;
    std::vector<std::pair<double, size_t>> gaps; // length, the point after it
    for (size_t i = 1; i < points.size(); ++i) {
        const double length = points[i].time - points[i - 1].time;
        // Gaps equal to gap stay joined.
        if (length > gap) gaps.emplace_back(length, i);
    }
    // maxSegments 0 means no limit; a value of 1 draws every gap across.
    if (maxSegments > 0 && gaps.size() + 1 > maxSegments) {
        // the longest gaps stay open; the rest are drawn across
        std::nth_element(gaps.begin(), gaps.begin() + long(maxSegments - 1), gaps.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        gaps.resize(maxSegments - 1);
    }
    starts->push_back(0);
    for (const auto& g : gaps) starts->push_back(g.second);
    // nth_element leaves the gaps in no order, so the starts are sorted back into point order.
    std::sort(starts->begin(), starts->end());
}
