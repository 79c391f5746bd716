#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/bars/bar_time.h"
#include "chart/bars/live_bar_series.h"
#include "script/el_indicator.h"
#include "script/el_parser.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"

namespace {

std::vector<Gpp_Bar> Bars(int n, std::int32_t start, int stepSeconds) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.time = start + i * stepSeconds;
    b.open = b.close = b.high = b.low = i;
    b.volume = 10 * i;
  }
  return bars;
}

constexpr std::int32_t kStart = 1704067200;  // 2024-01-01 00:00

TEST(ChartScope, ShiftKeepsScriptBarNumbersAfterDrops) {
  Gpp_LiveBarSeries series;
  series.assignBars(Bars(300, kStart, 60), 1);
  Gpp_ChartScope scope;
  scope.Snapshot(series);
  scope.OnDataReload();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(series.appendRate(1000 + i, 1000 + i, kStart + 60 * (300 + i)));
  scope.Snapshot(series);
  EXPECT_EQ(scope.Shift(), 5);
  EXPECT_EQ(scope.BarCount(), 305);
  EXPECT_EQ(scope.SeriesIndex(7), 2);
  EXPECT_EQ(scope.Close(7), 7);  // the bar the script knew as 7
  EXPECT_EQ(scope.SeriesIndex(3), 0);
  EXPECT_EQ(scope.SeriesIndex(-1), 0);
  EXPECT_EQ(scope.Close(304), 1004);
  scope.OnDataReload();
  EXPECT_EQ(scope.Shift(), 0);
  EXPECT_EQ(scope.BarCount(), 300);

  // A history series never drops bars.
  Gpp_ChartScope history;
  history.SetBars(Bars(10, kStart, 3600));
  EXPECT_EQ(history.Shift(), 0);
  EXPECT_EQ(history.BarCount(), 10);
  EXPECT_EQ(Gpp_SmallestBarStep(Bars(10, kStart, 3600)), 60);
}

TEST(ChartScope, BarWordsOverTheSnapshot) {
  using namespace script;
  Gpp_ChartScope scope;
  scope.SetBars(Bars(6, kStart + 9 * 3600 + 15 * 60, 3600));
  scope.SetPeriod(240);
  scope.SetInstrument("GBPUSD", 3, 0.0001);
  std::vector<std::string> errors;
  scope.SetErrorSink([&](int bar, const std::string& text) { errors.push_back(std::to_string(bar) + text); });

  EL_GetFunctionNames().Replace({"LASTCALCTIME", "DATACOMPRESSION"});
  EL_VedeRedovavuParser parser(
      "T", "Plot1(LastCalcTime); Plot2(DataCompression); Plot3(Close[1] + 1 Points); If CurrentBar = 5 Then Plot4(1 / 0 + Value1[1] - \"x\");",
      EL_ModeIndicator);
  EL_IndicatorContext context(parser.Parse());
  EL_RunState state = scope.Attach(context);
  const EL_RunOutcome outcome = context.GuardedFullRun(state);
  EXPECT_EQ(outcome.kind, EL_RunOutcome::Failed);
  EXPECT_EQ(outcome.bar, 5);
  EXPECT_EQ(errors, std::vector<std::string>{"5Wrong Exp Type"});
  // LASTCALCTIME is the time of the oldest bar.
  EXPECT_EQ(context.Plot(0).GetAt(3), 915);
  EXPECT_EQ(context.Plot(1).GetAt(3), 1);
  EXPECT_DOUBLE_EQ(*context.Plot(2).GetAt(3), 2.0001);
  EXPECT_EQ(scope.SymbolName(), "GBPUSD");

  scope.SetPeriod(1440);
  EXPECT_EQ(scope.DataCompression(), 2);
  scope.SetPeriod(0);
  EXPECT_EQ(scope.DataCompression(), 0);
}

