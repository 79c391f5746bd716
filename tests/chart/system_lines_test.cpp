// The price graph's auxiliary objects: the news line's icons and tooltips,
// the trade and pending-order lines (their change test and labels), the
// tick picker's range and the current price line flag, the toggles and
// their place in the chart's XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/chart_dialogs.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/system_lines.h"
#include "chart/tick_data_rows.h"
#include "chart/time_grid.h"
#include "chart/trade_lines.h"
#include "data/tasks/news_stores.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

constexpr std::int32_t kStart = 1232013600;  // 2009-01-15 10:00 (UTC in tests)

class SystemLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 600; ++i) {
      Gpp_Bar b;
      b.time = kStart + 60 * i;
      b.open = 1.2000, b.close = 1.2000 + 0.0001 * (i % 7);
      b.high = 1.2010, b.low = 1.1990;
      b.volume = 12;
      bars.bars().push_back(b);
    }
    graph.setSize(1000, 600);
    Render();
    // One bar per pixel: distances in pixels are distances in bars.
    Ruler().setScope(Gpp_Interval(0, Ruler().strip().width, true));
    Render();
  }
  void TearDown() override { Gpp_ChartDialogs::setTickDataViewer(nullptr); }
  std::vector<std::string> Render() {
    g::RecordingDc window(1000, 600);
    graph.paint(window);
    return window.lines();
  }
  static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  TimeRuler& Ruler() { return *graph.timeRulers()[0]; }
  PriceRuler& Pane() { return *graph.panes()[0]; }
  std::int32_t TimeAtBar(double bar) const { return kStart + static_cast<std::int32_t>(bar * 60); }
  // The tooltip of the news line at a bar, as the hover shows it.
  std::string HoverNews(NewsLine& line, double bar) {
    Gpp_HitPoint point;
    point.bar = bar;
    point.y = line.iconTop() + 4;
    if (!line.hitTest(point)) return "(no hit)";
    return line.tooltipText();
  }

  Gpp_VectorBarSeries bars{1};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
};

