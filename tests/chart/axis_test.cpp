#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include "chart/drawing_context.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

std::int32_t Local(int y, int m, int d, int hh = 0, int mm = 0) { return Gpp_LocalToTime(y, m, d, hh, mm, 0); }

TEST(AxisStrip, RectScrollAndReset) {
  TimeRuler ruler(nullptr, nullptr);
  ruler.setRect(10.9, 0.2, 99.99, 40.5);
  EXPECT_EQ(ruler.strip(), (Gpp_Rect{10, 0, 99, 40}));

  ruler.addValueRange(Gpp_Interval(0, 500));
  ruler.setScope(Gpp_Interval(100, 200));
  ruler.scrollLeft(10);
  EXPECT_DOUBLE_EQ(ruler.scope().lower(), 90);
  EXPECT_DOUBLE_EQ(ruler.scope().upper(), 190);
  ruler.scrollRight(-1);
  EXPECT_DOUBLE_EQ(ruler.scope().lower(), 403);
  EXPECT_DOUBLE_EQ(ruler.scope().upper(), 503);
  ruler.scrollLeft(-1);
  EXPECT_DOUBLE_EQ(ruler.scope().lower(), -3);

  // After a reset the first transform spans exactly the data.
  ruler.resetScale();
  ruler.addValueRange(Gpp_Interval(20, 119));
  EXPECT_DOUBLE_EQ(ruler.map(20), 10);
  EXPECT_DOUBLE_EQ(ruler.map(119), 109);
  EXPECT_DOUBLE_EQ(ruler.scope().lower(), 20);
  EXPECT_DOUBLE_EQ(intPower(10, -3), 0.001);
  EXPECT_DOUBLE_EQ(intPower(2, 10), 1024);
}

TEST(TimeRulerTest, ScopeCorrectionsAndZoom) {
  TimeRuler ruler(nullptr, nullptr);
  ruler.setRect(0, 0, 300, 30);
  ruler.addValueRange(Gpp_Interval(0, 1000));
  ruler.setScope(Gpp_Interval(-100, 50));
  ruler.transform();
  EXPECT_DOUBLE_EQ(ruler.scope().lower(), -50);
  EXPECT_DOUBLE_EQ(ruler.scope().upper(), 100);
  ruler.setScope(Gpp_Interval(900, 1200));  // half a view after the last bar at most
  ruler.transform();
  EXPECT_DOUBLE_EQ(ruler.scope().upper(), 1150);

  // Without two labels zooming in is refused; zooming out always works.
  EXPECT_FALSE(ruler.zoom(0.5, 0.5));
  EXPECT_TRUE(ruler.zoom(2, 0.5));
  EXPECT_DOUBLE_EQ(ruler.zoomScale(), 2);
  EXPECT_DOUBLE_EQ(ruler.scope().length(), 600);
}

TEST(TimeRulerTest, XmlRoundTripAndMissingValues) {
  TimeRuler ruler(nullptr, nullptr);
  ruler.setRect(5, 0, 400, 30);
  ruler.setScope(Gpp_Interval(12.5, 80));
  ruler.setShowSupLabel(0);
  const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) { ruler.saveXML(w); });
  ASSERT_NE(xml.first(), nullptr);
  EXPECT_NE(xml.text.find("<scope.from>12.500000</scope.from>"), std::string::npos);
  EXPECT_NE(xml.text.find("<x2>405</x2>"), std::string::npos);
  TimeRuler loaded(nullptr, nullptr, xml.first());
  EXPECT_DOUBLE_EQ(loaded.scope().lower(), 12.5);
  EXPECT_DOUBLE_EQ(loaded.scope().upper(), 80);
  EXPECT_EQ(loaded.strip().left, 5);
  EXPECT_EQ(loaded.strip().width, 400);
  EXPECT_EQ(loaded.showSupLabel(), 0);
  EXPECT_DOUBLE_EQ(loaded.zoomScale(), 1);

  // No "scale" gives 0; no scope is no scope (not all bars at one x).
  const auto bare = ParseXml("<?xml version=\"1.0\"?><TimeRuler><x2>100</x2></TimeRuler>");
  TimeRuler empty(nullptr, nullptr, bare.get());
  EXPECT_DOUBLE_EQ(empty.zoomScale(), 0);
  EXPECT_FALSE(empty.scope().isValid());
  EXPECT_EQ(empty.showSupLabel(), 1);
  empty.addValueRange(Gpp_Interval(0, 10));
  EXPECT_DOUBLE_EQ(empty.map(10), 100);
}