// Bars whose four prices differ and move up and down.
std::vector<Gpp_Bar> VariedBars(int n) {
  std::vector<Gpp_Bar> bars = Bars(n, kStart, 60);
  for (int i = 0; i < n; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.open = 1.2 + 0.01 * std::sin(i * 0.7);
    b.close = 1.2 + 0.01 * std::cos(i * 0.3);
    b.high = std::max(b.open, b.close) + 0.001 * (i % 5);
    b.low = std::min(b.open, b.close) - 0.001 * (i % 3);
  }
  return bars;
}

TEST(ChartScope, BarValuesAreTheBarsOneByOne) {
  using script::EL_ChartScope;
  Gpp_LiveBarSeries series;
  series.assignBars(VariedBars(40), 1);
  Gpp_ChartScope scope;
  scope.Snapshot(series);
  scope.OnDataReload();
  // Five bars dropped since the reload: script bars 0..4 read the oldest.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(series.appendRate(1.3 + i * 0.01, 1.3 + i * 0.01, kStart + 60 * (40 + i)));
  scope.Snapshot(series);
  ASSERT_EQ(scope.Shift(), 5);
  const EL_ChartScope::BarValue values[] = {&EL_ChartScope::Open, &EL_ChartScope::Close, &EL_ChartScope::High,
                                            &EL_ChartScope::Low, &EL_ChartScope::Volume};
  for (const auto value : values) {
    for (int newest = 0; newest < scope.BarCount(); ++newest) {
      for (int count : {1, 2, 7, 64}) {
        if (newest - count + 1 < 0) continue;
        std::vector<double> window(static_cast<std::size_t>(count), -1);
        scope.BarValues(value, newest, count, window.data());
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(window[static_cast<std::size_t>(i)], (scope.*value)(newest - i)) << newest << " " << count << " " << i;
      }
    }
  }
}

// The series built-ins read a price's bars a window at a time: their values
// equal those of the same built-in over an expression read bar by bar, on
// every bar, with the same bars skipped at the start.
TEST(ChartScope, SeriesBuiltinsOverPricesEqualThemOverExpressions) {
  using namespace script;
  struct Case {
    const char* call;      // %s stands for the series
    const char* series;    // a price, read in windows
    const char* readOne;   // the same values read one by one
  };
  const Case cases[] = {
      {"Average(%s, 7)", "C", "C + 0"},
      {"Average(%s, 70)", "C[2]", "C[2] + 0"},  // two windows
      {"Average(%s, 300)", "C", "C + 0"},       // longer than the chart
      {"Summation(%s, 5)", "H", "H + 0"},
      {"WAverage(%s, 6)", "L", "L + 0"},
      {"StdDev(%s, 9)", "O", "O + 0"},
      {"AverageFC(%s, 4)", "C", "C + 0"},
      {"SummationFC(%s, 3)", "C[1]", "C[1] + 0"},
      {"LowestFC(%s, 5)", "L", "L + 0"},
      {"HighestFC(%s, 65)", "H", "H + 0"},
  };
  EL_GetFunctionNames().Replace(
      {"AVERAGE", "SUMMATION", "WAVERAGE", "STDDEV", "AVERAGEFC", "SUMMATIONFC", "LOWESTFC", "HIGHESTFC"});
  auto run = [](const std::string& text, std::vector<std::optional<double>>& plotted) {
    Gpp_LiveBarSeries series;
    series.assignBars(VariedBars(200), 1);
    Gpp_ChartScope scope;
    scope.Snapshot(series);
    scope.OnDataReload();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(series.appendRate(1.3 + i * 0.01, 1.3, kStart + 60 * (200 + i)));
    scope.Snapshot(series);
    EL_VedeRedovavuParser parser("T", text, EL_ModeIndicator);
    EL_IndicatorContext context(parser.Parse());
    EL_RunState state = scope.Attach(context);
    EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
    for (int bar = 0; bar < scope.BarCount(); ++bar) plotted.push_back(context.Plot(0).GetAt(bar));
    return context.EvaluatedBars();
  };
  for (const Case& c : cases) {
    auto text = [&](const char* series) {
      std::string call = c.call;
      call.replace(call.find("%s"), 2, series);
      return "Plot1(" + call + ");";
    };
    std::vector<std::optional<double>> windows, oneByOne;
    const int evaluated = run(text(c.series), windows);
    EXPECT_EQ(run(text(c.readOne), oneByOne), evaluated) << c.call << " " << c.series;
    EXPECT_EQ(windows, oneByOne) << c.call << " " << c.series;
  }
}

