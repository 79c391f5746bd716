#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "tests/chart/chart_test_support.h"

namespace {

// The bar time of a local wall-clock time.
std::int32_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // tm counts years from 1900 and months from 0; a tm_isdst of -1 leaves mktime to work out
  // whether summer time applies.
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
  return static_cast<std::int32_t>(std::mktime(&t));
}

class PriceChartTest : public ::testing::Test {
 protected:
  PriceChartTest() {
    for (int i = 0; i < 40; ++i) {
      Gpp_Bar b;
      b.time = LocalTime(2009, 4, 3, 9, 5, 7) + 3600 * i;
      // The offsets repeat every 7 bars and give bodies both ways: bar 0 opens at 1.300 and closes
      // at 1.303, bar 4 opens at 1.304 and closes at 1.300.
      b.open = 1.30 + 0.001 * (i % 7), b.close = 1.30 + 0.001 * ((i + 3) % 7);
      b.high = std::max(b.open, b.close) + 0.0005, b.low = std::min(b.open, b.close) - 0.0005;
      bars.bars().push_back(b);
    }
  }
  std::unique_ptr<PriceChart> FromXml(const char* children) {
    const auto element = ParseXml(std::string("<?xml version=\"1.0\"?><PriceChart>") + children + "</PriceChart>");
    return std::make_unique<PriceChart>(&graph, &host, &host, element.get());
  }
  // Declaration order matters: host points at bars and graph at host, so each is built after what
  // it uses and destroyed before it. The constructor body adds the bars once these exist.
  Gpp_VectorBarSeries bars{60};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
};

TEST_F(PriceChartTest, TypeAndParametersFromXml) {
  struct Case {
    const char* children;
    int type;
    int width;
    Gpp_ChartTypeSettings expected;  // what the view was given
  };
  Gpp_ChartTypeSettings renko25, renko1, pf;
  renko25.brickSize = 25;
  renko1.brickSize = 1;  // a missing child reads as 0, which no brick can be
  pf.boxSize = 1, pf.reversal = 2;
  const Case cases[] = {
      {"<width>2</width><type>4</type><drawer><BrickSize>25</BrickSize></drawer>", 4, 2, renko25},
      {"<type>4</type><drawer/>", 4, 0, renko1},
      {"<type>4</type>", 4, 0, Gpp_ChartTypeSettings()},
      {"<type>3</type><drawer><BoxSize>0</BoxSize><ReversalAmount>2</ReversalAmount></drawer>", 3, 0, pf},
      {"<type>9</type>", 2, 0, Gpp_ChartTypeSettings()},  // no drawer has that code: candles stay
      {"<type>-1</type>", 2, 0, Gpp_ChartTypeSettings()},
      {"<type>1</type>", 1, 0, Gpp_ChartTypeSettings()},
  };
  for (const Case& c : cases) {
    host.typeCalls.clear();
    const auto chart = FromXml(c.children);
    SCOPED_TRACE(c.children);
    EXPECT_EQ(chart->type(), c.type);
    EXPECT_EQ(chart->width(), c.width);
    // One call for each chart built, with the type it ended up with: code 9 logs 2, not 9.
    ASSERT_EQ(host.typeCalls, std::vector<int>{c.type});
    const Gpp_ChartTypeSettings& s = host.settings();
    // Folds the settings in use into one number: box 1 and reversal 2 give 102. Other types
    // compare 0 with 0, so for them expected is not looked at.
    EXPECT_EQ(c.type == 4 ? s.brickSize : c.type == 3 ? s.boxSize * 100 + s.reversal : 0,
              c.type == 4 ? c.expected.brickSize : c.type == 3 ? c.expected.boxSize * 100 + c.expected.reversal : 0);
    // The box series follows the type.
    EXPECT_EQ(host.boxSeries() != nullptr, c.type >= 3);
  }
}

TEST_F(PriceChartTest, XmlRoundTrip) {
  Gpp_ChartTypeSettings s;
  s.kagiReversal = 70;
  PriceChart& chart = graph.priceChart();
  chart.setWidth(2);
  ASSERT_TRUE(chart.applyType(5, s));
  const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) { chart.writeAttributes(w); });
  ASSERT_NE(xml.root, nullptr);
  PriceChart copy(&graph, &host, &host, xml.root.get());
  EXPECT_EQ(copy.type(), 5);
  EXPECT_EQ(copy.width(), 2);
  Gpp_ChartTypeSettings back;
  copy.drawer().getSettings(back);
  EXPECT_EQ(back.kagiReversal, 70);
  EXPECT_NE(xml.text.find("<drawer>"), std::string::npos) << xml.text;
}