TEST_F(SystemLinesTest, NewsIconsShareTheirPlaceAndListTheirHeadlines) {
  graph.toggleNewsLine();
  NewsLine* news = graph.newsLine();
  ASSERT_TRUE(news);
  EXPECT_EQ(news->pane(), &Pane());
  // No headlines handed over yet: nothing drawn, no hit.
  EXPECT_EQ(Count(Render(), "DrawImage"), 0);

  // Seven headlines of one minute: one icon, five listed and "<...>".
  std::vector<Gpp_NewsHeadline> seven;
  for (int i = 0; i < 7; ++i) seven.push_back({TimeAtBar(100) + i, "headline " + std::to_string(i)});
  news->setHeadlines(seven);
  EXPECT_EQ(Count(Render(), "DrawImage"), 1);
  ASSERT_EQ(news->drawnIcons().size(), 1u);
  EXPECT_EQ(news->drawnIcons()[0].left, static_cast<int>(std::floor(Ruler().map(100) - 4 + 0.5)));
  EXPECT_EQ(HoverNews(*news, 100),
            "[11:40] headline 0\n[11:40] headline 1\n[11:40] headline 2\n[11:40] headline 3\n[11:40] headline 4\n<...>");
  // Over the strip but between icons, and below the strip: no hit.
  EXPECT_EQ(HoverNews(*news, 130), "(no hit)");
  Gpp_HitPoint below;
  below.bar = 100, below.y = news->iconTop() + NewsLine::kIconSize;
  EXPECT_FALSE(news->hitTest(below));

  struct Case {
    const char* what;
    double second;  // bars (pixels) after the first headline
    std::size_t icons;
    const char* tooltip;
  } cases[] = {
      {"8 px apart share an icon", 8, 1, "[11:40] first\n[11:48] second"},
      {"9 px apart get two", 9, 2, "[11:40] first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    news->setHeadlines({{TimeAtBar(100), "first"}, {TimeAtBar(100 + c.second), "second"}});
    Render();
    EXPECT_EQ(news->drawnIcons().size(), c.icons);
    EXPECT_EQ(HoverNews(*news, 100), c.tooltip);
  }

  // A headline beyond the visible range is neither drawn nor listed.
  const double last = Ruler().scope().upper();
  news->setHeadlines({{TimeAtBar(last - 2), "seen"}, {TimeAtBar(last + 3), "unseen"}});
  Render();
  ASSERT_EQ(news->drawnIcons().size(), 1u);
  EXPECT_EQ(news->drawnIcons()[0].index, 0);
  const Gpp_LocalTime seen = Gpp_LocalTimeOf(TimeAtBar(last - 2));
  char expected[64];
  std::snprintf(expected, sizeof expected, "[%02d:%02d] seen", seen.hour, seen.minute);
  EXPECT_EQ(HoverNews(*news, last - 2), expected);
}

TEST_F(SystemLinesTest, NewsLineCopiesTheStoreItIsHanded) {
  graph.toggleNewsLine();
  NewsStore store;
  store.add(1, "rates", 0, OleDateTime(2009, 1, 15, 11, 40, 0));
  graph.newsLine()->setNews(store);
  store.clear();  // the data manager's thread moves on; the line keeps its copy
  store.add(2, "other", 0, OleDateTime(2009, 1, 15, 12, 0, 0));
  Render();
  ASSERT_EQ(graph.newsLine()->headlineCount(), 1u);
  EXPECT_EQ(HoverNews(*graph.newsLine(), 100), "[11:40] rates");
}

QueryResponse::TRADES Trade(int id, int instrument, int side, double open, double stop, double limit, double trail = 0,
                            double peak = 0) {
  QueryResponse::TRADES t;
  t.ID = id, t.INSTRUMENT = instrument, t.SIDE = side, t.OPENRATE = open;
  t.STOP = stop, t.LIMIT = limit, t.TRAIL = trail, t.PEAK = peak;
  return t;
}

template <class Record>
Npp_Table<Record> TableOf(std::vector<Record> records) {
  Npp_Table<Record> table;
  for (const Record& r : records) table.pushBack(r);
  return table;
}

TEST_F(SystemLinesTest, TradeLinesChangeOnlyWhenTheInstrumentsTradesDo) {
  OpenTradeLines lines(&graph);
  const auto a = Trade(1, 1, 1, 1.2000, 1.1950, 1.2100), b = Trade(2, 1, 0, 1.2050, 1.2120, 0);
  const auto other = Trade(3, 2, 1, 95.10, 94.00, 0);
  EXPECT_TRUE(lines.update(TableOf<QueryResponse::TRADES>({a, other, b}), 1));
  EXPECT_EQ(lines.lines().size(), 2u);  // the other instrument's trade is not held
  struct Case {
    const char* what;
    std::vector<QueryResponse::TRADES> table;
    bool changed;
  } cases[] = {
      {"same records in another order", {b, a, other}, false},
      {"another instrument's trade moved", {a, b, Trade(3, 2, 1, 95.10, 93.00, 0)}, false},
      {"a stop moved", {a, Trade(2, 1, 0, 1.2050, 1.2110, 0)}, true},
      {"a trade closed", {a}, true},
      {"a trade opened", {a, b}, true},
      {"a trailing stop shows its peak", {a, Trade(2, 1, 0, 1.2050, 1.2110, 20, 1.2110)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines.update(TableOf(c.table), 1), c.changed);
  }
  EXPECT_TRUE(lines.lines().at(2).trailing);
}

TEST_F(SystemLinesTest, PendingOrderLinesTakeThePeakOfTrailingOrders) {
  GTCLines lines(&graph);
  QueryResponse::GTC order;
  order.ID = 7, order.INSTRUMENT = 1, order.SIDE = 1, order.PRICE = 1.2010, order.TRAIL = 3, order.PEAK = 1.2030;
  EXPECT_TRUE(lines.update(TableOf<QueryResponse::GTC>({order}), 1));
  EXPECT_EQ(lines.lines().at(7), (GTCLines::Line{true, true, 1.2030}));
  EXPECT_FALSE(lines.update(TableOf<QueryResponse::GTC>({order}), 1));
  order.TRAIL = 2;  // bit 0 clear: the order's price
  EXPECT_TRUE(lines.update(TableOf<QueryResponse::GTC>({order}), 1));
  EXPECT_EQ(lines.lines().at(7).price, 1.2010);
}

TEST_F(SystemLinesTest, ABuyWithATrailingStopDrawsOpenUpAndItsStopDown) {
  graph.toggleOpenTradeLines();
  ASSERT_TRUE(graph.openTradeLines());
  graph.openTradeLines()->update(TableOf<QueryResponse::TRADES>({Trade(5, 1, 1, 1.2000, 1.1950, 0, 20, 1.1992)}), 1);
  const std::vector<std::string> lines = Render();
  auto find = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind("TextOut", 0) == 0 && l.find("\"" + text + "\"") != std::string::npos;
    });
  };
  // The alignment before each text says which way its level points:
  // standing on the line (up, 10) or hanging below it (down, 2).
  auto alignBefore = [&](std::vector<std::string>::const_iterator it) {
    while (it != lines.begin() && (--it)->rfind("SetTextAlign", 0) != 0) {
    }
    return *it;
  };
  const auto open = find("Open"), stop = find("Stop"), peak = find("T1.1992");
  ASSERT_NE(open, lines.end());
  ASSERT_NE(stop, lines.end());
  ASSERT_NE(peak, lines.end());
  EXPECT_EQ(find("Limit"), lines.end());  // a limit of 0 draws nothing
  EXPECT_EQ(alignBefore(open), "SetTextAlign 10");
  EXPECT_EQ(alignBefore(stop), "SetTextAlign 2");
  EXPECT_LT(peak, stop);  // the price first, then its label
}