// The same bars answered only through the chart's virtual reads: no records
// described, so every price and the bar count are read by a call.
class VirtualReads : public script::EL_ChartScope {
 public:
  explicit VirtualReads(const Gpp_ChartScope& bars) : m_bars(bars) {}
  int BarCount() const override { return m_bars.BarCount(); }
  OleDateTime GetBarDateTime(int bar) const override { return m_bars.GetBarDateTime(bar); }
  double Open(int bar) const override { return m_bars.Open(bar); }
  double Close(int bar) const override { return m_bars.Close(bar); }
  double High(int bar) const override { return m_bars.High(bar); }
  double Low(int bar) const override { return m_bars.Low(bar); }
  double Volume(int bar) const override { return m_bars.Volume(bar); }
  double PipSize() const override { return m_bars.PipSize(); }

 private:
  const Gpp_ChartScope& m_bars;
};

// Operands are read inline where they are literals, plain numbers or prices
// (prices from the records the chart describes): every script gives the same
// plots, bit for bit, with the same bars run, skipped and ignored, as over a
// chart read only through calls. The live series dropped bars since its
// reload, so the first script bars share the oldest record.
TEST(ChartScope, ScriptsReadTheRecordsAsTheCallsGiveThem) {
  using namespace script;
  const char* const scripts[] = {
      "Plot1(C - C[1]); Plot2(O + H * L / C);",
      "Value1 = C[3]; Plot1(Value1 - L[2]); Plot2(-Value1 + 1 Points);",
      "Vars: Chg(0), Gain(0), Loss(0); Chg = C - C[1]; Gain = XAverage(IFF(Chg > 0, Chg, 0), 14); "
      "Loss = XAverage(IFF(Chg < 0, -Chg, 0), 14); If Loss = 0 Then Plot1(100) Else Plot1(100 - 100 / (1 + Gain / Loss));",
      "Plot1(XAverage(IFF(C > O, H - L, O - C), 5)); Plot2(AverageFC(C, 10) - Average(H[1], 4));",
      "If C = O Then Plot1(1) Else Plot1(-C); If H >= C[1] And L <= C[1] Then Plot2(H - L);",
      "Vars: X(0); X = X + C; Plot1(X / CurrentBar); Plot2(V + Volume[2]);",
      "Value2 = 2; Plot1(C[Value2] + O[Value2 - 1]);",  // displacements that are no literal
      "Plot1(C[-1] - O);",                                // the next bar: the last one is ignored
      "Plot1(C[150] + 1); Plot2(H[195]);",                 // too far back for most bars
      "Vars: S(0); S = C; Plot1(S[2] + S); Plot2(Summation(S, 3));",  // a series variable
  };
  for (const auto& name : EL_TheSystemScope().BuiltinNames()) EL_GetFunctionNames().Add(name);
  Gpp_LiveBarSeries series;
  series.assignBars(VariedBars(200), 1);
  Gpp_ChartScope records;
  records.SetInstrument("EURUSD", 1, 0.0001);
  records.Snapshot(series);
  records.OnDataReload();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(series.appendRate(1.3 + i * 0.01, 1.3, kStart + 60 * (200 + i)));
  records.Snapshot(series);
  ASSERT_EQ(records.Shift(), 3);
  VirtualReads calls(records);

  struct Result {
    EL_RunOutcome::Kind kind;
    int evaluated, ignored, skipped;
    std::vector<std::uint64_t> bits;  // of both plots on every bar; all ones where none
  };
  auto run = [](const char* text, EL_ChartScope& chart) {
    EL_VedeRedovavuParser parser("T", text, EL_ModeIndicator);
    EL_IndicatorContext context(parser.Parse());
    EL_RunState state;
    state.m_chart = &chart;
    state.m_context = &context;
    Result r{context.GuardedFullRun(state).kind, context.EvaluatedBars(), context.IgnoredBars(), context.m_skippedBars,
             {}};
    for (int plot = 0; plot < 2; ++plot)
      for (int bar = 0; bar < chart.BarCount(); ++bar) {
        const std::optional<double> v = context.Plot(plot).GetAt(bar);
        r.bits.push_back(v ? std::bit_cast<std::uint64_t>(*v) : ~std::uint64_t{0});
      }
    return r;
  };
  for (const char* text : scripts) {
    const Result fast = run(text, records), plain = run(text, calls);
    EXPECT_EQ(fast.kind, EL_RunOutcome::Completed) << text;
    EXPECT_EQ(fast.kind, plain.kind) << text;
    EXPECT_EQ(fast.evaluated, plain.evaluated) << text;
    EXPECT_EQ(fast.ignored, plain.ignored) << text;
    EXPECT_EQ(fast.skipped, plain.skipped) << text;
    EXPECT_GT(fast.evaluated + fast.ignored, 0) << text;
    EXPECT_EQ(fast.bits, plain.bits) << text;
  }
}