TEST(TimeGrid, CalendarKeysAndTimeMap) {
  const struct {
    Gpp_CalendarUnit unit;
    int y, m, d;
    std::int64_t key;
  } cases[] = {
      {Gpp_CalendarUnit::Week, 2009, 1, 11, 20090112}, {Gpp_CalendarUnit::Week, 2009, 1, 12, 20090119},
      {Gpp_CalendarUnit::Week, 2009, 1, 31, 20090202}, {Gpp_CalendarUnit::Week, 2008, 2, 29, 20080303},
      {Gpp_CalendarUnit::Week, 2008, 12, 29, 20090105}, {Gpp_CalendarUnit::Quarter, 2009, 8, 17, 20090701},
      {Gpp_CalendarUnit::Day, 2009, 8, 17, 817},         {Gpp_CalendarUnit::Year, 2009, 8, 17, 2009},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Gpp_CalendarKey(c.unit, Gpp_LocalTimeOf(Local(c.y, c.m, c.d, 13))), c.key) << c.y << "-" << c.m << "-" << c.d;

  Gpp_VectorBarSeries empty(60);
  EXPECT_EQ(empty.timeMap().timeAt(5), 0);
  Gpp_VectorBarSeries h1(60, EvenBars(3, Local(2009, 1, 12, 10), 3600));
  const Gpp_TimeMap map = h1.timeMap();
  EXPECT_EQ(map.timeAt(-2), Local(2009, 1, 12, 8));
  EXPECT_EQ(map.timeAt(5), Local(2009, 1, 12, 15));
}

TEST(TimeGrid, DaySearchOnHourBars) {
  // From 22:00 the next day starts two bars on; the window is 48 bars.
  Gpp_VectorBarSeries h1(60, EvenBars(30, Local(2009, 1, 12, 20), 3600));
  const Gpp_TimeMap map = h1.timeMap();
  EXPECT_EQ(Gpp_BoundaryWindow(Gpp_CalendarUnit::Day, map.period()), 48);
  int p = 2;
  Gpp_LocalTime at;
  ASSERT_TRUE(Gpp_NextBoundary(map, Gpp_CalendarUnit::Day, p, at));
  EXPECT_EQ(p, 4);
  EXPECT_EQ(at.hour, 0);
  EXPECT_EQ(at.day, 13);
  // Past the last bar the map extrapolates.
  p = 28;
  ASSERT_TRUE(Gpp_NextBoundary(map, Gpp_CalendarUnit::Day, p, at));
  EXPECT_EQ(p, 52);
  // Without a period there is no window: the index stays.
  Gpp_VectorBarSeries box(0, EvenBars(5, Local(2009, 1, 12), 60), 0);
  p = 1;
  EXPECT_FALSE(Gpp_NextBoundary(box.timeMap(), Gpp_CalendarUnit::Day, p, at));
  EXPECT_EQ(p, 1);
}

class TimeRulerLayout : public ::testing::Test {
 protected:
  // Lays the ruler out over all bars of a series in `width` pixels.
  void Layout(Gpp_VectorBarSeries& series, int width) {
    source.setSeries(&series);
    ruler.setRect(0, 100, width, 30);
    ruler.resetScale();
    ruler.addValueRange(Gpp_Interval(0, series.count() - 1));
    dc.prepareCanvas(window, width, 200);
    window.clear();
    ruler.layoutGrid(dc);
  }
  Gpp_FixedDataSource source;
  TimeRuler ruler{nullptr, &source};
  g::RecordingDc window{1000, 200};
  Gpp_PriceDrawingContext dc{nullptr, Gpp_ColorScheme::standard()};
};