TEST_F(SystemLinesTest, TheTickPickerShowsTheSpannedBarsAndGoes) {
  std::vector<std::pair<int, int>> shown;
  Gpp_ChartDialogs::setTickDataViewer([&](Gpp_TickData& data, int first, int last) {
    EXPECT_EQ(data.count(), 600);
    EXPECT_EQ(data.period(), 1);
    shown.emplace_back(first, last);
  });
  const int top = Pane().strip().top + 50;
  auto pick = [&](double fromBar, double toBar) {
    graph.selectTool(Gpp_ToolKind::TickPicker);
    const int x1 = static_cast<int>(Ruler().map(fromBar)), x2 = static_cast<int>(Ruler().map(toBar));
    graph.mouseDown(x1, top, false);
    std::string tooltip;
    graph.mouseMove(x2, top, tooltip, false);
    graph.mouseUp(x2, top);
  };
  const std::size_t objects = graph.objects().size();
  pick(10.5, 20.5);
  pick(20.5, 10.5);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);  // right to left gives what left to right gives
  EXPECT_EQ(shown[0], (std::pair<int, int>{10, 20}));  // the picker holds the bars' times
  EXPECT_EQ(graph.objects().size(), objects);  // the picker is gone

  int first = -1, last = -1;
  TickPickerRect::PickedRange(bars, kStart - 3600, kStart + 700 * 60, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 600);
}

