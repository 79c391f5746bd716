// The time axis and value range of the abstract series, over a plain vector.
#include <gtest/gtest.h>

#include <vector>

#include "chart/bars/bar_series.h"
#include "platform/ui/screen_metrics.h"

namespace {

class VectorSeries : public Gpp_BarSeries {
 public:
  VectorSeries(std::int32_t period, std::vector<std::int32_t> times) : Gpp_BarSeries(period) {
    for (std::size_t i = 0; i < times.size(); ++i) {
      Gpp_Bar b = Gpp_Bar::fromValue(static_cast<double>(i));
      b.high = static_cast<double>(i) + 0.5;
      b.low = static_cast<double>(i) - 0.5;
      b.time = times[i];
      m_bars.push_back(b);
    }
  }
  int count() const override { return static_cast<int>(m_bars.size()); }
  const Gpp_Bar* bar(int i) const override { return &m_bars.at(static_cast<std::size_t>(i)); }
  std::vector<Gpp_Bar> m_bars;
};

TEST(BarSeriesAxis, EmptyAndSingleBarSeries) {
  const VectorSeries empty(1, {});
  for (int i : {-3, 0, 5}) EXPECT_EQ(empty.timeAtIndex(i), 0);
  EXPECT_EQ(empty.timeOfIndex(2.5), 0);
  EXPECT_EQ(empty.indexOfTime(12345), 0);
  const VectorSeries one(1, {600});
  EXPECT_EQ(one.indexOfTime(0), 0);
  EXPECT_EQ(one.indexOfTime(100000), 0);
}

TEST(BarSeriesAxis, IndexesAndTimesInsideAndBeyondTheBars) {
  const VectorSeries s(1, {1000, 1060, 1120, 1300});  // one-minute bars with a hole
  EXPECT_EQ(s.periodSeconds(), 60);
  EXPECT_EQ(s.lastIndex(), 3);
  EXPECT_EQ(s.indexOfTime(1000), 0);
  EXPECT_EQ(s.indexOfTime(1300), 3);
  EXPECT_DOUBLE_EQ(s.indexOfTime(1030), 0.5);
  EXPECT_DOUBLE_EQ(s.indexOfTime(1210), 2.5);  // inside the hole, by its length
  EXPECT_DOUBLE_EQ(s.indexOfTime(1330), 3.5);  // half a period after the last bar
  EXPECT_DOUBLE_EQ(s.indexOfTime(880), -2);
  EXPECT_EQ(s.timeOfIndex(0.5), 1030);
  EXPECT_EQ(s.timeOfIndex(2), 1120);
  EXPECT_EQ(s.timeOfIndex(-1), 940);
  EXPECT_EQ(s.timeOfIndex(5), 1420);
  EXPECT_EQ(s.timeAtIndex(-2), 880);
  const VectorSeries spaced(1, {0, 1000, 1060});
  EXPECT_EQ(spaced.timeOfIndex(1.5), 1030);
  EXPECT_DOUBLE_EQ(VectorSeries(1, {10, 10, 20}).indexOfTime(10), 0.5);  // equal times: the midpoint
}

TEST(BarSeriesValues, NegativeIndexAndTickPeriod) {
  const VectorSeries minutes(1, {0, 60, 120});
  EXPECT_EQ(minutes.upperValue(-1), 2.5);
  EXPECT_EQ(minutes.lowerValue(0), -0.5);
  EXPECT_EQ(minutes.time(-1), 120);
  const VectorSeries ticks(0, {0, 1, 2});
  EXPECT_EQ(ticks.upperValue(1), 1);  // the close
  EXPECT_EQ(ticks.lowerValue(1), 1);  // the open
}

TEST(BarSeriesValues, ValueRangeSamplesAboutOneBarPerPixel) {
  std::vector<std::int32_t> times(1000);
  for (int i = 0; i < 1000; ++i) times[static_cast<std::size_t>(i)] = i * 60;
  const VectorSeries s(1, times);
  double lo = 42, hi = 42;
  EXPECT_FALSE(s.valueRange(5, 4, lo, hi));
  EXPECT_EQ(lo, 42);
  platform::ui::SetPrimaryScreenWidth(100);
  ASSERT_TRUE(s.valueRange(-10, 5000, lo, hi));
  // step 9: bars 0, 9, ..., 999 (the last one happens to be on a step).
  EXPECT_EQ(lo, -0.5);
  EXPECT_EQ(hi, 999.5);
  ASSERT_TRUE(s.valueRange(0, 998, lo, hi));  // step 9: the last bar visited is 990
  EXPECT_EQ(hi, 990.5);
  platform::ui::SetPrimaryScreenWidth(1920);
  ASSERT_TRUE(s.valueRange(0, 998, lo, hi));
  EXPECT_EQ(hi, 998.5);
}

}  // namespace