TEST_F(TimeRulerLayout, UnitFollowsPeriodAndZoom) {
  const struct {
    std::int32_t period;
    std::int32_t seconds;  // -1: the period's own
    int bars;
    std::int32_t step;
    int width;
    Gpp_TimeUnitKind kind;
    int every;
  } cases[] = {
      {1, -1, 61, 60, 600, Gpp_TimeUnitKind::Minutes, 5},
      {60, -1, 48, 3600, 940, Gpp_TimeUnitKind::Hours, 2},
      {0, -1, 61, 1, 600, Gpp_TimeUnitKind::Seconds, 1},   // a tick chart: 1 s
      {0, 0, 61, 60, 600, Gpp_TimeUnitKind::Ticks, 1},     // a box series: no period
      {1440, -1, 40, 86400, 940, Gpp_TimeUnitKind::Days, 1},
      {1440, -1, 400, 86400, 940, Gpp_TimeUnitKind::Months, 1},
  };
  for (const auto& c : cases) {
    Gpp_VectorBarSeries series(c.period, EvenBars(c.bars, Local(2009, 1, 12, 10), c.step), c.seconds);
    Layout(series, c.width);
    ASSERT_NE(ruler.gridUnit(), nullptr) << c.period;
    EXPECT_EQ(ruler.gridUnit()->kind(), c.kind) << c.period << " " << c.bars;
    EXPECT_EQ(ruler.gridUnit()->every(), c.every) << c.period;
    EXPECT_FALSE(ruler.labels().empty());
  }
}

TEST_F(TimeRulerLayout, MinuteLabelsFallOnTheStep) {
  Gpp_VectorBarSeries series(1, EvenBars(61, Local(2009, 1, 12, 10, 3), 60));
  Layout(series, 600);
  ASSERT_EQ(ruler.labels().size(), 12u);
  EXPECT_EQ(ruler.labels()[0].main, "10:05");
  EXPECT_EQ(ruler.labels()[0].date, "12.1.2009");
  EXPECT_EQ(ruler.labels()[0].x, 20);
  EXPECT_EQ(ruler.labels()[1].main, "10:10");
  EXPECT_EQ(ruler.labels()[1].date, "");
  EXPECT_FALSE(ruler.labels()[1].major);
}

TEST_F(TimeRulerLayout, DateBoxesFollowShowSupLabel) {
  Gpp_VectorBarSeries series(1440, EvenBars(40, Local(2009, 1, 12), 86400));
  Layout(series, 940);
  const auto major = std::find_if(ruler.labels().begin(), ruler.labels().end(), [](auto& l) { return l.major; });
  ASSERT_NE(major, ruler.labels().end());
  EXPECT_EQ(major->main, "1");
  EXPECT_EQ(major->date, "Фев 2009");
  auto boxes = [&] {
    window.clear();
    ruler.draw(dc);
    return std::count_if(window.lines().begin(), window.lines().end(),
                         [](const std::string& l) { return l.rfind("ExtTextOut", 0) == 0; });
  };
  EXPECT_EQ(boxes(), 2);  // the first label's and February's
  ruler.setShowSupLabel(0);
  EXPECT_EQ(boxes(), 0);
  EXPECT_TRUE(major->major);
}

// A date box holds its whole text: the date is written from the box's left
// margin (left-aligned, whatever the main text's centring was), and a box
// that the strip's ends would cut or that would cover its neighbour is left
// out. Hour charts of a month's turn and day charts of several months, wide
// and narrow.
TEST_F(TimeRulerLayout, EachDateBoxHoldsItsWholeTextInsideTheStrip) {
  const struct {
    std::int32_t period;
    int bars;
    std::int32_t step;
    int width;
  } cases[] = {{60, 300, 3600, 940}, {60, 300, 3600, 300}, {1440, 560, 86400, 940}, {1440, 120, 86400, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.width));
    Gpp_VectorBarSeries series(c.period, EvenBars(c.bars, Local(2026, 10, 20), c.step));
    Layout(series, c.width);
    window.clear();
    ruler.draw(dc);
    unsigned align = 0;
    int lastRight = -1, drawn = 0;
    for (const std::string& line : window.lines()) {
      std::istringstream in(line);
      std::string call;
      in >> call;
      if (call == "SetTextAlign") in >> align;
      if (call != "ExtTextOut") continue;
      int x, y, options, left, top, right, bottom;
      in >> x >> y >> options >> left >> top >> right >> bottom;
      ++drawn;
      EXPECT_EQ(align, g::TA_LEFT | g::TA_TOP) << line;
      EXPECT_EQ(x, left + 6) << line;
      EXPECT_GE(left, 0) << line;
      EXPECT_LE(right, c.width) << line;
      EXPECT_GT(left, lastRight) << "over the box before it: " << line;
      lastRight = right;
    }
    EXPECT_GT(drawn, 0);
  }
}