TEST_F(SystemLinesTest, ThePriceLineFollowsItsFlagAndTheLinesTheirToggles) {
  auto notXor = [&] { return Count(Render(), "SetROP2 10"); };
  EXPECT_GT(notXor(), 0);  // the graph's own current price line
  const auto graphXml = [&](const char* inner) {
    return ParseXml(std::string("<?xml version=\"1.0\"?>\n<Graph version=\"2\">") + inner + "</Graph>");
  };
  graph.loadXML(graphXml("<CurPriceLine>false</CurPriceLine><HRulers/><VRulers/><Objects/>").get());
  EXPECT_EQ(notXor(), 0);

  // Lines read from the XML become the graph's lines; a second one of a
  // kind is dropped; they are written back as empty elements.
  graph.loadXML(graphXml("<CurPriceLine>true</CurPriceLine><HRulers/><VRulers><PriceRuler id=\"4\"/></VRulers><Objects>"
                         "<NewsLine class=\"11\" pane=\"4\"><junk/></NewsLine><NewsLine class=\"11\" pane=\"4\"/>"
                         "<OpenTradeLines class=\"13\" pane=\"4\"/><GTCLines class=\"14\" pane=\"4\"/></Objects>")
                    .get());
  ASSERT_TRUE(graph.newsLine());
  ASSERT_TRUE(graph.openTradeLines());
  ASSERT_TRUE(graph.pendingOrderLines());
  EXPECT_EQ(graph.objects().size(), 4u);  // the price chart and one of each
  EXPECT_GT(notXor(), 0);
  const WrittenXml saved = WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); });
  EXPECT_NE(saved.text.find("<NewsLine class=\"11\" pane=\"1\">"), std::string::npos) << saved.text;
  EXPECT_NE(saved.text.find("<OpenTradeLines class=\"13\" pane=\"1\">"), std::string::npos);
  EXPECT_NE(saved.text.find("<GTCLines class=\"14\" pane=\"1\">"), std::string::npos);
  EXPECT_EQ(saved.text.find("CrossHairs"), std::string::npos);

  // Toggling twice returns the chart to what it was; the lines cannot be
  // deleted with the other objects.
  EXPECT_FALSE(graph.deleteObjects(-1, true));
  graph.toggleNewsLine();
  graph.toggleOpenTradeLines();
  graph.togglePendingOrderLines();
  EXPECT_FALSE(graph.newsLine() || graph.openTradeLines() || graph.pendingOrderLines());
  EXPECT_EQ(graph.objects().size(), 1u);
  EXPECT_TRUE(graph.toggleCrossHairs());
  EXPECT_TRUE(graph.crossHairs());
  EXPECT_FALSE(graph.toggleCrossHairs());
}

struct FixedTicks : Gpp_TickData {
  std::int32_t minutes = 5;
  int count() override { return 3; }
  double close(int i) override { return 1.2348 + i; }
  double upperValue(int i) override { return 1.2350 + i; }
  double lowerValue(int i) override { return 1.2340 + i; }
  double open(int i) override { return 1.2345 + i; }
  int itemData(int i) override { return static_cast<int>(dateTime(i).GetDays()); }
  OleDateTime dateTime(int i) override { return OleDateTime(2009, 1, 15, 9, 30 + 5 * i, 0); }
  void invalidateChart() override {}
  std::int32_t instrument() override { return 1; }
  std::int32_t period() override { return minutes; }
  std::string formatPrice(double x) override {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", x);
    return text;
  }
};

TEST(TickRowsTest, CopiesPlainAndMetaStockTexts) {
  FixedTicks data;
  const Gpp_TickRows rows = Gpp_TickRows::Build(data, 0, 9);  // past the last bar: up to the last
  ASSERT_EQ(rows.rows().size(), 3u);
  EXPECT_EQ(rows.rows()[0].cells, (std::vector<std::string>{"15/01/2009 09:30:00", "1.2345", "1.2350", "1.2340", "1.2348"}));
  EXPECT_EQ(rows.rows()[0].itemData, 39828);
  EXPECT_EQ(rows.copyText({false, false, false}), "");
  EXPECT_EQ(rows.copyText({true, false, true}),
            "15/01/2009 09:30:00   1.2345   1.2350   1.2340   1.2348\r\n"
            "15/01/2009 09:40:00   3.2345   3.2350   3.2340   3.2348\r\n");
  EXPECT_EQ(rows.metaStockText({true, true, false}, "EUR/USD"),
            "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,\r\n"
            "EUR/USD,5,20090115,093000,1.2345,1.2350,1.2340,1.2348\r\n"
            "EUR/USD,5,20090115,093500,2.2345,2.2350,2.2340,2.2348\r\n");
  data.minutes = 0;  // ticks: time, bid and ask
  const Gpp_TickRows ticks = Gpp_TickRows::Build(data, 1, 1);
  EXPECT_EQ(ticks.columns(), (std::vector<std::string>{"Time", "Bid", "Ask"}));
  EXPECT_EQ(ticks.copyText({true}), "15/01/2009 09:35:00   2.2345   2.2348\r\n");
  EXPECT_EQ(Gpp_TickRows::PeriodText(1440), "D");
  EXPECT_EQ(Gpp_TickRows::PeriodText(7), "");
}

}  // namespace
