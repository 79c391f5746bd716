// The indicator context's words, plot buffers and alert log, and the bar
// words of the chart scope.
#include <gtest/gtest.h>

#include "script/el_indicator.h"
#include "tests/script/run_support.h"

namespace script {
namespace {

TEST(Indicator, PlotWords) {
  // The third bar takes the first branch and the others take the second, so the two sets of
  // attributes can be compared bar by bar.
  IndicatorRun run(
      "Plot1(Close); Plot(Close * 10); If CurrentBar = 3 Then Plot2(5, \"Mid\", 6, 99, 0) "
      "Else Plot2(1, \"Low\", 4, 0, 7); Plot3(Plot1 + Plot2[1]);",
      TestChart::Count(4));
  run.Run();
  EXPECT_EQ(run.Plot(0), "10 20 30 40");  // PLOT and PLOT1 share a buffer; the later call wins
  EXPECT_EQ(run.Plot(1), "1 1 5 1");
  // The name belongs to the plot and not to a bar: the last bar ran the Else branch, so "Low" has
  // replaced "Mid".
  EXPECT_EQ(run.context.Plot(1).settings.name, "Low");
  const auto bar2 = run.context.Plot(1).AttributesAt(2);
  EXPECT_EQ(bar2.flags, 1);  // red, and width 0 leaves the width alone
  EXPECT_EQ(bar2.colour, *EL_PlotColour(6));
  EXPECT_EQ(*EL_PlotColour(6), 0x0000FFu);
  const auto bar3 = run.context.Plot(1).AttributesAt(3);
  // The flags add up: 1 for a colour and 2 for a width, and this bar set both.
  EXPECT_EQ(bar3.flags, 3);
  EXPECT_EQ(bar3.width, 7);
  // Reading a plot before it has a value skips the rest of the bar silently.
  EXPECT_EQ(run.Plot(2), "- 21 31 45");
  // Only the first bar lacks an earlier Plot2. After it come 20 + 1, 30 + 1 and 40 + 5, the 5
  // being what the third bar plotted.
  EXPECT_EQ(run.context.IgnoredBars(), 1);
}

TEST(Indicator, PlotAttributeWords) {
  struct Case {
    const char* call;
    int buffer;     // coloured buffer, -1 for none
    double result;  // the word's value
  };
  // Plot numbers count from 1, and 0 means the first plot as well, so 4 is buffer 3. A plot number
  // of 5, a missing colour or colour 40 returns 0 and colours nothing.
  const Case cases[] = {
      {"SetPlotColor(0, 6)", 0, 1}, {"SetPlotColor(1, 6)", 0, 1}, {"SetPlotColor(4, 6)", 3, 1},
      {"SetPlotColor(5, 6)", -1, 0}, {"SetPlotColor(1)", -1, 0},   {"SetPlotColor(2, 40)", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    IndicatorRun run(std::string("Plot1(") + c.call + ");", TestChart::Count(1));
    run.Run();
    // Buffer 0 is left out of the loop. The call is the argument of Plot1, which writes to that
    // buffer afterwards, so its flags are checked only for the cases that should not colour it.
    for (int b = 1; b < 4; ++b) {
      EXPECT_EQ(run.context.Plot(b).AttributesAt(0).flags, b == c.buffer ? 1 : 0);
    }
    if (c.buffer != 0) {
      EXPECT_EQ(run.context.Plot(0).AttributesAt(0).flags, 0);
    }
    EXPECT_EQ(run.PlotAt(0, 0), c.result);
  }
  IndicatorRun width("Value1 = SetPlotWidth(2, 4);", TestChart::Count(1));
  width.Run();
  EXPECT_EQ(width.context.Plot(1).AttributesAt(0).width, 4);
}

// The first Alert of a bar returns 1 and the second 0, so the last bar plots 1 + 0 = 1. On the
// earlier bars CheckAlert is false and adds 0 to the 10.
TEST(Indicator, AlertsOncePerBar) {
  IndicatorRun run(
      "Value1 = Alert(\"up\"); Value2 = Alert(\"again\"); If CheckAlert Then Plot1(Value1 + Value2) Else "
      "Plot1(CheckAlert + 10);",
      TestChart::Count(3));
  EL_IndicatorSettings settings;
  settings.alertsEnabled = 1;
  run.context.SetSettings(settings);
  run.Run();
  EXPECT_EQ(run.Plot(), "10 10 1");  // CHECKALERT: last bar only; read as a number 0
  // Each bar logs one alert, also the bars where CheckAlert is false. The assertion guards the
  // reads of entry 2 below.
  ASSERT_EQ(run.context.Alerts().Count(), 3u);
  EXPECT_EQ(run.context.Alerts().BarAt(2), 2);
  EXPECT_EQ(run.context.Alerts().TextAt(2), "up");
  run.context.IncrementalRun(run.state);  // the last bar again: no second alert
  EXPECT_EQ(run.context.Alerts().Count(), 3u);

  // With the settings left as they are, Alert returns 0, CheckAlert stays false even on the last
  // bar and nothing is logged.
  IndicatorRun off("Plot1(Alert(\"up\")); If CheckAlert Then Plot2(1);", TestChart::Count(2));
  off.Run();
  EXPECT_EQ(off.Plot(0), "0 0");
  EXPECT_EQ(off.Plot(1), "- -");
  EXPECT_EQ(off.context.Alerts().Count(), 0u);
}

TEST(Indicator, RangesOfPlots) {
  IndicatorRun run("Plot2(7); If CurrentBar > 1 Then Plot3(Close);", TestChart::Count(4));
  run.Run();
  bool found = false;
  // A constant plot has a range too.
  EXPECT_EQ(run.context.MinInRange(0, 0, found), 7);
  EXPECT_TRUE(found);
  // A range may run past either end of the chart; the bars outside it are left out.
  EXPECT_EQ(run.context.MaxInRange(0, 10, found), 7);
  EXPECT_TRUE(found);
  // On bars 2 and 3 the plots hold 7 and 7, 3 and 4, so the minimum comes from the third plot.
  EXPECT_EQ(run.context.MinInRange(2, 3, found), 3);
  EXPECT_EQ(run.context.MaxInRange(-5, 3, found), 7);
  (void)run.context.MinInRange(5, 9, found);
  // No bar lies within 5 to 9, so only the flag counts and the returned number is dropped.
  EXPECT_FALSE(found);
  // The first buffer never received a value: the overall range starts at 0.
  EXPECT_EQ(run.context.MinValue(), 0);
  EXPECT_EQ(run.context.MaxValue(), 7);

  EL_PlotBuffer buffer;
  // Writing at 3 in an empty buffer makes it four long. The places before it stay without a value,
  // which is not the same as holding 0.
  buffer.SetAt(3, -2);
  EXPECT_EQ(buffer.GetCount(), 4);
  EXPECT_FALSE(buffer.GetAt(1));
  EXPECT_FALSE(buffer.GetAt(-1));
  EXPECT_EQ(buffer.GetAt(3), -2);
  buffer.Reset();
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.GetCount(), 0);
}

// ---- bar words

TestChart PriceChart() {
  // The opens are odd on purpose for the expected values: 5 lies below its bar's low, 0 serves as
  // a missing open, and 9 lies above its bar's high. The last bar falls on the next day.
  TestChart chart;
  chart.bars = {
      {5, 9.5, 9, 9.2, 100, OleDateTime(2024, 3, 5, 14, 30, 0)},
      {0, 10, 8, 9.5, 200, OleDateTime(2024, 3, 5, 15, 30, 0)},
      {9, 8.5, 8.2, 8.4, 300, OleDateTime(2024, 3, 5, 16, 30, 0)},
      {8.4, 10, 8, 9.9, 400, OleDateTime(2024, 3, 6, 9, 0, 0)},
  };
  return chart;
}

TEST(BarWords, ValuesPerBar) {
  struct Case {
    const char* expression;
    const char* values;  // per bar, "-" where the bar is skipped
  };
  // Some values worked out: Date is (2024 - 1900) * 10000 + 3 * 100 + 5 = 1240305. TrueRange on
  // the third bar is the previous close 9.5 less the low 8.2, 1.3. AvgPrice leaves out an open of
  // 0: (10 + 8 + 9.5) / 3 = 9.1666667, where the other bars divide by 4.
  const Case cases[] = {
      {"Close", "9.2 9.5 8.4 9.9"},
      {"C[1]", "- 9.2 9.5 8.4"},
      {"O + H * 10 + L * 100 + V * 1000 - (Open + High * 10 + Low * 100 + Volume * 1000)", "0 0 0 0"},
      {"Time", "1430 1530 1630 900"},
      {"T - Time + D - Date", "0 0 0 0"},
      {"Date", "1240305 1240305 1240305 1240306"},
      {"TrueHigh", "- 10 9.5 10"},
      {"TrueLow", "- 8 8.2 8"},
      {"TrueRange", "- 2 1.3 2"},
      {"MedianPrice", "9.25 9 8.35 9"},
      {"Range", "0.5 2 0.3 2"},
      {"RangeLeader", "- 0 0 1"},
      {"AvgPrice", "8.175 9.1666667 8.525 9.075"},
      {"TypicalPrice", "9.2333333 9.1666667 8.3666667 9.3"},
      {"WeightedClose", "9.225 9.25 8.375 9.45"},
      {"Leader", "- 0 0 1"},
      {"LastCalcTime + LastCalcDate", "1241735 1241735 1241735 1241735"},
      {"DataCompression + BarInterval", "61 61 61 61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    IndicatorRun run(std::string("Plot1(") + c.expression + ");", PriceChart());
    run.Run();
    EXPECT_EQ(run.Plot(), c.values);
    // A bar skipped for want of an earlier one does not count as a failure of the run.
    EXPECT_EQ(run.outcome.kind, EL_RunOutcome::Completed);
  }
}

TEST(BarWords, KindsAndLimits) {
  IndicatorRun run("If LastBarOnChart Then Plot1(1) Else Plot1(0); If SymbolName = \"EURUSD\" Then Plot2(1);",
                   PriceChart());
  run.Run();
  EXPECT_EQ(run.Plot(0), "0 0 0 1");
  EXPECT_EQ(run.Plot(1), "1 1 1 1");

  TestChart chart = PriceChart();
  // The index check is called directly, with a state that holds only a chart and a context.
  EL_ExecutionContext context;
  EL_RunState state;
  state.m_chart = &chart;
  state.m_context = &context;
  context.m_currentBar = 0;
  // From bar 0 of four, one bar back is before the chart and four bars ahead is past its end; each
  // has its own exception. Three ahead is the last bar, index 3.
  EXPECT_THROW(EL_CheckedBarIndex(state, 1), EL_Exception_OutOfChart);
  EXPECT_THROW(EL_CheckedBarIndex(state, -4), EL_Exception_BeyondTheChart);
  EXPECT_EQ(EL_CheckedBarIndex(state, -3), 3);
  // The number of words and their order are both fixed here, so adding or moving a chart word
  // changes these two lines.
  EXPECT_EQ(chart.WordNames().size(), 31u);
  EXPECT_EQ(chart.WordNames()[10], "O");

  struct Case {
    int period, compression;
  };
  // A period without a compression of its own gives -1, as 2 does; it is not rounded to a
  // neighbour.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{240, 1}, Case{1440, 2}, Case{10080, -1}, Case{2, -1}})
    EXPECT_EQ(EL_DataCompressionOf(c.period), c.compression) << c.period;
}

}  // namespace
}  // namespace script