// Hour bars over weekends whose Sundays hold two evening bars: the day
// labels of those Sundays would be written over the Mondays'. No two texts
// of the ruler's label row overlap, and every Monday keeps its label.
TEST_F(TimeRulerLayout, NoLabelIsWrittenOverAnother) {
  std::vector<Gpp_Bar> bars;
  for (std::int32_t t = Local(2026, 11, 2); bars.size() < 560; t += 3600) {
    const Gpp_LocalTime at = Gpp_LocalTimeOf(t);
    if (at.weekday == 7 || (at.weekday == 1 && at.hour < 22)) continue;
    bars.emplace_back().time = t;
  }
  for (const int width : {940, 500, 1900}) {
    SCOPED_TRACE(width);
    Gpp_VectorBarSeries series(60, bars);
    Layout(series, width);
    window.clear();
    ruler.draw(dc);
    std::vector<std::pair<int, int>> spans;
    std::set<std::string> texts;
    unsigned align = 0;
    for (const std::string& line : window.lines()) {
      std::istringstream in(line);
      std::string call;
      in >> call;
      if (call == "SetTextAlign") in >> align;
      if (call != "TextOut") continue;
      int x, y;
      std::string text;
      in >> x >> y >> std::quoted(text);
      texts.insert(text);
      const int w = dc.textExtent(text).cx;
      if ((align & g::TA_CENTER) == g::TA_CENTER) spans.emplace_back(x - w / 2, x + (w + 1) / 2);
      else if ((align & g::TA_CENTER) == g::TA_RIGHT) spans.emplace_back(x - w, x);
      else spans.emplace_back(x, x + w);
    }
    ASSERT_FALSE(spans.empty());
    // A suffix is written from the point where its main text ends.
    for (std::size_t i = 1; i < spans.size(); ++i)
      EXPECT_GE(spans[i].first, spans[i - 1].second) << "text " << i << " over the one before it";
    if (ruler.gridUnit() && ruler.gridUnit()->kind() == Gpp_TimeUnitKind::DaysWithWeekday) {
      for (const std::string monday : {"9", "16", "23", "30"}) EXPECT_TRUE(texts.count(monday)) << monday;
    }
  }
}

// November 2026 opens on a Sunday whose evening holds two hour bars: that
// day's label gives way to the Monday's, and the month's date box goes with
// it to the Monday, as December's stands on its first day.
TEST_F(TimeRulerLayout, AMonthWhoseFirstDayGivesWayKeepsItsDateBox) {
  std::vector<Gpp_Bar> bars;
  for (std::int32_t t = Local(2026, 10, 22); bars.size() < 1000; t += 3600) {
    const Gpp_LocalTime at = Gpp_LocalTimeOf(t);
    if (at.weekday == 7 || (at.weekday == 1 && at.hour < 22)) continue;
    bars.emplace_back().time = t;
  }
  Gpp_VectorBarSeries series(60, bars);
  Layout(series, 1000);
  window.clear();
  ruler.draw(dc);
  std::vector<std::string> boxes;
  for (const std::string& line : window.lines()) {
    if (line.rfind("ExtTextOut", 0) != 0) continue;
    for (const char* month : {"Окт 2026", "Ноя 2026", "Дек 2026"})
      if (line.find(month) != std::string::npos) boxes.push_back(month);
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{"Окт 2026", "Ноя 2026", "Дек 2026"}));
}

TEST(PriceRulerTest, NiceSteps) {
  const struct {
    double raw, step;
    int e;
  } cases[] = {{0.03, 0.05, -2}, {0.06, 0.1, -1}, {3, 5, 0}, {7, 10, 1}, {1, 1, 0}, {0.7, 1, 0},
               {7e10, 1e11, 11}, {4e-12, 1e-9, -9}, {0.0004, 0.0005, -4}};
  for (const auto& c : cases) {
    int e = 99;
    EXPECT_DOUBLE_EQ(PriceRuler::niceStep(c.raw, e), c.step) << c.raw;
    EXPECT_EQ(e, c.e) << c.raw;
  }
}