// Closes of very different sizes, so that adding a window in another order
// gives other bits.
std::vector<Gpp_Bar> UnevenBars(int n) {
  std::vector<Gpp_Bar> bars = VariedBars(n);
  for (int i = 0; i < n; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.close = (i % 7 == 0 ? 1e9 : 1.0) + 0.1 * std::sin(i * 1.3) + 1e-7 * i;
    b.high = b.close * 3 - 1e-3 * (i % 11);
  }
  return bars;
}

// Plotted values as bits (nothing plotted: a value no double has as bits).
std::vector<std::uint64_t> PlottedBits(const script::EL_IndicatorContext& context, int bars) {
  std::vector<std::uint64_t> bits;
  for (int bar = 0; bar < bars; ++bar) {
    const std::optional<double> value = context.Plot(0).GetAt(bar);
    bits.push_back(value ? std::bit_cast<std::uint64_t>(*value) : 0x7ff4dead0000beefull);
  }
  return bits;
}

// AVERAGE over a price makes the sums of a run of bars at once while the
// chart's bars stay as they are: every value has the bits of the same average
// over the price read one by one (`* 1` keeps every value's bits), through
// shifted live bars, lengths that change, the longest window made at once
// and one longer, a tick that changes the live bar and runs after new bars.
TEST(ChartScope, AveragesMadeAheadHaveTheBitsOfThoseReadOneByOne) {
  using namespace script;
  struct Case {
    const char* call;  // %s stands for the series
    const char* series;
  };
  const Case cases[] = {
      {"Average(%s, 1)", "C"},
      {"Average(%s, 5)", "C"},
      {"Average(%s, 20)", "C"},
      {"Average(%s, 20)", "C[3]"},
      {"Average(%s, 256)", "H"},
      {"Average(%s, 257)", "H"},
      {"Average(%s, 8 + Mod(CurrentBar, 3))", "C"},        // a new length every bar
      {"Average(%s, IFF(CurrentBar < 150, 5, 30))", "C"},  // one change of length
      {"Average(%s, 12) + Average(%s, 12)[2]", "C"},       // past values of the word
  };
  EL_GetFunctionNames().Replace({"AVERAGE", "MOD", "IFF"});
  struct Chart {
    Gpp_LiveBarSeries series;
    Gpp_ChartScope scope;
    explicit Chart(int n) {
      series.assignBars(UnevenBars(n), 1);
      scope.Snapshot(series);
      scope.OnDataReload();
      // Script bars 0..2 read the oldest bar.
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(series.appendRate(2.5 + i, 2.5 + i, kStart + 60 * (n + i)));
      scope.Snapshot(series);
    }
  };
  // Plots after a full run, after a tick on the live bar and an incremental
  // run, and after two new bars and a full run; on charts of eight sizes, so
  // that the sums made at once end on the live bar on some of them.
  auto run = [](const std::string& text) {
    std::vector<std::vector<std::uint64_t>> plotted;
    for (int bars = 300; bars < 308; ++bars) {
      Chart chart(bars);
      EL_VedeRedovavuParser parser("T", text, EL_ModeIndicator);
      EL_IndicatorContext context(parser.Parse());
      EL_RunState state = chart.scope.Attach(context);
      EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
      plotted.push_back(PlottedBits(context, chart.scope.BarCount()));
      chart.series.updateLastBar(7.25, 7.25, kStart + 60 * (bars + 2) + 30);
      chart.scope.Snapshot(chart.series);
      EXPECT_EQ(context.GuardedIncrementalRun(state).kind, EL_RunOutcome::Completed);
      plotted.push_back(PlottedBits(context, chart.scope.BarCount()));
      for (int i = 0; i < 2; ++i) EXPECT_TRUE(chart.series.appendRate(1e9 + i, 1e9 + i, kStart + 60 * (bars + 3 + i)));
      chart.scope.Snapshot(chart.series);
      EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
      plotted.push_back(PlottedBits(context, chart.scope.BarCount()));
    }
    return plotted;
  };
  for (const Case& c : cases) {
    auto text = [&](const std::string& series) {
      std::string call = c.call;
      for (std::size_t at; (at = call.find("%s")) != std::string::npos;) call.replace(at, 2, series);
      return "Plot1(" + call + ");";
    };
    const auto ahead = run(text(c.series));
    const auto oneByOne = run(text(std::string(c.series) + " * 1"));
    ASSERT_EQ(ahead.size(), oneByOne.size());
    for (std::size_t i = 0; i < ahead.size(); ++i)
      EXPECT_EQ(ahead[i], oneByOne[i]) << c.call << " " << c.series << " run " << i;
  }
}

