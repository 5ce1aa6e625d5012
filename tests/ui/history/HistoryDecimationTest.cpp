#include "HistoryDecimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(HistoryDecimation, RowsAreOrderedByTimeAndRowsWithoutATimeAreLeftOut)
{
    CTimeOrder order;
    order.Build({30, 10, kNaN, 20, 10});
    EXPECT_EQ(order.Rows(), (std::vector<uint32_t>{1, 4, 3, 0})) << "rows of one time keep their order";
    EXPECT_EQ(order.LowerBound(15), 2u);
    EXPECT_EQ(order.Nearest(14), 1u);
    EXPECT_EQ(order.Nearest(26), 3u);
    EXPECT_EQ(order.Nearest(-5), 0u);
    EXPECT_EQ(order.Nearest(99), 3u);
}

TEST(HistoryDecimation, EachPixelColumnKeepsItsExtremesAndTheLineRunsToTheEdges)
{
    // 10,000 rows a second apart: a slow wave with one spike up and one down
    std::vector<double> times;
    std::vector<float> values;
    for (int i = 0; i < 10000; ++i) {
        times.push_back(i);
        values.push_back(float(std::sin(i / 500.0)));
    }
    values[4321] = 50.0f;
    values[7777] = -40.0f;
    values[100] = NAN; // a row without this value
    CTimeOrder order;
    order.Build(times);

    std::vector<PlotPoint> points;
    DecimatePoints(order, values, 1000, 9000, 200, &points);
    EXPECT_LE(points.size(), 2u + 4 * 200);
    double high = -1e9, low = 1e9;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(points[i - 1].time, points[i].time) << "in time order";
        }
        high = std::max(high, points[i].value);
        low = std::min(low, points[i].value);
    }
    EXPECT_EQ(high, 50.0) << "the spike survives";
    EXPECT_EQ(low, -40.0);
    EXPECT_EQ(points.front().time, 999) << "the nearest point before the range";
    EXPECT_EQ(points.back().time, 9001) << "and after it";

    DecimatePoints(order, values, 50, 150, 1000, &points);
    for (const PlotPoint& p : points) EXPECT_NE(p.time, 100) << "no point without a value";
    EXPECT_EQ(points.size(), 102u) << "fewer rows than columns: every row with a value, 49 and 151 too";

    DecimatePoints(order, values, 20000, 30000, 100, &points);
    ASSERT_EQ(points.size(), 1u) << "beyond the rows: only the last one, for the line's end";
}

TEST(HistoryDecimation, LinesBreakAtTheLongestGaps)
{
    const std::vector<PlotPoint> points = {{0, 1}, {10, 1}, {700, 1}, {710, 1}, {5000, 1}, {5001, 1}, {5100, 1}};
    std::vector<size_t> starts;
    SegmentStarts(points, 600, 64, &starts);
    EXPECT_EQ(starts, (std::vector<size_t>{0, 2, 4}));
    SegmentStarts(points, 600, 2, &starts);
    EXPECT_EQ(starts, (std::vector<size_t>{0, 4})) << "only the longest gap stays open";
    SegmentStarts(points, 10000, 64, &starts);
    EXPECT_EQ(starts, (std::vector<size_t>{0}));
    SegmentStarts({}, 600, 64, &starts);
    EXPECT_TRUE(starts.empty());
}
