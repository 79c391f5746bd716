#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "chart/chart_dialogs.h"
#include "chart/custom_line.h"
#include "chart/object_helpers.h"
#include "chart/pen_font.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/straight_lines.h"
#include "chart/text_label.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

// Hourly bars, weekdays only, from Monday 2009-01-05 00:00 (UTC in tests).
std::vector<Gpp_Bar> WeekdayBars(int n) {
  std::vector<Gpp_Bar> bars;
  // The loop ends on the number of bars kept, not on hours passed, so weekends leave no gap in the
  // indexes. With 200 bars, indexes 0 to 119 are the first week, 120 is Monday the 12th at 00:00,
  // and the last bar is Thursday the 15th at 07:00.
  for (std::int32_t t = 1231113600; static_cast<int>(bars.size()) < n; t += 3600) {
    // Day 0 of Unix time was a Thursday, hence the 4. For the first bar, 1231113600 / 86400 =
    // 14249, and (14249 + 4) % 7 = 1, a Monday.
    const int weekday = static_cast<int>((t / 86400 + 4) % 7);  // 0 Sunday
    if (weekday == 0 || weekday == 6) continue;
    Gpp_Bar b;
    b.time = t;
    b.open = b.close = 1.0;
    b.high = 1.001, b.low = 0.999;
    bars.push_back(b);
  }
  return bars;
}

constexpr std::int32_t kMonday = 1231113600;  // 2009-01-05 00:00

class LineObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bars.bars() = WeekdayBars(200);
    graph.setSize(1000, 600);
    // Painted before any test body runs, because the tests take click positions and value scopes
    // from the strips and rulers of a painted graph.
    Render();
    Gpp_LastLinePen = Gpp_Pen(0, 1, g::RGB(255, 0, 0));
  }
  void TearDown() override {
    // The editors sit in static slots and would still be installed for the next test, where "no
    // sheet" has to mean Cancel.
    Gpp_ChartDialogs::setHLineEditor(nullptr);
    Gpp_ChartDialogs::setCLineEditor(nullptr);
    Gpp_LastLinePen = Gpp_Pen(0, 1, g::RGB(255, 0, 0));
  }
  std::vector<std::string> Render() {
    g::RecordingDc window(1000, 600);
    graph.paint(window);
    return window.lines();
  }
  template <typename T>
  T* Attach(std::unique_ptr<T> object, bool pane = true) {
    // The pointer is taken before the move empties the unique_ptr. The graph owns the object from
    // then on, so the result is valid only while the graph keeps it.
    T* raw = object.get();
    graph.attachObject(pane ? graph.panes()[0].get() : nullptr, std::move(object));
    return raw;
  }
  PriceRuler& Pane() { return *graph.panes()[0]; }
  TimeRuler& Ruler() { return *graph.timeRulers()[0]; }
  static OleDateTime At(int day, int hour) { return OleDateTime(2009, 1, day, hour, 0, 0); }

  // The declaration order matters: the host points at the bars and the graph at the host, so they
  // must be built in this order and are destroyed in reverse.
  Gpp_VectorBarSeries bars{60};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
};

TEST_F(LineObjectsTest, ToolsMakeRealObjectsWithTheLastLinePen) {
  // Offsets from the strips' own corners put the click inside the plotting area whatever margins
  // the layout leaves.
  const int x = Ruler().strip().left + 400, y = Pane().strip().top + 200;
  graph.selectTool(Gpp_ToolKind::HorizontalLine);
  ASSERT_TRUE(graph.mouseDown(x, y, false));
  graph.mouseUp(x, y);
  auto* h = dynamic_cast<HorizontalLine*>(graph.objects().back().get());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->pane(), &Pane());
  // 255 is the same colour as RGB(255, 0, 0), since red is the low byte.
  EXPECT_EQ(h->pen(), Gpp_Pen(0, 1, 255));
  EXPECT_NEAR(h->value(), Pane().unmap(y), 1e-12);

  graph.selectTool(Gpp_ToolKind::VerticalLine);
  graph.mouseDown(x, y, false);
  graph.mouseUp(x, y);
  auto* v = dynamic_cast<VerticalLine*>(graph.objects().back().get());
  ASSERT_TRUE(v);
  // A vertical line marks a time and not a price, so the tool leaves it without a pane; the
  // horizontal line above belongs to the pane clicked.
  EXPECT_EQ(v->pane(), nullptr);

  graph.selectTool(Gpp_ToolKind::Text);
  graph.mouseDown(x, y, false);
  graph.mouseUp(x, y);
  auto* text = dynamic_cast<TextLabel*>(graph.objects().back().get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "Текст");
  EXPECT_DOUBLE_EQ(text->font().size, 5.0);  // a click without a drag

  // The custom line's creating drag moves its second point.
  graph.selectTool(Gpp_ToolKind::Line);
  graph.mouseDown(x, y, false);
  std::string tooltip;
  graph.mouseMove(x + 100, y - 50, tooltip, false);
  graph.mouseUp(x + 100, y - 50);
  auto* line = dynamic_cast<CustomLine*>(graph.objects().back().get());
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->val1(), Pane().unmap(y), 1e-12);
  EXPECT_NEAR(line->val2(), Pane().unmap(y - 50), 1e-12);
  // The pointer went 100 pixels right, so the second point is later; the first stays where the
  // button went down.
  EXPECT_GT(line->time2(), line->time1());
}

