#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/stand_in_graph.h"
#include "platform/gdi/gdi_script.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

// Remembers where the graph put the legend in every cell it drew and where
// the mouse went.
class ProbeOverlay : public Gpp_ChartOverlay {
 public:
  explicit ProbeOverlay(Gpp_PriceGraph& graph) : m_graph(graph) {}
  void draw(Gpp_DrawingContext&) override {
    legends.push_back(m_graph.legendPosition());
    // Moves the legend on after noting it, so the next cell can show that its legend starts afresh
    // instead of continuing from here.
    m_graph.advanceLegend(10);
  }
  void moveTo(int x, int y) override { mouse = {x, y}; }
  std::vector<g::POINT> legends;
  g::POINT mouse{-1, -1};

 private:
  Gpp_PriceGraph& m_graph;
};

class PriceGraphTest : public ::testing::Test {
 protected:
  void Bars(int n) {
    // Clearing first lets a test call this again with another count, as the zoom tests do after
    // SetUp has made 100 bars.
    bars.bars().clear();
    for (int i = 0; i < n; ++i) {
      Gpp_Bar b;
      b.time = 1230768000 + 60 * i;
      // The close cycles through 1.3000 to 1.3008, below the lowest high of 1.3010, and the lows
      // are 1.2990 or less, so each bar has its open and close within its range.
      b.open = 1.30, b.close = 1.30 + 0.0001 * (i % 9);
      b.high = 1.3010 + 0.0001 * (i % 5), b.low = 1.2990 - 0.0001 * (i % 3);
      bars.bars().push_back(b);
    }
  }
  // Renders through the recording backend; the lines of the drawing.
  std::vector<std::string> Render(int width, int height) {
    graph.setSize(width, height);
    g::RecordingDc window(width, height);
    graph.paint(window);
    return window.lines();
  }
  // The order of these three members matters: the host takes the address of the bars and the graph
  // that of the host, so each must be built before, and destroyed after, the one that points to
  // it.
  Gpp_VectorBarSeries bars{1};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 16, 8};
  void SetUp() override {
    Bars(100);
    graph.setSize(1000, 600);
    // The host is built before the graph, so it can only be told about it here.
    host.watched = &graph;
  }
  // No test may leave the view called under the object lock.
  void TearDown() override { EXPECT_EQ(host.callsUnderLock, 0); }
};

TEST_F(PriceGraphTest, StartsWithOneRulerOnePaneAndThePriceChart) {
  ASSERT_EQ(graph.timeRulers().size(), 1u);
  ASSERT_EQ(graph.panes().size(), 1u);
  ASSERT_EQ(graph.objects().size(), 1u);
  EXPECT_EQ(graph.objects()[0].get(), &graph.priceChart());
  EXPECT_EQ(graph.priceChart().pane(), graph.panes()[0].get());
  EXPECT_EQ(graph.priceChart().type(), 2);
  EXPECT_EQ(graph.metrics().leftMargin, 8);
  EXPECT_EQ(graph.metrics().topMargin, 8);
  EXPECT_EQ(graph.strip().top, 16);
  // Measured inside the graph: the 16 pixels of the graph's own strip are not included, only the
  // top margin of 8.
  EXPECT_EQ(graph.panes()[0]->strip().top, 8);
  EXPECT_EQ(graph.cursor(), 1014);
  EXPECT_EQ(graph.dragCursor(), 1019);
  EXPECT_EQ(graph.precision(), 4);
  // The price chart cannot be deleted, even by force-less user deletion.
  EXPECT_FALSE(graph.deleteObject(&graph.priceChart(), false));
  graph.setColorScheme(Gpp_ColorScheme::standard());
  // Exactly one in total, so neither the resize in SetUp nor the refused deletion asked for a
  // repaint.
  EXPECT_EQ(host.invalidations, 1);
}