TEST_F(PriceChartTest, ApplyTypeChangesOnlyWhatTheDrawerUses) {
  PriceChart& chart = graph.priceChart();
  Gpp_ChartTypeSettings s;  // 6, 3, 40, 100, 3
  ASSERT_TRUE(chart.applyType(3, s));
  EXPECT_EQ(chart.type(), 3);
  ASSERT_NE(host.boxSeries(), nullptr);
  host.typeCalls.clear();

  EXPECT_FALSE(chart.applyType(3, s));  // same type, same box and reversal
  s.lineCount = 9;
  EXPECT_FALSE(chart.applyType(3, s));  // the line count is not Point and Figure's
  EXPECT_TRUE(host.typeCalls.empty());

  host.allowSwitch = false;  // the view refuses: nothing changes
  EXPECT_FALSE(chart.applyType(4, s));
  EXPECT_EQ(chart.type(), 3);
  EXPECT_TRUE(host.typeCalls.empty());

  host.allowSwitch = true;
  s.reversal = 2;
  // Only the reversal counts here: the line count of 9 is still in s, but was just shown not to
  // matter.
  EXPECT_TRUE(chart.applyType(3, s));
  EXPECT_EQ(host.typeCalls, std::vector<int>{3});
  EXPECT_EQ(host.settings().reversal, 2);

  EXPECT_TRUE(chart.applyType(0, s));  // back to the bars themselves
  EXPECT_EQ(host.boxSeries(), nullptr);
  EXPECT_EQ(chart.drawerSeries(), &bars);
}

TEST_F(PriceChartTest, SetTypeTellsTheViewOnlyWhenAsked) {
  PriceChart& chart = graph.priceChart();
  host.typeCalls.clear();
  chart.setType(1, false);
  EXPECT_TRUE(host.typeCalls.empty());
  chart.setType(0, true);
  EXPECT_EQ(chart.type(), 0);
  chart.setType(0, true);  // no change: not asked again
  EXPECT_EQ(host.typeCalls, std::vector<int>{0});
  chart.setType(4, true);  // a box type goes to the view; the drawer stays until applyType
  EXPECT_EQ(chart.type(), 0);
}

TEST_F(PriceChartTest, DataWindowTextAndHoveredBar) {
  PriceChart& chart = graph.priceChart();
  EXPECT_EQ(chart.dataWindowText(0),
            "Open = 1.3000\nClose = 1.3030\nHigh = 1.3035\nLow  = 1.2995\nTime = 9:05:07 3.04.2009");
  // Bar 15 is 15 hours after 9:05:07, past midnight, so the date must move on as well.
  EXPECT_NE(chart.dataWindowText(15).find("Time = 0:05:07 4.04.2009"), std::string::npos) << chart.dataWindowText(15);
  EXPECT_EQ(chart.dataWindowText(-1), "");
  EXPECT_EQ(chart.dataWindowText(40), "");

  Gpp_HitPoint p;
  // Positions round to the nearest bar: 4.49 gives 4 and 4.5 gives 5. -0.6 goes to -1, where
  // truncation would give bar 0.
  for (auto [bar, index] : {std::pair{4.49, 4}, {4.5, 5}, {-0.6, -1}}) {
    p.bar = bar;
    chart.hitTest(p);
    EXPECT_EQ(chart.hovered(), index) << bar;
  }
  EXPECT_EQ(chart.firstTimeText(), "2009-04-03 09:05:07");
  EXPECT_EQ(chart.lastTimeText(), "2009-04-05 00:05:07");
  EXPECT_EQ(chart.classId(), 1);
  EXPECT_FALSE(chart.isDeletable());
  EXPECT_EQ(chart.clone(), nullptr);
  EXPECT_EQ(chart.barRange().upper(), 39);
}

TEST_F(PriceChartTest, ValueRangeOfTheVisibleBarsMarksThePane) {
  PriceChart& chart = graph.priceChart();
  PriceRuler* pane = chart.pane();
  ASSERT_NE(pane, nullptr);
  // Cleared first, so that the flag found set below must come from valueRange.
  pane->setPrimaryRange(false);
  // Bars 0..2 (0.4 truncated, 1.2 rounded up): opens/closes 1.300..1.305.
  const Gpp_Interval r = chart.valueRange(Gpp_Interval(0.4, 1.2));
  EXPECT_TRUE(pane->primaryRange());
  // The range includes the wicks: bar 0 opens at 1.300 and its low is 0.0005 under that, while bar
  // 2 closes at 1.305 and its high is 0.0005 over.
  EXPECT_NEAR(r.lower(), 1.2995, 1e-9);
  EXPECT_NEAR(r.upper(), 1.3055, 1e-9);
  // The series ends at bar 39, so this span holds no bar to take a range from.
  EXPECT_FALSE(chart.valueRange(Gpp_Interval(100, 120)).isValid());
}

}  // namespace