// The text tool's label starts at size 5 and the drag that creates it sets
// its size through its resize corner: half the distance moved per step,
// larger down and right, smaller up and left; a size dragged to nothing
// goes back to 5 when the drag ends.
TEST_F(LineObjectsTest, TheTextToolsCreationDragSetsTheLabelsSize) {
  const int x = Ruler().strip().left + 300, y = Pane().strip().top + 150;
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> steps;  // each move from the last point
    double size;
  } cases[] = {
      {"a click", {}, 5.0},
      {"down and right", {{10, 10}, {10, 10}}, 5.0 + std::sqrt(200.0)},
      {"left", {{-4, 0}}, 3.0},
      {"far up and left", {{-10, -10}, {-10, -10}, {-10, -10}}, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    graph.selectTool(Gpp_ToolKind::Text);
    ASSERT_TRUE(graph.mouseDown(x, y, false));
    auto* label = dynamic_cast<TextLabel*>(graph.objects().back().get());
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->font().size, 5.0);
    int px = x, py = y;
    std::string tooltip;
    // mouseMove takes absolute positions, so the steps are summed into px and py, and the release
    // happens at the last point reached.
    for (const auto& [dx, dy] : c.steps) graph.mouseMove(px += dx, py += dy, tooltip, false);
    graph.mouseUp(px, py);
    EXPECT_NEAR(label->font().size, c.size, 1e-9);
  }
}

TEST_F(LineObjectsTest, ValueAtFollowsTheLineAndIsZeroOnOneBar) {
  auto line = std::make_unique<CustomLine>(&graph, At(5, 10), 1.2, At(5, 20), 1.21, &host);
  EXPECT_EQ(line->instrument(), 0);
  // The line rises 0.01 over the ten bars from 10:00 to 20:00, or 0.001 a bar. 06:00 next day is
  // ten bars past the end, so the value is extrapolated to 1.21 + 0.01.
  EXPECT_NEAR(line->valueAt(At(6, 6)), 1.22, 1e-9);
  line->setEnd(At(5, 10), 1.3);
  EXPECT_EQ(line->valueAt(At(6, 6)), 0);  // one bar: no slope, 0 as for any failure
  line->setBegin(At(5, 0), 1.0);
  // The line now runs from 1.0 at bar 0 to 1.3 at bar 10, so bar 5 is halfway, at 1.15.
  EXPECT_NEAR(line->valueAt(At(5, 5)), 1.15, 1e-9);
}

TEST_F(LineObjectsTest, Tooltips) {
  VerticalLine v(&graph, Gpp_Pen(), kMonday + 14 * 3600 + 1800, &host);
  EXPECT_EQ(v.tooltipText(), "Вертикальная линия\n14:30 05Янв");
  HorizontalLine h(&graph, Gpp_Pen(), 1.000094);
  // The price is rounded to four decimals for display: 1.000094 shows as 1.0001.
  EXPECT_EQ(h.tooltipText(), "Горизонтальная линия\n1.0001");
  // Earlier time, later time, lower price, higher price: whichever point is which.
  CustomLine c(&graph, Gpp_Pen(), kMonday + 20 * 3600, 1.1, kMonday + 10 * 3600, 1.3, &host);
  // Times and prices are sorted separately, so the rows don't pair up: 1.1000 belongs to the 20:00
  // point but is listed first as the lower price.
  EXPECT_EQ(c.tooltipText(), "Произвольная линия\n10:00 05Янв\n20:00 05Янв\n1.1000\n1.3000");
}