TEST_F(PriceGraphTest, ToolsPlaceTheirObjectsAtTheClick) {
  Render(1000, 600);
  const TimeRuler& ruler = *graph.timeRulers()[0];
  const PriceRuler& pane = *graph.panes()[0];
  struct Seen {
    PriceRuler* pane = nullptr;
    double bar = 0, value = 0;
    int calls = 0;
  };
  std::map<Gpp_ToolKind, Seen> seen;
  // Indexed by the numeric value of the tool kind, so the order must follow the enumeration, and a
  // new kind needs its cursor here or the loop below reads past the end.
  const Gpp_Cursor cursors[] = {355, 351, 356, 193, 1021, 1025, 1030, 1037};
  for (int k = 0; k < kToolKindCount; ++k) {
    const auto kind = static_cast<Gpp_ToolKind>(k);
    graph.setObjectFactory(kind, [&seen, kind](Gpp_PriceGraph& graph, const Gpp_ToolPoint& point) {
      // The whole entry is replaced, so the old count is read back and raised by one; a kind seen
      // for the first time starts from the default 0.
      seen[kind] = {point.pane, point.bar, point.value, seen[kind].calls + 1};
      return std::make_unique<Gpp_BoxObject>(&graph, "made", point.bar, point.bar, point.value, point.value);
    });
  }
  const int x = ruler.strip().left + 300, y = pane.strip().top + 100;
  for (int k = 0; k < kToolKindCount; ++k) {
    const auto kind = static_cast<Gpp_ToolKind>(k);
    SCOPED_TRACE(k);
    graph.selectTool(kind);
    // A leftover text shows that moving the mouse with a tool selected clears the tooltip instead
    // of leaving it alone.
    std::string tooltip = "old";
    graph.mouseMove(x, y + 16, tooltip, false);
    EXPECT_EQ(tooltip, "");
    EXPECT_EQ(host.cursor, cursors[k]);
    const std::size_t before = graph.objects().size();
    ASSERT_TRUE(graph.mouseDown(x, y + 16, false));
    graph.mouseUp(x, y + 16);
    // Stops the test if nothing was added, because back() below would then be an object from an
    // earlier round.
    ASSERT_EQ(graph.objects().size(), before + 1);
    const Seen& s = seen[kind];
    EXPECT_EQ(s.calls, 1);
    // Vertical lines and tick pickers span every pane.
    const bool paneless = kind == Gpp_ToolKind::VerticalLine || kind == Gpp_ToolKind::TickPicker;
    EXPECT_EQ(s.pane, paneless ? nullptr : graph.panes()[0].get());
    EXPECT_EQ(graph.objects().back()->pane(), s.pane);
    // The factory must get the click converted to ruler units, with the 16 pixels already taken
    // off, hence x and y and not y + 16.
    EXPECT_DOUBLE_EQ(s.bar, ruler.unmap(x));
    EXPECT_DOUBLE_EQ(s.value, pane.unmap(y));
  }
  // Below the panes (on the time ruler) and right of the time ruler (on the
  // price ruler) nothing is made.
  const std::size_t count = graph.objects().size();
  for (auto [cx, cy] : {std::pair{x, ruler.strip().top + 5}, std::pair{pane.strip().left + 5, y}}) {
    graph.selectTool(Gpp_ToolKind::Line);
    graph.mouseDown(cx, cy + 16, false);
    graph.mouseUp(cx, cy + 16);
  }
  EXPECT_EQ(graph.objects().size(), count);
  // Still the one call from the loop above: the factory was not even asked, rather than its object
  // being thrown away.
  EXPECT_EQ(seen[Gpp_ToolKind::Line].calls, 1);
  // A kind the graph has no factory for makes nothing either.
  graph.setObjectFactory(Gpp_ToolKind::Text, nullptr);
  EXPECT_EQ(graph.tool(Gpp_ToolKind::Text).place(x, y), nullptr);
}

TEST_F(PriceGraphTest, TolerancesAreFourPixels) {
  Render(1000, 600);
  TimeRuler& ruler = *graph.timeRulers()[0];
  // A scope of width / 10 bars over width pixels gives 10 pixels per bar, so four pixels are 4 /
  // 10 = 0.4 bars.
  ruler.setScope(Gpp_Interval(0, ruler.strip().width / 10.0));  // 10 px per bar
  EXPECT_NEAR(graph.timeTolerance(ruler), 0.4, 1e-12);
  EXPECT_NEAR(graph.barTolerance(ruler), 0.4, 1e-12);
  PriceRuler& pane = *graph.panes()[0];
  EXPECT_GT(graph.valueTolerance(pane), 0);
  // Pixels 1 and 5 are four apart; the absolute value is needed because prices fall as y grows.
  EXPECT_NEAR(graph.valueTolerance(pane), std::fabs(pane.unmap(1) - pane.unmap(5)), 1e-12);
}

