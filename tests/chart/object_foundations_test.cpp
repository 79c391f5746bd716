/*
 * Checks the helpers that chart objects are built on: pens and fonts with their XML, value and
 * time steps, intervals, the drag guard, arrow and handle drawing, and the replaceable property
 * sheets. Most tests call one helper on a table of small inputs and compare exact results. Drawing
 * is checked through a recording device whose log of calls is compared as text, so the order of
 * the calls counts as well as their coordinates. The screen height and the sheet editors are
 * global state that the tests set themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_dialogs.h"
#include "chart/fibo_levels.h"
#include "chart/object_helpers.h"
#include "chart/pen_font.h"
#include "chart/stand_in_graph.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/screen_metrics.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

TEST(PenAndFont, EmptyElementsAndTheFontsEscapement) {
  auto empty = ParseXml("<?xml version=\"1.0\"?><Pen></Pen>");
  Gpp_Pen pen(2, 3, 4);
  pen.readXml(empty.get());
  // Missing children read as zero; the pen does not keep the values it held before.
  EXPECT_EQ(pen, Gpp_Pen(0, 0, 0));
  EXPECT_EQ(Gpp_LastLinePen, Gpp_Pen(0, 1, g::RGB(255, 0, 0)));
  EXPECT_EQ(Gpp_LastLevelPen, Gpp_Pen(0, 1, g::RGB(255, 0, 0)));

  Gpp_Font font(g::RGB(0, 0, 255), 12.7, "Times New Roman", Gpp_Font::kCentre, 0.5, false, true, false, true);
  // The angle is in radians and the escapement in tenths of a degree. Whole degrees are cut first,
  // so 28.65 gives 280 and not 286.
  EXPECT_EQ(font.escapement(), 280);  // 28.6 degrees cut to 28
  const g::HFONT& handle = font.create();
  // The height drops the fraction of 12.7 too, while the font itself keeps it, as the growth to
  // exactly 14.0 below shows.
  EXPECT_EQ(handle->log().height, 12);
  EXPECT_EQ(handle->log().escapement, 280);
  EXPECT_EQ(handle->log().orientation, 280);
  EXPECT_EQ(handle->log().weight, 700);
  EXPECT_TRUE(handle->log().underline);
  // A copy starts without a handle; growing can drop it.
  Gpp_Font copy(font);
  EXPECT_FALSE(copy.handle());
  EXPECT_DOUBLE_EQ(font.grow(1.3, true), 14.0);
  EXPECT_FALSE(font.handle());
  font.angle = -0.5;
  // The cut is towards zero on both sides; rounding down would give -290.
  EXPECT_EQ(font.escapement(), -280);

  // Written and read back: every field, the resolution as a whole number.
  copy.resolution = 1024.75;
  const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) {
    w.OpenElement("font");
    copy.writeXml(w);
    w.CloseElement("font");
  });
  Gpp_Font back;
  back.readXml(xml.first());
  EXPECT_EQ(back.face, "Times New Roman");
  // The copy was made before the original grew, so it still has 12.7.
  EXPECT_DOUBLE_EQ(back.size, 12.7);
  EXPECT_DOUBLE_EQ(back.angle, 0.5);
  EXPECT_EQ(back.alignment, Gpp_Font::kCentre);
  EXPECT_EQ(back.colour, g::RGB(0, 0, 255));
  EXPECT_EQ(back.underline, 1);
  EXPECT_EQ(back.bold, 1);
  EXPECT_EQ(back.italic, 0);
  EXPECT_DOUBLE_EQ(back.resolution, 1024);
}

TEST(PenAndFont, AdaptsToTheScreenHeightOnce) {
  platform::ui::SetPrimaryScreenHeight(1024);
  g::RecordingDc window(300, 200);
  struct Case {
    double resolution;
    // A font made for a 768-line screen grows by 1024 / 768, from 12 to 16. Resolution 0 means
    // none was recorded: the size stays and the current height is stored.
    double sizeAfter;
  } cases[] = {{768, 12 * 1024.0 / 768}, {0, 12}, {1024, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    Gpp_Font font(0, 12, "Arial", 0, 0, false, false, false, false);
    font.resolution = c.resolution;
    font.create();
    font.adaptToDevice(window);
    EXPECT_DOUBLE_EQ(font.size, c.sizeAfter);
    EXPECT_DOUBLE_EQ(font.resolution, 1024);
    font.adaptToDevice(window);  // the same screen again: no second scaling
    EXPECT_DOUBLE_EQ(font.size, c.sizeAfter);
  }
  // A printer gives its page height, and so do the canvases made for it.
  g::RecordingDc printer(4000, 6000);
  printer.SetPrinter(true);
  g::MemoryCanvas canvas(printer, 400, 600);
  // The canvas reports its own 600 rows, neither the printer's 6000 nor the screen's 1024.
  EXPECT_EQ(canvas.dc().GetDeviceCaps(g::VERTRES), 600);
  EXPECT_EQ(window.GetDeviceCaps(g::VERTRES), 1024);
  platform::ui::SetPrimaryScreenHeight(1080);
  // The device asks for the screen height at each query, so a change shows up in a device that
  // already exists.
  EXPECT_EQ(window.GetDeviceCaps(g::VERTRES), 1080);
}

TEST(ObjectHelpers, PowerOfTenAndNudgeSteps) {
  struct Case {
    // The result is the power of ten at or below x, except that exactly 10 and 100 give the next
    // one down, 1 and 10. Zero and negative numbers have no such power and give 0.
    double x, power;
  } cases[] = {{1, 1}, {10, 1}, {0.1, 0.1}, {0.015, 0.01}, {100, 10}, {250, 100}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Gpp_PowerOfTen(c.x), c.power) << c.x;

  Gpp_FixedDataSource source;
  Gpp_StandInGraph graph(&source);
  PriceRuler& pane = *graph.panes().front();
  pane.setScope(Gpp_Interval(1.2000, 1.2150));
  // The scope spans 0.015, whose power of ten is 0.01; the step is a tenth of that.
  EXPECT_NEAR(Gpp_NudgeStep(&pane), 0.001, 1e-12);
  pane.setScope(Gpp_Interval(5, 5));
  // A scope without height, like a missing pane, gives a step of 0, so callers must expect a nudge
  // that moves nothing.
  EXPECT_EQ(Gpp_NudgeStep(&pane), 0);
  EXPECT_EQ(Gpp_NudgeStep(nullptr), 0);

  Gpp_VectorBarSeries hourly(60), minutes(1), ticks(0);
  // The nudge is a sixtieth of a bar in seconds: 60 for hourly bars, 1 for one-minute bars. Tick
  // series have period 0 and still get 1, so a key press moves the object.
  EXPECT_EQ(Gpp_TimeNudge(&hourly), 60);
  EXPECT_EQ(Gpp_TimeNudge(&minutes), 1);
  EXPECT_EQ(Gpp_TimeNudge(&ticks), 1);
  // 2009-01-05 14:30 (tests run in UTC).
  EXPECT_EQ(Gpp_TooltipTimeText(&hourly, 1231165800), "14:30 05Янв");
  // One-minute bars show seconds in place of the date.
  EXPECT_EQ(Gpp_TooltipTimeText(&minutes, 1231165800), "14:30:00");
  EXPECT_EQ(Gpp_ListTimeText(1231165800), "2009-01-05 14:30:00");
}

TEST(ObjectHelpers, IntervalIntersection) {
  const Gpp_Interval a(1, 5);
  EXPECT_EQ(a.intersection(Gpp_Interval(3, 9)).lower(), 3);
  EXPECT_EQ(a.intersection(Gpp_Interval(3, 9)).upper(), 5);
  // Intervals that don't meet give an invalid result, not a reversed one, so callers must test
  // isValid before they use the ends.
  EXPECT_FALSE(a.intersection(Gpp_Interval(6, 9)).isValid());
  EXPECT_FALSE(a.intersection(Gpp_Interval()).isValid());
  EXPECT_TRUE(a.intersection(Gpp_Interval(5, 9)).isValid());  // touching ends overlap
  EXPECT_TRUE(Gpp_Interval(5, 1).containsEither(2));
}

// The drag guard of a pen-carrying object on a pane showing values 1..2.
class GuardedLine : public Gpp_ChartObject {
 public:
  using Gpp_ChartObject::Gpp_ChartObject;
  bool editProperties(EL_RunState*) override { return false; }
  std::string displayName() override { return "line"; }
  std::string classKey() override { return "Guarded"; }
  Gpp_Interval valueRangeImpl(const Gpp_Interval&) override { return {}; }
  bool hitTestImpl(const Gpp_HitPoint&) override { return false; }
  void drawImpl(Gpp_DrawingContext&) override {}
};

TEST(ObjectHelpers, DragGuardHoldsUntilThePointerIsBackOverThePane) {
  Gpp_FixedDataSource source;
  Gpp_StandInGraph graph(&source);
  GuardedLine line(&graph, Gpp_Pen(), 0);
  // The guard compares the pointer's value with this pane's scope, so the pane has to be set
  // first.
  line.setPane(graph.panes().front().get());
  line.pane()->setScope(Gpp_Interval(2, 1));  // either orientation counts
  Gpp_DragInfo info;
  line.beginDrag(info);
  info.value = 2.5;  // above the pane, still going up
  EXPECT_TRUE(line.dragAllowed(info));
  info.yReversed = true;  // turned back while outside
  EXPECT_FALSE(line.dragAllowed(info));
  info.yReversed = false;
  info.value = 2.2;
  // Still held although the pointer no longer reverses: 2.2 is nearer but outside 1..2. Only a
  // value inside the scope ends the hold.
  EXPECT_FALSE(line.dragAllowed(info));
  info.value = 1.9;  // over the pane again
  EXPECT_TRUE(line.dragAllowed(info));
  info.yReversed = true;  // a turn inside the pane does not hold it
  EXPECT_TRUE(line.dragAllowed(info));
}

TEST(ObjectHelpers, ArrowRowsAndBox) {
  struct Case {
    int height;
    bool down;
    int headRows, baseRows;
    Gpp_Rect box;
  } cases[] = {
      {15, false, 5, 3, {94, 50, 13, 15}},
      {15, true, 5, 3, {94, 35, 13, 15}},
      {4, false, 1, 1, {98, 50, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    g::RecordingDc dc(200, 200);
    Gpp_Rect box;
    Gpp_DrawArrow(dc, 100.4, 49.6, c.height, c.down, true, &box, true);
    EXPECT_EQ(box, c.box);
    // Three shaft lines, then the rows: each a MoveTo and a LineTo.
    ASSERT_EQ(dc.lines().size(), static_cast<std::size_t>(2 * (3 + c.headRows + c.baseRows)));
    const int r = c.down ? -1 : 1;
    // The shaft's three lines fill entries 0 to 5, so entry 6 begins the first head row, two
    // pixels from the tip. LineTo leaves out its end point, so 98 to 103 paints five pixels
    // centred on 100.
    EXPECT_EQ(dc.lines()[6], "MoveTo 98 " + std::to_string(50 + 2 * r));
    EXPECT_EQ(dc.lines()[7], "LineTo 103 " + std::to_string(50 + 2 * r));
    dc.clear();
    Gpp_DrawArrow(dc, 100, 50, c.height, c.down, false, nullptr, false);
    // With both flags off nothing is drawn, and a null box is accepted.
    EXPECT_TRUE(dc.lines().empty());
  }
}

TEST(ObjectHelpers, DrawingContextInversesAndShapes) {
  Gpp_FixedDataSource source;
  Gpp_StandInGraph graph(&source);
  Gpp_DrawingContext& dc = graph.ensureContext();
  g::RecordingDc window(400, 300);
  dc.prepareCanvas(window, 400, 300);
  const Gpp_LinearTransform bars(Gpp_Interval(0, 100), Gpp_Interval(0, 400));
  // The pixel range is reversed because y grows downwards while prices grow upwards. The bar scale
  // is 4 pixels a bar, so 40 pixels make 10 bars.
  const Gpp_LinearTransform values(Gpp_Interval(1, 2), Gpp_Interval(300, 0));
  dc.setCellTransforms(&bars, &values, Gpp_Interval(0, 100));
  EXPECT_DOUBLE_EQ(dc.xToBar(dc.barToX(37.5)), 37.5);
  EXPECT_DOUBLE_EQ(dc.yToValue(dc.valueToY(1.25)), 1.25);
  EXPECT_DOUBLE_EQ(dc.pixelsToBars(40), 10);
  dc.hdc().SetROP2(g::R2_COPYPEN);
  // Clearing after the mode is set leaves only the two shapes' own calls in the log.
  window.clear();
  dc.drawRoundHandle(10.5, 20.4, 3);
  dc.arc(0.5, 0.4, 10.5, 10.4, 10.6, 5, 0, 5);
  // Coordinates round to the nearest pixel with halves going up: the handle's centre (10.5, 20.4)
  // becomes (11, 20), and radius 3 gives 8 17 14 23. The handle is drawn in mode 10, which inverts
  // what lies beneath, and then puts back the pen, the brush and mode 13, copy.
  const std::vector<std::string> expected = {
      "SetROP2 10", "SelectPen 0 1 #000000", "SelectBrush 0 #000000", "Ellipse 8 17 14 23", "SelectPen 0 1 #000000",
      "SelectBrush 0 #ffffff", "SetROP2 13", "Arc 1 0 11 10 11 5 0 5"};
  EXPECT_EQ(window.lines(), expected);
}

TEST(ChartDialogs, NothingInstalledIsCancelAndAnInstalledSheetEditsByReference) {
  std::int32_t time = 100;
  Gpp_Pen pen(0, 1, 255);
  // Without an editor the call returns false, which callers treat as Cancel.
  EXPECT_FALSE(Gpp_ChartDialogs::editVLine(time, pen));
  Gpp_ChartDialogs::setVLineEditor([](std::int32_t& t, Gpp_Pen& p) {
    t += 60;
    p.width = 3;
    return true;
  });
  EXPECT_TRUE(Gpp_ChartDialogs::editVLine(time, pen));
  EXPECT_EQ(time, 160);
  EXPECT_EQ(pen.width, 3);
  Gpp_ChartDialogs::setVLineEditor(nullptr);
  Gpp_FiboLevels levels;
  Gpp_LinePoints points;
  bool continuous = true;
  EXPECT_FALSE(Gpp_ChartDialogs::editFiboRetr(levels, continuous, points, pen, pen));
  // The call returned without touching the levels, so the ten default entries are still there.
  EXPECT_EQ(levels.entries().size(), 10u);
}

}  // namespace