class PriceRulerLayout : public ::testing::Test {
 protected:
  PriceRulerLayout() {
    graph.paneOrder = {&main, &pane};
    dc.prepareCanvas(window, 300, 400);
  }
  void Scope(PriceRuler& r, double lower, double upper, int height) {
    r.setRect(250, 0, 50, height);
    r.setManualScale(true);
    r.setScope(Gpp_Interval(lower, upper));
    r.layoutGrid(dc);
  }
  TestGraph graph;
  PriceRuler main{&graph};
  PriceRuler pane{&graph};
  g::RecordingDc window{300, 400};
  Gpp_PriceDrawingContext dc{&graph, Gpp_ColorScheme::standard()};
};

TEST_F(PriceRulerLayout, LabelsStepAndSign) {
  // 2 x 12 pixels of 300 are 0.000352: step 0.0005 from 1.234.
  Scope(pane, 1.2345, 1.2389, 300);
  EXPECT_DOUBLE_EQ(pane.labelStep(), 0.0005);
  EXPECT_DOUBLE_EQ(pane.startValue(), 1.234);
  EXPECT_EQ(pane.decimals(), 4);
  ASSERT_FALSE(pane.labelPositions().empty());
  EXPECT_EQ(pane.labelText(0), "1.2350");
  Scope(main, 1.2345, 1.2389, 300);
  EXPECT_EQ(main.decimals(), 5);  // the instrument's digits on the main pane
  // A main pane whose step is finer than the instrument's digits writes the
  // step's digits: every label its own value, none written twice.
  graph.digits = 4;
  Scope(main, 1.08440, 1.08520, 400);
  EXPECT_DOUBLE_EQ(main.labelStep(), 0.00005);
  EXPECT_EQ(main.decimals(), 5);
  ASSERT_GE(main.labelPositions().size(), 2u);
  EXPECT_EQ(main.labelText(0), "1.08445");
  std::set<std::string> texts;
  for (std::size_t i = 0; i < main.labelPositions().size(); ++i) EXPECT_TRUE(texts.insert(main.labelText(i)).second) << i;
  Scope(main, 1.2345, 1.2389, 300);
  EXPECT_EQ(main.decimals(), 4);  // a coarser step keeps the instrument's digits
  graph.digits = 5;
  Scope(pane, -2, 3, 300);
  EXPECT_EQ(pane.labelText(0).substr(0, 1), "-");
  EXPECT_EQ(pane.labelText(pane.labelPositions().size() - 1).substr(0, 1), "+");
  // A step below the values' resolution still ends.
  Scope(pane, 1000000, 1000000.0000001, 300);
  EXPECT_LE(pane.labelPositions().size(), 300u / 12 + 26);
  // A strip lower than the text shows nothing.
  Scope(pane, 1.23451, 1.23452, 8);
  EXPECT_TRUE(pane.labelPositions().empty());
}

TEST_F(PriceRulerLayout, FixedAndDraggedScales) {
  pane.setRect(250, 0, 50, 200);
  pane.addValueRange(Gpp_Interval(10, 20));
  EXPECT_DOUBLE_EQ(pane.map(15), 100);
  EXPECT_DOUBLE_EQ(pane.scope().length(), 11);  // the data widened by 1.1
  Gpp_DragInfo up;
  up.startY = 100, up.lastY = 100, up.y = 90;
  EXPECT_TRUE(pane.drag(nullptr, up));
  EXPECT_TRUE(pane.isManualScale());
  pane.releaseScale();  // a scroll gives the scale back
  EXPECT_FALSE(pane.isManualScale());
  pane.setFixed(true);
  EXPECT_TRUE(pane.isManualScale());
  pane.releaseScale();
  EXPECT_TRUE(pane.isManualScale());

  const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) { pane.saveXML(w); });
  ASSERT_NE(xml.first(), nullptr);
  EXPECT_STREQ(xml.first()->GetAttribute("id"), "2");
  PriceRuler loaded(&graph, xml.first());
  EXPECT_TRUE(loaded.isFixed());
  EXPECT_TRUE(loaded.isManualScale());
  EXPECT_EQ(loaded.strip().top, 0);
  EXPECT_EQ(loaded.strip().height, 200);
  EXPECT_DOUBLE_EQ(loaded.scope().lower(), pane.scope().lower());
}

}  // namespace