TEST_F(PriceGraphTest, WatermarkColourAndBlend) {
  struct Case {
    g::COLORREF background, text, expected;
  };
  // The expected colour goes 5% of the way from background to text in each channel, truncated; if
  // the channels then average too dark, grey 48 replaces it. In the third row red is 40 + 0.05 *
  // 200 = 50 and (50 + 60 + 44) / 3 = 51.3 is kept; in the fourth (50 + 48 + 44) / 3 = 47.3 is
  // not.
  const Case cases[] = {
      {g::RGB(0, 0, 0), g::RGB(255, 255, 255), g::RGB(48, 48, 48)},        // 12,12,12 is too dark
      {g::RGB(255, 255, 255), g::RGB(0, 0, 0), g::RGB(242, 242, 242)},     // 255 - 12.75, truncated
      {g::RGB(40, 60, 44), g::RGB(240, 60, 44), g::RGB(50, 60, 44)},       // average 51.3: kept
      {g::RGB(40, 48, 44), g::RGB(240, 48, 44), g::RGB(48, 48, 48)},       // average 47.3
  };
  for (const Case& c : cases) {
    Gpp_ColorScheme s = Gpp_ColorScheme::standard();
    s[Gpp_ColorScheme::Background] = c.background;
    s[Gpp_ColorScheme::RulerText] = c.text;
    EXPECT_EQ(g::FormatColor(Gpp_PriceGraph::WatermarkColour(s)), g::FormatColor(c.expected));
  }
  const g::COLORREF a = g::RGB(10, 20, 30), b = g::RGB(110, 220, 30);
  // A weight outside 0 to 1 is not clamped to the nearer end: 1.5 gives the first colour back, not
  // the second.
  EXPECT_EQ(Gpp_BlendColour(a, b, 1.5), a);
  EXPECT_EQ(Gpp_BlendColour(a, b, -0.1), a);
  EXPECT_EQ(Gpp_BlendColour(a, b, 1), b);
  EXPECT_EQ(Gpp_BlendColour(a, b, 0.5), g::RGB(60, 120, 30));
}

TEST_F(PriceGraphTest, OverlayGetsTheLegendOfItsCellAndTheMouse) {
  auto overlay = std::make_unique<ProbeOverlay>(graph);
  // Taken before the move below; the pointer stays good because the graph then owns the same
  // object.
  ProbeOverlay* probe = overlay.get();
  graph.setCrossHairs(std::move(overlay));
  graph.addPane();
  Render(1000, 600);
  ASSERT_EQ(probe->legends.size(), 2u);
  const Gpp_Rect& column = graph.timeRulers()[0]->strip();
  for (std::size_t i = 0; i < 2; ++i) {
    // Both cells start at the column's left edge plus 1, although the first draw had already
    // advanced the legend.
    EXPECT_EQ(probe->legends[i].x, column.left + 1);
    EXPECT_EQ(probe->legends[i].y, graph.panes()[i]->strip().top + 1);
  }
  // Advancing by 10 moved the legend 14 pixels, so the graph adds a gap of 4 to the width it is
  // given.
  EXPECT_EQ(graph.legendPosition().x, column.left + 1 + 14);
  std::string tooltip;
  EXPECT_TRUE(graph.mouseMove(100, 116, tooltip, false));
  EXPECT_EQ(probe->mouse, (g::POINT{100, 100}));
}

TEST_F(PriceGraphTest, PrintedPageHasItsCaption) {
  g::RecordingDc printer(800, 1600);
  graph.draw(printer, true);
  const std::string text = printer.text();
  // 1600 / 80 = 20: a bold Times New Roman of 40 by 20, the chart 60 pixels down.
  EXPECT_NE(text.find("SelectFont 40 20 700 0 0 \"Times New Roman\"\nSetTextAlign 0\nSetTextColor #000000\nSetBkMode 1\n"
                      "TextOut 0 0 \"Forex Halvex: EURUSD,H1\""),
            std::string::npos)
      << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
  // The screen layout is back afterwards.
  EXPECT_EQ(graph.metrics().topMargin, 8);
  // The width from SetUp, not the 800 of the printed page.
  EXPECT_EQ(graph.strip().width, 1000);
}

TEST_F(PriceGraphTest, ExportedPictureHasWatermarkAndBand) {
  host.appTitle = "Corvant";
  graph.setWatermarkText("www.x.ru");
  Gpp_ColorScheme dark = Gpp_ColorScheme::standard();
  dark[Gpp_ColorScheme::Background] = g::RGB(0, 0, 0);
  dark[Gpp_ColorScheme::RulerText] = g::RGB(255, 255, 255);
  graph.setColorScheme(dark);
  graph.addPane();
  g::RecordingDc window(1000, 600);
  const auto picture = graph.exportPicture(window);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 1000);
  // The picture is 16 rows taller than the 600 of the window.
  EXPECT_EQ(picture->height(), 616);
  const std::string text = window.text();
  const Gpp_Rect& column = graph.timeRulers()[0]->strip();
  for (const auto& pane : graph.panes()) {
    char expected[160];
    // One watermark per pane: the font is as tall as the pane and a ninth of the column wide, and
    // the text starts at the cell's top left corner.
    std::snprintf(expected, sizeof expected, "SelectFont %d %d 400 0 0 \"Arial\"\nTextOut %d %d \"www.x.ru\"",
                  pane->strip().height, column.width / 9, column.left, pane->strip().top);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // 0x30 is 48, the grey that replaces the too dark blend of white on black.
  EXPECT_NE(text.find("SetTextColor #303030"), std::string::npos);
  // The watermark comes before the chart is drawn over it.
  EXPECT_LT(text.find("\"www.x.ru\""), text.find("SelectPen 0 1 #fcac01"));
  EXPECT_NE(text.find("SetTextColor #ff0000\nTextOut 0 0 \"Сделано из Corvant\""), std::string::npos);
}

