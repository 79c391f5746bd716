// The chart view's data source (delivered series or the box series over
// it) and the alignment of another chart's data stream to a script's bar.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chart/chart_data_source.h"
#include "chart/data_stream_switch.h"
#include "chart/period_text.h"
#include "script/el_context.h"
#include "script/el_word.h"

namespace {

std::shared_ptr<Gpp_VectorBarSeries> Bars(int count, double start = 1.0) {
  std::vector<Gpp_Bar> bars;
  for (int i = 0; i < count; ++i) {
    Gpp_Bar bar{};
    bar.time = 1'000'000 + i * 300;
    bar.open = start + i * 0.01;
    // Even bars close 0.02 below their open and odd bars 0.02 above it: bar 0 goes from 1.00 to
    // 0.98, bar 1 from 1.01 to 1.03. The 0.03 used for high and low keeps the close inside them.
    bar.close = start + i * 0.01 + (i % 2 ? 0.02 : -0.02);
    bar.high = bar.open + 0.03;
    bar.low = bar.open - 0.03;
    bars.push_back(bar);
  }
  return std::make_shared<Gpp_VectorBarSeries>(5, std::move(bars));
}

TEST(ChartDataSource, GivesTheDeliveredSeriesOrTheBoxSeriesBuiltOverIt) {
  Gpp_ChartDataSource source;
  EXPECT_TRUE(source.isEmpty());
  EXPECT_EQ(source.series(), nullptr);
  auto first = Bars(40);
  source.setSeries(first);
  EXPECT_FALSE(source.isEmpty());
  EXPECT_EQ(source.series(), first.get());

  Gpp_ChartTypeSettings settings;
  settings.brickSize = 2;
  // The result is false for the first box series; the later call with nullptr, which takes one
  // away, returns true.
  EXPECT_FALSE(source.setDerived(Gpp_BoxSeries::Create(4, settings, [] { return 0.01; })));
  ASSERT_TRUE(source.hasDerived());
  EXPECT_EQ(source.series(), source.derived());
  const int built = source.series()->count();
  EXPECT_GT(built, 0);

  // Another series rebuilds the box series from it; the old one is let go.
  std::weak_ptr<const Gpp_BarSeries> old = first;
  // After this the test holds only the weak pointer, so expired() shows that neither the source
  // nor the box series still owns the old bars.
  first.reset();
  source.setSeries(Bars(3, 5.0));
  EXPECT_TRUE(old.expired());
  EXPECT_LT(source.series()->count(), built);

  // The delivered series was kept behind the box series, so it shows again without a new delivery.
  EXPECT_TRUE(source.setDerived(nullptr));
  EXPECT_EQ(source.series(), source.baseSeries().get());
  source.setSeries(nullptr);
  EXPECT_TRUE(source.isEmpty());
}

// A chart scope over bar times given in minutes of one day.
struct MinuteChart : script::EL_ChartScope {
  explicit MinuteChart(std::vector<int> minutes) : minutes(std::move(minutes)) {}
  int BarCount() const override { return static_cast<int>(minutes.size()); }
  OleDateTime GetBarDateTime(int bar) const override {
    // An index outside the bars gives the zero date and does not reach the vector.
    if (bar < 0 || bar >= BarCount()) return OleDateTime(0.0);
    return OleDateTime(2009, 1, 15, minutes[static_cast<std::size_t>(bar)] / 60, minutes[static_cast<std::size_t>(bar)] % 60, 0);
  }
  std::vector<int> minutes;
};

// For the own bar at 10:00 the last stream bar that is not later is 09:58, index 0. For 10:05 it
// is 10:03, index 1, because 10:07 is later.
TEST(DataStreamAlignment, TheStreamCursorIsItsLastBarNotLaterThanTheOwnBar) {
  MinuteChart own({600, 605});                // 10:00, 10:05
  MinuteChart stream({598, 603, 607});        // 09:58, 10:03, 10:07
  script::EL_ExecutionContext context;
  script::EL_RunState state;
  state.m_chart = &own;
  state.m_context = &context;
  context.m_currentBar = 0;
  Gpp_AlignDataStream(state, 3, stream);
  EXPECT_EQ(state.m_chart, &stream);
  EXPECT_EQ(context.StreamCurrentBar(3), 0);
  EXPECT_EQ(context.m_currentBar, 0);
  EXPECT_EQ(context.m_skippedBars, 0);

  // The first call left m_chart on the stream, so the own chart has to be put back before the next
  // alignment.
  state.m_chart = &own;
  context.m_currentBar = 1;
  Gpp_AlignDataStream(state, 3, stream);
  EXPECT_EQ(context.StreamCurrentBar(3), 1);
  EXPECT_EQ(context.m_currentBar, 1);
  EXPECT_EQ(context.StreamFirstBar(3), 0);  // the first bar's mark stays
}

TEST(DataStreamAlignment, BeforeTheStreamsFirstBarTheCursorStaysAtZero) {
  MinuteChart own({500});
  MinuteChart stream({598, 603});
  script::EL_ExecutionContext context;
  script::EL_RunState state;
  state.m_chart = &own;
  state.m_context = &context;
  context.m_currentBar = 0;
  // The own bar is at 08:20 and the stream starts at 09:58, so no stream bar qualifies. The cursor
  // is then 0 and not -1, which means that a cursor of 0 alone does not prove bar 0 is early
  // enough.
  Gpp_AlignDataStream(state, 2, stream);
  EXPECT_EQ(context.StreamCurrentBar(2), 0);
}

TEST(DataStreamTexts, NameTheStreamAfterTheText) {
  // The texts are compared exactly, including the two spaces before the number.
  EXPECT_EQ(Gpp_UndefinedStreamText(2), "На странице не определен поток данных  2");
  EXPECT_EQ(Gpp_CannotAttachStreamText(7), "Не могу подключится к потоку данных  7");
}

TEST(PeriodText, LongAndShortTextsOfTheChartPeriods) {
  struct Case {
    int period;
    const char* longText;
    const char* shortText;
  };
  // Period 0 is the tick chart, while 60, 240 and 1440 are worded in hours and days, not minutes.
  // The periods 7 and -1 have no text and give empty strings, not a fallback in minutes.
  for (const Case& c : {Case{0, "ТИК", "T"}, Case{1, "1 МИН", "1M"}, Case{15, "15 МИН", "15M"}, Case{60, "ЧАС", "1H"},
                        Case{240, "4 ЧАСА", "4H"}, Case{1440, "ДЕНЬ", "1D"}, Case{7, "", ""}, Case{-1, "", ""}}) {
    EXPECT_EQ(Gpp_PeriodLongText(c.period), c.longText) << c.period;
    EXPECT_EQ(Gpp_PeriodShortText(c.period), c.shortText) << c.period;
  }
}

}  // namespace