// A chart's data mark: another with every change of its bars or of the
// script bar numbers that reach them, and never that of another chart.
TEST(ChartScope, DataMarkChangesWithTheBars) {
  Gpp_LiveBarSeries series;
  series.assignBars(Bars(20, kStart, 60), 1);
  Gpp_ChartScope scope, other;
  std::vector<std::uint64_t> marks{scope.DataMark(), other.DataMark()};
  scope.Snapshot(series);
  marks.push_back(scope.DataMark());
  scope.OnDataReload();
  marks.push_back(scope.DataMark());
  scope.SetBars(Bars(5, kStart, 60));
  marks.push_back(scope.DataMark());
  other.SnapshotOf(scope);
  marks.push_back(other.DataMark());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_NE(marks[i], 0u);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(marks[i], marks[j]) << i << " " << j;
  }
  // Reading changes nothing.
  (void)scope.Close(3);
  EXPECT_EQ(scope.DataMark(), marks[4]);
}

// PRINT lines in the order printed.
struct PrintedLines : script::EL_PrintOutput {
  void AppendOutput(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

TEST(ChartScope, PrintWritesToTheOutputTheHostSets) {
  using namespace script;
  Gpp_ChartScope scope;
  scope.SetBars(Bars(3, kStart, 60));
  EL_GetFunctionNames().Replace({"PRINT"});
  EL_VedeRedovavuParser parser("T", "Print(\"bar \", CurrentBar, \" \", C > 0);", EL_ModeIndicator);
  EL_IndicatorContext context(parser.Parse());
  EL_RunState state = scope.Attach(context);

  // No output yet: the lines go nowhere and the run goes on.
  EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
  EXPECT_EQ(context.EvaluatedBars(), 3);

  PrintedLines first, second;
  scope.SetPrintOutput(&first);
  EXPECT_EQ(scope.PrintOutput(), &first);
  EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
  EXPECT_EQ(first.lines, (std::vector<std::string>{"bar 1 false", "bar 2 true", "bar 3 true"}));

  // The calls bound by the first runs print to the output set now.
  scope.SetPrintOutput(&second);
  EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
  EXPECT_EQ(first.lines.size(), 3u);
  EXPECT_EQ(second.lines, first.lines);
}

}  // namespace