TEST_F(PriceGraphTest, ZoomedOutBarsDrawOneLinePerColumnWithTheLastBar) {
  Bars(50000);
  // The other highs end at 1.3014, so the line of this bar must reach higher than the rest. With
  // some 26 bars to a column it shows only if the last column takes in its final bar.
  bars.bars().back().high = 1.3100;  // the last bar reaches the top
  graph.priceChart().applyType(1, {});
  const auto lines = Render(1920 + 54 + 8, 600);
  std::set<int> columns;
  bool chartPen = false, lastSeen = false;
  int top = 1 << 30;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // A pen stays selected until the next SelectPen, so the flag carries over to the lines that
    // follow it.
    if (lines[i].rfind("SelectPen", 0) == 0) chartPen = lines[i].find("#fcac01") != std::string::npos;
    int x1, y1, x2, y2;
    if (!chartPen || std::sscanf(lines[i].c_str(), "MoveTo %d %d", &x1, &y1) != 2) continue;
    // Keeps only vertical strokes with some length; horizontal ones and single points are not
    // high-low lines.
    if (std::sscanf(lines[i + 1].c_str(), "LineTo %d %d", &x2, &y2) != 2 || x1 != x2 || y1 == y2) continue;
    EXPECT_TRUE(columns.insert(x1).second) << "two high-low lines at x " << x1;
    // A smaller y is a higher price. Each time a new highest line turns up, the flag records
    // whether it stands in the rightmost column met so far.
    if (std::min(y1, y2) < top) top = std::min(y1, y2), lastSeen = x1 == *columns.rbegin();
  }
  EXPECT_GT(columns.size(), 1000u);
  EXPECT_LE(columns.size(), 1921u);
  EXPECT_TRUE(lastSeen);
}

// The keys, commands and the wheel zoom around the newest bar while it is in
// view: in and out in any order, the live bar stays on the chart. Scrolled
// back into the history (the newest bar out of view) they zoom around the
// middle of the view.
TEST_F(PriceGraphTest, ZoomKeepsTheNewestBarInViewAndOtherwiseTheMiddle) {
  Bars(560);
  const TimeRuler& ruler = *graph.timeRulers()[0];
  const double last = 559;
  const auto lastInView = [&] {
    const double x = ruler.map(last);
    // Tests the bar both in bar units and in pixels, with half a pixel of slack at the right edge.
    return ruler.scope().lower() <= last && last <= ruler.scope().upper() && x >= ruler.strip().left &&
           x < ruler.strip().left + ruler.strip().width + 0.5;
  };
  // '+' and '-' the zoom commands, 'u' and 'd' the Up and Down keys.
  for (const std::string moves : {"+++++", "+++++-----", "++-+-+--++", "---", "uuuuuddd", "+++++++---d-u"}) {
    SCOPED_TRACE(moves);
    // Gives every sequence the same starting view, whatever the one before left behind.
    graph.resetRulers();
    Render(1000, 600);
    for (const char move : moves) {
      const double length = ruler.scope().length();
      if (move == '+') graph.zoomIn(1.5);
      if (move == '-') graph.zoomOut(1.5);
      if (move == 'u') graph.keyUp(1.5);
      if (move == 'd') graph.keyDown(1.5);
      // Painting after each move makes the check see the scope that a real repaint would leave.
      Render(1000, 600);
      EXPECT_TRUE(lastInView()) << move << " scope " << ruler.scope().lower() << ".." << ruler.scope().upper();
      if (move == '+' || move == 'u') {
        EXPECT_LT(ruler.scope().length(), length);
      }
    }
  }
  graph.resetRulers();
  Render(1000, 600);
  for (int i = 0; i < 5; ++i) graph.zoomIn(1.5), Render(1000, 600);
  // Five steps of 1.5 shrink the view by 1.5^5 = 7.6, from 560 bars to about 74, under the limit
  // of 80; four steps would leave about 111.
  EXPECT_LT(ruler.scope().length(), 560 / 7.0);
  graph.keyLeft(50), Render(1000, 600);
  graph.keyLeft(50), Render(1000, 600);
  // The rest depends on this: with the newest bar still in view the zoom would hold on to that bar
  // and the middle would move.
  ASSERT_FALSE(lastInView());
  const double middle = ruler.scope().mid();
  graph.zoomIn(1.5), Render(1000, 600);
  EXPECT_NEAR(ruler.scope().mid(), middle, 1e-9);
  graph.zoomOut(1.5), Render(1000, 600);
  // Compared with the middle from before both zooms, so that going in and out again may not drift.
  EXPECT_NEAR(ruler.scope().mid(), middle, 1e-9);
}

}  // namespace