TEST_F(LineObjectsTest, StraightLinesIgnoreTheOtherDirectionAndWaitForThePane) {
  auto* v = Attach(std::make_unique<VerticalLine>(&graph, Gpp_Pen(), kMonday + 5 * 3600, &host), false);
  auto* h = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(), 1.0));
  Gpp_DragInfo info;
  // With x equal to lastX there is no sideways movement. The bar and value below are set all the
  // same, so a line that ignored the direction would visibly jump to them.
  info.x = info.lastX = 300;
  info.lastY = 100, info.y = 150;
  info.bar = 80, info.value = 0.9995;
  v->beginDrag(info);
  EXPECT_FALSE(v->drag(v, info));  // vertical movement only
  EXPECT_EQ(v->time(), kMonday + 5 * 3600);
  info.x = 320, info.lastY = info.y = 150;
  h->beginDrag(info);
  EXPECT_FALSE(h->drag(h, info));  // sideways only
  EXPECT_EQ(h->value(), 1.0);
  EXPECT_TRUE(v->drag(v, info));
  // Index 80 is 3 × 24 + 8, Thursday 08:00. The line takes the time of the bar under the pointer,
  // not a pixel offset.
  EXPECT_EQ(v->time(), bars.timeOfIndex(80));

  // Above the pane and back: held until the pointer is over the values again.
  const Gpp_Interval scope = Pane().scope();
  // The larger end is picked because a scope may run either way; adding 0.01 puts the value
  // outside it.
  const double above = std::max(scope.lower(), scope.upper()) + 0.01;
  info.lastY = 150, info.y = 10, info.value = above;
  EXPECT_TRUE(h->drag(h, info));
  EXPECT_EQ(h->value(), above);
  // Turning back while still outside starts the hold, and 0.001 lower is still outside. Without
  // the hold the line would start moving before the pointer had returned to it.
  info.lastY = 10, info.y = 20, info.yReversed = true, info.value = above - 0.001;
  EXPECT_FALSE(h->drag(h, info));
  info.yReversed = false, info.lastY = 20, info.y = 200, info.value = scope.mid();
  EXPECT_TRUE(h->drag(h, info));
  EXPECT_EQ(h->value(), scope.mid());

  // Left and Right move the horizontal line by the nudge step.
  const double step = Gpp_NudgeStep(&Pane());
  ASSERT_GT(step, 0);
  // Key presses act on the selected object, so each line is selected before its keys are sent.
  graph.selectObject(h);
  graph.keyLeft(5);
  EXPECT_NEAR(h->value(), scope.mid() + step, 1e-12);
  graph.keyRight(5);
  graph.keyRight(5);
  // Left raises the line and Right lowers it: from one step above the middle, two Rights end one
  // step below.
  EXPECT_NEAR(h->value(), scope.mid() - step, 1e-12);
  graph.selectObject(v);
  graph.keyRight(5);
  // For a vertical line the nudge is in seconds, 60 on hourly bars, so it can stand between two
  // bar times.
  EXPECT_EQ(v->time(), bars.timeOfIndex(80) + 60);
}

