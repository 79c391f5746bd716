/*
 * Draws small bar series through the chart drawers into a recording device context and compares
 * the recorded calls as text. `Draw` asks the factory for a drawer of one type, lets it read its
 * bars and pip size from the shared `owner`, and returns the calls it made. `Cell` must run before
 * `Draw`, with the number of bars added, because it sets the transforms and the visible interval.
 * The last test draws nothing and checks how drawers take their parameters from XML and from
 * settings.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "chart/chart_drawers.h"
#include "chart/drawing_context.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

class Owner : public Gpp_DrawerOwner {
 public:
  Gpp_VectorBarSeries series{1};
  double pip = 0.0001;
  bool selected = false;
  const Gpp_BarSeries* drawerSeries() const override { return &series; }
  bool isChartSelected() const override { return selected; }
  double pipSize() const override { return pip; }
  void add(double open, double high, double low, double close) {
    Gpp_Bar b;
    // The count is read before the bar is pushed, so the first bar gets the base time and each
    // later one is 60 seconds on.
    b.time = 1231754400 + 60 * series.count();
    b.open = open, b.high = high, b.low = low, b.close = close;
    series.bars().push_back(b);
  }
};

class DrawerTest : public ::testing::Test {
 protected:
  // n bars at ppb pixels per bar, values 0..100 onto 100..0.
  void Cell(int bars, double ppb) {
    // Bar i lands at x 100 + i * ppb: with 10 pixels per bar the second bar is at 110.
    time = Gpp_LinearTransform(Gpp_Interval(0, 1), Gpp_Interval(100, 100 + ppb));
    dc.setCellTransforms(&time, &value, Gpp_Interval(0, bars - 1));
  }
  std::vector<std::string> Draw(int type) {
    // Drops earlier recordings, including what `SetUp` wrote, so a test can draw several times and
    // see one drawing at a time.
    window.clear();
    auto drawer = Gpp_ChartDrawer::create(type, owner);
    drawer->draw(dc);
    // Without the mode lines every pen selection writes.
    std::vector<std::string> out;
    for (const auto& l : window.lines())
      if (l.rfind("SetBkColor", 0) != 0 && l.rfind("SetROP2", 0) != 0) out.push_back(l);
    return out;
  }
  static std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  Owner owner;
  g::RecordingDc window{4000, 200};
  Gpp_PriceDrawingContext dc{nullptr, Gpp_ColorScheme::standard()};
  Gpp_LinearTransform time;
  // Gives y = 100 - value, so a price of 40 is at y 60.
  Gpp_LinearTransform value{Gpp_Interval(0, 100), Gpp_Interval(100, 0)};

  void SetUp() override { dc.prepareCanvas(window, 4000, 200); }
};

TEST_F(DrawerTest, BarTicksAndCandleBodiesFollowTheZoom) {
  EXPECT_EQ(Gpp_BarsDrawer::tickHalfWidth(3), 0);
  EXPECT_EQ(Gpp_BarsDrawer::tickHalfWidth(10), 4);
  EXPECT_EQ(Gpp_BarsDrawer::tickHalfWidth(20), 4);
  EXPECT_EQ(Gpp_CandlesDrawer::bodyHalfWidth(2), 1);
  EXPECT_EQ(Gpp_CandlesDrawer::bodyHalfWidth(12), 3);

  owner.add(40, 60, 30, 50);
  owner.add(50, 70, 20, 30);
  Cell(2, 10);
  const std::string bars = Join(Draw(1));
  // Second bar at x 110: high-low line, open tick left by 4, close tick right by 4.
  EXPECT_NE(bars.find("MoveTo 110 30\nLineTo 110 80\nMoveTo 110 50\nLineTo 106 50\nMoveTo 110 70\nLineTo 114 70\n"),
            std::string::npos)
      << bars;

  // A rising candle's body spans open to close from the top down.
  const std::string candles = Join(Draw(2));
  // The body is centred on x 100 with a half width of 2. The right and bottom edges are one past
  // the last pixel, hence 103 and 61 for pixels up to 102 and 60.
  EXPECT_NE(candles.find("SelectBrush 0 #ffffff\nSelectPen 0 1 #fcac01\nRectangle 98 50 103 61"), std::string::npos)
      << candles;  // rising: open 40 (y 60), close 50 (y 50)
  // Falling: open 50 (y 50), close 30 (y 70), filled with the pen's colour.
  EXPECT_NE(candles.find("SelectBrush 0 #fcac01\nSelectPen 0 1 #fcac01\nRectangle 108 50 113 71"), std::string::npos)
      << candles;
}

TEST_F(DrawerTest, ZoomedOutBarsDrawOneLinePerColumn) {
  for (int i = 0; i < 50000; ++i) owner.add(50, 50 + i % 7, 40 - i % 5, 45);
  owner.series.bars().back().high = 99;  // the last bar must show
  // 0.0384 pixels per bar, so about 26 bars share each pixel column.
  Cell(50000, 1920.0 / 50000);
  const auto lines = Draw(1);
  std::set<int> columns;
  int highLines = 0;
  bool lastSeen = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    int x1, y1, x2, y2;
    if (std::sscanf(lines[i].c_str(), "MoveTo %d %d", &x1, &y1) != 2) continue;
    // Keeps vertical strokes with some height; horizontal ticks fail the x1 == x2 test.
    if (std::sscanf(lines[i + 1].c_str(), "LineTo %d %d", &x2, &y2) != 2 || x1 != x2 || y1 == y2) continue;
    ++highLines;
    EXPECT_TRUE(columns.insert(x1).second) << "two lines at x " << x1;
    // The raised high of 99 is y 1; the other highs stay between y 44 and y 50.
    if (y1 == 1) lastSeen = true;
  }
  // 1920 pixels have at most 1921 columns when both ends count.
  EXPECT_LE(highLines, 1921);
  EXPECT_GT(highLines, 1000);
  EXPECT_TRUE(lastSeen);
}

TEST_F(DrawerTest, KagiThicknessAndBoxesWithoutPips) {
  owner.add(50, 60, 50, 60);  // up, open at its start: thick
  owner.add(55, 60, 40, 40);  // down, flat? no: thickness changes at the open
  owner.add(40, 70, 40, 40);  // open equals close: thin
  Cell(3, 10);
  const std::string kagi = Join(Draw(5));
  // The first bar rises from 50 (y 50) to 60 (y 40) with the pen of width 3.
  EXPECT_NE(kagi.find("MoveTo 100 50\nSelectPen 0 3 #fcac01\nLineTo 100 40\n"), std::string::npos) << kagi;
  EXPECT_NE(kagi.find("SelectPen 0 1 #fcac01\nLineTo 120 60\n"), std::string::npos) << kagi;

  owner.pip = 0;  // no box height: no box chart at all
  EXPECT_TRUE(Draw(3).empty());
  EXPECT_TRUE(Draw(5).empty());
}

TEST_F(DrawerTest, ParametersFromXmlAreAtLeastOne) {
  const auto e = ParseXml("<?xml version=\"1.0\"?><drawer><BrickSize>0</BrickSize><LineCount>5</LineCount></drawer>");
  Gpp_OneParameterCandlesDrawer renko(owner, 4), lineBreak(owner, 6);
  // Both drawers read the same element and each takes its own child: type 4 reads `BrickSize`,
  // where 0 is raised to 1, and type 6 reads `LineCount`.
  renko.readXml(e.get());
  lineBreak.readXml(e.get());
  EXPECT_EQ(renko.parameter(), 1);
  EXPECT_EQ(lineBreak.parameter(), 5);
  Gpp_ChartTypeSettings s;
  s.brickSize = 25;
  EXPECT_TRUE(renko.settingsDiffer(s));
  renko.setSettings(s);
  EXPECT_FALSE(renko.settingsDiffer(s));
  EXPECT_EQ(Gpp_ChartDrawer::create(9, owner)->typeCode(), 2);  // unknown types keep candles
}

}  // namespace