TEST_F(LineObjectsTest, CustomLineBodyKeepsItsBarDistanceAcrossAWeekend) {
  // Thursday 10:00 to Friday 10:00 (24 bars), dragged 24 bars right.
  auto* line = Attach(std::make_unique<CustomLine>(&graph, At(8, 10), 1.0, At(9, 10), 1.0005, &host));
  Render();
  const double b1 = line->bar1(), b2 = line->bar2();
  ASSERT_NEAR(b2 - b1, 24, 1e-9);
  // The hit is placed at the middle in both bars and price, away from the end points, so that it
  // picks up the whole line and not one end.
  const double mid = (b1 + b2) / 2;
  Gpp_HitPoint hit;
  hit.bar = mid, hit.value = 1.00025;
  hit.x = static_cast<int>(std::lround(Ruler().map(mid))), hit.y = static_cast<int>(std::lround(Pane().map(1.00025)));
  hit.barTolerance = 0.5, hit.valueTolerance = 0.00001;
  ASSERT_TRUE(line->hitTest(hit));
  EXPECT_EQ(line->dragMode(), CustomLine::DragMode::Whole);
  Gpp_DragInfo info;
  line->beginDrag(info);
  info.lastX = hit.x, info.x = hit.x + 50, info.lastY = info.y = hit.y;
  info.bar = mid + 24, info.value = 1.00025;
  ASSERT_TRUE(line->drag(line, info));
  line->endDrag(line, info);
  // The points were at bars 82 and 106 and move to 106 and 130. Bar 130 is ten bars into the
  // second Monday, so the line now covers 72 clock hours but still 24 bars. Moving both times by
  // 24 hours would have put the end on a Saturday.
  EXPECT_EQ(line->time1(), kMonday + 3 * 86400 + 10 * 3600 + 24 * 3600);  // Friday 10:00
  EXPECT_EQ(line->time2(), kMonday + 7 * 86400 + 10 * 3600);             // Monday 10:00, past the weekend
  EXPECT_NEAR(line->bar2() - line->bar1(), 24, 1e-9);
}

TEST_F(LineObjectsTest, LabelSizeRestoredAndNeverDrawnLabelsCannotBeHit) {
  auto* label = Attach(std::make_unique<TextLabel>(&graph, 50, 1.0, &host, 1, 12, "Текст"));
  label->endDrag(label, {});  // the creating drag is over
  Gpp_HitPoint hit;
  hit.bar = 50, hit.value = 1.0, hit.barTolerance = 1, hit.valueTolerance = 0.001;
  // The point is exactly the label's own, yet it misses: the label's extent is not known until it
  // has been drawn.
  EXPECT_FALSE(label->hitTest(hit));
  Render();
  Gpp_DragInfo info;
  label->beginDrag(info);
  // The resize corner dragged inward (up and left) far past size 0.
  for (int i = 0; i < 10; ++i) {
    info.lastX = 200 - 10 * i, info.lastY = 200 - 10 * i;
    info.x = info.lastX - 10, info.y = info.lastY - 10;
    label->drag(label, info);
  }
  // Each step takes off about 7.07, so ten steps bring 12 down to about -58.7. The size may go
  // negative while the drag lasts; only endDrag corrects it.
  EXPECT_LT(label->font().size, 0);
  EXPECT_TRUE(label->endDrag(label, info));
  // What comes back is the size from before this drag, 12, and not the 5 that a label gets from
  // the text tool.
  EXPECT_DOUBLE_EQ(label->font().size, 12);
}

TEST_F(LineObjectsTest, SheetsGiveBackTheirValuesAndTheLastLinePen) {
  auto* h = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(), 1.0));
  EXPECT_FALSE(h->editProperties(nullptr));  // no sheet: Cancel
  // The editor changes its arguments by reference and returns true for OK. An accepted edit
  // reaches the object and also becomes the last line pen, which new lines start with.
  Gpp_ChartDialogs::setHLineEditor([](double& value, Gpp_Pen& pen) {
    value = 1.5;
    pen = Gpp_Pen(2, 3, 0xff00);
    return true;
  });
  EXPECT_TRUE(h->editProperties(nullptr));
  EXPECT_EQ(h->value(), 1.5);
  EXPECT_EQ(h->pen(), Gpp_Pen(2, 3, 0xff00));
  EXPECT_EQ(Gpp_LastLinePen, Gpp_Pen(2, 3, 0xff00));
  Gpp_ChartDialogs::setCLineEditor([](Gpp_LinePoints& p, Gpp_Pen&, std::int32_t& left, std::int32_t& right) {
    // The editor changes its arguments and then cancels. The line must stay as it was, so the
    // sheet has to work on copies that are stored only on OK.
    p.time2 += 3600;
    right = 1;
    return false;  // Cancel
  });
  auto* c = Attach(std::make_unique<CustomLine>(&graph, At(5, 10), 1.0, At(5, 12), 1.1, &host));
  EXPECT_FALSE(c->editProperties(nullptr));
  EXPECT_FALSE(c->prolong2());
}

TEST_F(LineObjectsTest, OneOfEachKindSurvivesSavingAndLoading) {
  auto* label = Attach(std::make_unique<TextLabel>(&graph, 60, 1.0, &host, 1, 12.7, "x"));
  label->endDrag(label, {});
  auto xml = ParseXml(
      "<?xml version=\"1.0\"?><TextLabel class=\"7\" pane=\"1\"><instrument>1</instrument><text>first\nsecond</text>"
      "<time>1231117200</time><price>1.000500</price><font><font>Times New Roman</font><angle>0.500000</angle>"
      "<size>12.700000</size><alignment>6</alignment><color>255</color></font></TextLabel>");
  auto loaded = std::make_unique<TextLabel>(&graph, &host, xml.get());
  // A bare line feed in the XML becomes a carriage return and line feed in the text, and saving
  // writes that form again.
  EXPECT_EQ(loaded->text(), "first\r\nsecond");
  EXPECT_EQ(loaded->lines(), (std::vector<std::string>{"first", "second"}));
  Attach(std::move(loaded));
  auto* c = Attach(std::make_unique<CustomLine>(&graph, At(5, 10), 1.0, At(5, 12), 1.001, &host));
  c->setProlong(false, true);
  Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(1, 2, 3), 1.00009));
  Attach(std::make_unique<VerticalLine>(&graph, Gpp_Pen(), kMonday + 7200, &host), false);

  const WrittenXml first = WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); });
  // Prices are saved with six decimals, finer than the four a tooltip shows.
  EXPECT_NE(first.text.find("<val>1.000090</val>"), std::string::npos);
  EXPECT_NE(first.text.find("<text>first\r\nsecond</text>"), std::string::npos);
  Gpp_PriceGraph second{&host, &host, 0, 0, 8};
  second.setSize(1000, 600);
  second.loadXML(first.first());
  ASSERT_EQ(second.objects().size(), graph.objects().size());
  for (std::size_t i = 0; i < graph.objects().size(); ++i)
    EXPECT_EQ(second.objects()[i]->classId(), graph.objects()[i]->classId());
  const WrittenXml secondText = WriteXml([&](XML_Parser::Writer& w) { second.saveXML(w); });
  Gpp_PriceGraph third{&host, &host, 0, 0, 8};
  third.setSize(1000, 600);
  third.loadXML(secondText.first());
  // Compares the second save with the third, so that saving a loaded graph must reproduce exactly
  // the text it was loaded from.
  EXPECT_EQ(WriteXml([&](XML_Parser::Writer& w) { third.saveXML(w); }).text, secondText.text);
}

TEST_F(LineObjectsTest, OldLayoutLines) {
  auto e = ParseXml(
      "<?xml version=\"1.0\"?><Graph><subWinPars>1</subWinPars><lines_a>"
      "<l><type>1</type><startY>1.25</startY><style>2</style><thick>3</thick><color>255</color></l>"
      "<l><type>2</type><startX>1231120800</startX><subWinIndex>0</subWinIndex></l>"
      "<l><type>3</type><startX>1231120800</startX><startY>1</startY><endX>1231124400</endX><endY>2</endY>"
      "<subWinIndex>5</subWinIndex></l><l><type>9</type></l></lines_a></Graph>");
  graph.loadXML(e.get());
  // Three lines of known types come in at indexes 1 to 3, after an object that is not one of them;
  // the entry of type 9 adds nothing.
  ASSERT_EQ(graph.objects().size(), 4u);
  auto* h = dynamic_cast<HorizontalLine*>(graph.objects()[1].get());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->pen(), Gpp_Pen(2, 3, 255));
  EXPECT_EQ(h->value(), 1.25);
  EXPECT_EQ(graph.paneNumber(h->pane()), 2);  // "subWinIndex" 0 (missing) + 1
  auto* v = dynamic_cast<VerticalLine*>(graph.objects()[2].get());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->time(), 1231120800);
  // Here the vertical line does get a pane, taken from its element, unlike one made with the tool.
  EXPECT_EQ(graph.paneNumber(v->pane()), 2);
  auto* c = dynamic_cast<CustomLine*>(graph.objects()[3].get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->val2(), 2);
  EXPECT_EQ(graph.paneNumber(c->pane()), 1);  // out of range: the main pane
}

}  // namespace
