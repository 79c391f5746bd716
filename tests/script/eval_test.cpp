// Evaluation of operators, statements, calls and variables over bars.
#include <gtest/gtest.h>

#include <atomic>

#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>

#include "script/el_context.h"
#include "script/el_nodes.h"
#include "script/el_script.h"
#include "tests/script/run_support.h"
#include "tests/script/script_test_support.h"

namespace script {
namespace {

EL_ExprPtr Str(const char* text) { return std::make_unique<ELang_StringLiteral>(text); }
EL_ExprPtr Bool(bool v) { return std::make_unique<ELang_BoolLiteral>(v); }
EL_ExprPtr Op(int op, EL_ExprPtr a, EL_ExprPtr b) {
  return std::make_unique<ELang_BinaryOp>(op, std::move(a), std::move(b));
}

// An expression that counts its evaluations (to see short-circuits).
struct Counting : ELang_Expression {
  int* count;
  explicit Counting(int* c) : count(c) {}
  int TypeId() const override { return EL_NodeBoolLiteral; }
  bool IsEqual(const ELang_Node*) const override { return false; }
  EL_NodePtr Clone(ELang_Script*) const override { return nullptr; }
  std::string ToSource() const override { return "counting"; }
  int ResultType() const override { return EL_TypeBool; }
  bool GetBool(EL_RunState&, int, EL_IndexList*) override {
    ++*count;
    return true;
  }
};

TEST(Eval, OperatorsByKind) {
  EL_RunState state;
  EXPECT_FALSE(Op(EL_OpEqual, Str("a"), Str("A"))->GetBool(state, 0, nullptr));
  EXPECT_TRUE(Op(EL_OpNotEqual, Str("a"), Str("A"))->GetBool(state, 0, nullptr));
  EXPECT_EQ(Op(EL_OpAdd, Str("a"), Str("b"))->GetString(state, 0, nullptr), "ab");
  EXPECT_EQ(ErrorText([&] { Op(EL_OpSubtract, Str("a"), Str("b"))->GetString(state, 0, nullptr); }), "Wrong Bin Op");
  EXPECT_EQ(ErrorText([&] { Op(EL_OpEqual, Num(1), Bool(true))->GetBool(state, 0, nullptr); }), "Types Mismatch");
  EXPECT_EQ(ErrorText([&] { Op(EL_OpLess, Str("a"), Num(1))->GetBool(state, 0, nullptr); }), "Wrong Exp Type");
  EXPECT_EQ(ErrorText([&] { Op(EL_OpAdd, Num(1), Num(2))->GetBool(state, 0, nullptr); }), "Wrong Bin Op");
  EXPECT_EQ(ErrorText([&] { Op(EL_OpLess, Num(1), Num(2))->GetNumber(state, 0, nullptr); }), "Wrong Bin Op");
  EXPECT_EQ(ErrorText([&] { Op(12, Num(1), Num(2))->GetBool(state, 0, nullptr); }), "Wrong Bin Op");
  EXPECT_TRUE(std::isinf(Op(EL_OpDivide, Num(1), Num(0))->GetNumber(state, 0, nullptr)));
  EXPECT_TRUE(Op(EL_OpEqual, Bool(true), Bool(true))->GetBool(state, 0, nullptr));
  EXPECT_TRUE(Op(EL_OpGreaterEqual, Num(2), Num(2))->GetBool(state, 0, nullptr));
  EXPECT_EQ(Op(EL_OpMultiply, Num(3), Op(EL_OpSubtract, Num(5), Num(1)))->GetNumber(state, 0, nullptr), 12);
}

TEST(Eval, AndOrStopEarly) {
  EL_RunState state;
  int count = 0;
  EXPECT_FALSE(Op(EL_OpAnd, Bool(false), std::make_unique<Counting>(&count))->GetBool(state, 0, nullptr));
  EXPECT_TRUE(Op(EL_OpOr, Bool(true), std::make_unique<Counting>(&count))->GetBool(state, 0, nullptr));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Op(EL_OpAnd, Bool(true), std::make_unique<Counting>(&count))->GetBool(state, 0, nullptr));
  EXPECT_EQ(count, 1);
}

// A number that grows on every read while answering a literal's type id, as
// nodes standing for others do.
struct Ticking : ELang_Expression {
  double value = 0;
  int TypeId() const override { return EL_NodeNumericLiteral; }
  bool IsEqual(const ELang_Node*) const override { return false; }
  EL_NodePtr Clone(ELang_Script*) const override { return nullptr; }
  std::string ToSource() const override { return "ticking"; }
  int ResultType() const override { return EL_TypeNumber; }
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return ++value; }
};

TEST(Eval, OperandsAreReadOnEveryEvaluation) {
  // Only real literals may be read once: a look-alike is read every time.
  EL_RunState state;
  const auto sum = Op(EL_OpAdd, Num(1), std::make_unique<Ticking>());
  EXPECT_EQ(sum->GetNumber(state, 0, nullptr), 2);
  EXPECT_EQ(sum->GetNumber(state, 0, nullptr), 3);
  const auto less = Op(EL_OpLess, std::make_unique<Ticking>(), Num(2));
  EXPECT_TRUE(less->GetBool(state, 0, nullptr));
  EXPECT_FALSE(less->GetBool(state, 0, nullptr));
}

TEST(Eval, PointsUseTheChartsPipSize) {
  TestChart chart = TestChart::Count(1);
  EL_RunState state;
  state.m_chart = &chart;
  ELang_Points points(1, Num(2));
  EXPECT_DOUBLE_EQ(points.GetNumber(state, 0, nullptr), 0.0002);
  ELang_Points negated(0, std::make_unique<ELang_Points>(1, Num(2)));
  EXPECT_DOUBLE_EQ(negated.GetNumber(state, 0, nullptr), -0.0002);
}

// Statements and whole scripts over bars: the plotted values per bar ("-"
// where none), or the error the run ended with.
struct ScriptCase {
  const char* source;
  int bars;
  const char* plot;   // PLOT1 per bar
  const char* error;  // "" when the run completes
};

TEST(Eval, ScriptsOverBars) {
  const ScriptCase cases[] = {
      // FOR: a limit below the start runs nothing but assigns the start.
      {"Value1 = 0; For Value2 = 5 To 3 Begin Value1 = Value1 + 1; End; Plot1(Value1 * 10 + Value2);", 1, "5", ""},
      {"Value1 = 0; For Value2 = 1 To 3 Begin Value1 = Value1 + Value2; End; Plot1(Value1 * 10 + Value2);", 1,
       "64", ""},
      {"Value1 = 0; For Value2 = 3 DownTo 1 Begin Value1 = Value1 + 1; End; Plot1(Value2);", 1, "0", ""},
      {"Value1 = 0; While Value1 < 4 Begin Value1 = Value1 + 1; End; Plot1(Value1);", 1, "4", ""},
      {"If Close > 2 Then Plot1(1) Else Plot1(0);", 4, "0 0 1 1", ""},
      // Reading the past promotes a variable: Value1[1] is the previous bar's.
      {"Value1 = Close; Plot1(Value1[1]);", 4, "- 1 2 3", ""},
      // A series not assigned on a bar keeps the previous bar's value.
      {"If Close <= 2 Then Value1 = Close; Plot1(Value1 + Value1[1] * 0);", 4, "- 2 2 2", ""},
      // Bars ago of a reference inside a call evaluated some bars ago adds up;
      // a call's own bars-ago expression is evaluated at the caller's offset.
      {"Value1 = Close; Plot1(Close[Value1[1] - Value1[2]]);", 5, "- - 2 3 4", ""},
      {"Plot1(Close[1] + Close[2]);", 4, "- - 3 5", ""},
      {"Condition5 = Close > 1; Value99 = 3; ValueX = 4; If Condition5 Then Plot1(Value99 + ValueX);", 2, "- 7", ""},
      {"Plot1(\"a\" - \"b\");", 2, "- -", "Wrong Exp Type"},
      {"Array: A[3, 4](0); A[2, 3] = 7; Plot1(A[2, 3]);", 1, "7", ""},
      // Declared sizes get one more element each (indices 0..size).
      {"Array: A[3, 4](0); A[3, 4] = 2; Plot1(A[3, 4]);", 1, "2", ""},
      {"Array: A[3, 4](0); Plot1(A[3, 5]);", 1, "-", "Неправильный индекс"},
      {"Plot1(1 / 0);", 1, "inf", ""},
      // A literal beside "=" or "<>" still meets the other side's type.
      {"Condition1 = Close > 1; If Condition1 = 1 Then Plot1(1);", 1, "-", "Types Mismatch"},
      {"Condition1 = Close > 1; If 1 <> Condition1 Then Plot1(1);", 1, "-", "Types Mismatch"},
      {"If Close = 2 Then Plot1(1) Else If 3 <> Close Then Plot1(0);", 4, "0 1 - 0", ""},
      // Literal bars ago count whole bars, as computed ones do.
      {"Plot1(Close[1.7] * 10 + Close[0.2]);", 3, "- 12 23", ""},
      {"Value1 = Close; Plot1(Value1[1.9] + Value1 + Value1[2 - 1]);", 3, "- 4 7", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    IndicatorRun run(c.source, TestChart::Count(c.bars));
    run.Run();
    if (*c.plot) {
      EXPECT_EQ(run.Plot(), c.plot);
    }
    EXPECT_EQ(run.outcome.text, c.error);
    EXPECT_EQ(run.outcome.kind, *c.error ? EL_RunOutcome::Failed : EL_RunOutcome::Completed);
    if (*c.error) {
      EXPECT_EQ(run.context.errors.size(), 1u);
    }
  }
}

TEST(Eval, UnknownWordFailsWhenCallsAreBound) {
  // A name the parser takes for a function but no scope knows.
  IndicatorRun run("If CurrentBar > 1 Then Plot1(NoSuchWord(1));", TestChart::Count(3), {"NOSUCHWORD"});
  run.Run();
  EXPECT_EQ(run.outcome.text, "Undef Func NOSUCHWORD");
  EXPECT_EQ(run.outcome.bar, 0);
  // The scope that knows a name may still give no word.
  struct Empty : EL_WordFactory {
    std::unique_ptr<EL_Word> Create() override { return nullptr; }
  };
  IndicatorRun none("Plot1(NoSuchWord(1));", TestChart::Count(3), {"NOSUCHWORD"});
  none.system.Register("NOSUCHWORD", std::make_unique<Empty>());
  none.Run();
  EXPECT_EQ(none.outcome.text, "Can't resolve func: NOSUCHWORD");
}

TEST(Eval, UndeclaredNameStopsTheRun) {
  // The parser refuses it; a reference built by hand fails at run time.
  EL_RunState state;
  ELang_Script root("T");
  ELang_NameRef ref(&root, "OTHER");
  EXPECT_EQ(ErrorText([&] { ref.GetNumber(state, 0, nullptr); }), "Var Undefined");
}

TEST(Eval, SkippedBarsMoveBarNumber) {
  // BARNUMBER is a context word the parser knows only as a function name.
  IndicatorRun run("Plot1(Close[5]); Plot2(CurrentBar); Plot3(BarNumber[2]);", TestChart::Count(8), {"BARNUMBER"});
  run.Run();
  EXPECT_EQ(run.Plot(0), "- - - - - 1 2 3");
  EXPECT_EQ(run.Plot(1), "- - - - - 1 2 3");
  EXPECT_EQ(run.Plot(2), "- - - - - -1 0 1");
  EXPECT_EQ(run.context.barNumbers, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 3}));
  EXPECT_EQ(run.context.m_skippedBars, 5);
  EXPECT_EQ(run.context.EvaluatedBars(), 3);
  EXPECT_EQ(run.context.CurrentBar(), 7);
}

TEST(Eval, SeriesHistoryLimits) {
  // X[1024] is before the run for 1024 bars, then older than the ring.
  IndicatorRun far("Value1 = Close; Plot1(Value1[1024]);", TestChart::Count(1100));
  far.Run();
  EXPECT_EQ(far.outcome.kind, EL_RunOutcome::Failed);
  EXPECT_EQ(far.outcome.errorKind, "EL_Exception_OutOfHistory");
  EXPECT_EQ(far.outcome.bar, 1024);
  EXPECT_EQ(far.context.m_skippedBars, 1024);

  IndicatorRun edge("Value1 = Close; Plot1(Value1[1023]);", TestChart::Count(1030));
  edge.Run();
  EXPECT_EQ(edge.outcome.kind, EL_RunOutcome::Completed);
  EXPECT_FALSE(edge.PlotAt(0, 1022));
  EXPECT_EQ(edge.PlotAt(0, 1023), 1.0);
  EXPECT_EQ(edge.PlotAt(0, 1029), 7.0);
}

// A numeric series read by its name (no displacement, or a literal one)
// goes straight to its ring: every run gives what the same script gives
// through the variable's own reads (a displacement that is no literal): the
// same plots to the bit, the same skipped bars and the same end.
TEST(Eval, SeriesReadByNameAsThroughTheVariable) {
  struct Case {
    const char* byName;
    const char* throughVariable;
    EL_RunOutcome::Kind end;
  };
  const Case cases[] = {
      {"Vars: F(0); F = Close * 1.37 + F[1]; Plot1(F + F[1] - F[3]);",
       "Vars: F(0); F = Close * 1.37 + F[1 - 0]; Plot1(F[1 - 1] + F[2 - 1] - F[1 + 2]);", EL_RunOutcome::Completed},
      // Assigned on some bars only: the others carry the last value.
      {"Vars: F(7), K(0); K = K + 1; If K = 3 Then Begin F = Close / 3; K = 0; End; Plot1(F[2] * 10 + F);",
       "Vars: F(7), K(0); K = K + 1; If K = 3 Then Begin F = Close / 3; K = 0; End; Plot1(F[1 + 1] * 10 + F[0 + 0]);",
       EL_RunOutcome::Completed},
      // Before the run's first bar the bars are skipped.
      {"Vars: F(0); F = High - Low + CurrentBar; Plot1(F[5]);",
       "Vars: F(0); F = High - Low + CurrentBar; Plot1(F[10 - 5]);", EL_RunOutcome::Completed},
      // Older than the ring: the run ends.
      {"Vars: F(0); F = Close; If CurrentBar > 1030 Then Plot1(F[1024]) Else Plot1(F);",
       "Vars: F(0); F = Close; If CurrentBar > 1030 Then Plot1(F[1000 + 24]) Else Plot1(F[0 * 1]);",
       EL_RunOutcome::Failed},
      // Crossings read each side now and a bar ago.
      {"Vars: F(0), S(0); F = Close; S = Close[2]; Value1 = 0; If F Crosses Above S Then Value1 = 1; "
       "If F Crosses Below S Then Value1 = -1; Plot1(Value1);",
       "Vars: F(0), S(0); F = Close; S = Close[2]; Value1 = 0; If F[0 * 1] > S[0 * 1] And F[1 * 1] <= S[1 * 1] Then "
       "Value1 = 1; If F[0 * 1] < S[0 * 1] And F[1 * 1] >= S[1 * 1] Then Value1 = -1; Plot1(Value1);",
       EL_RunOutcome::Completed},
  };
  std::vector<double> closes;
  for (int i = 0; i < 1100; ++i) closes.push_back(1.3 + 0.01 * std::sin(i * 0.37) + (i % 9 == 0 ? 1e6 : 0));
  auto bits = [](const std::optional<double>& v) {
    return v ? std::bit_cast<std::uint64_t>(*v) : 0x7ff4dead0000beefull;
  };
  auto run = [&](const char* source) {
    IndicatorRun indicator(source, TestChart::Closes(closes));
    indicator.Run();
    std::vector<std::uint64_t> plotted;
    for (int bar = 0; bar < indicator.chart.BarCount(); ++bar) plotted.push_back(bits(indicator.PlotAt(0, bar)));
    std::string end = std::to_string(indicator.outcome.kind) + " " + std::to_string(indicator.outcome.bar) + " " +
                      indicator.outcome.errorKind + " " + std::to_string(indicator.context.m_skippedBars) + " " +
                      std::to_string(indicator.context.EvaluatedBars());
    return std::make_pair(plotted, end);
  };
  for (const Case& c : cases) {
    const auto byName = run(c.byName);
    const auto through = run(c.throughVariable);
    EXPECT_EQ(byName.second, through.second) << c.byName;
    EXPECT_EQ(byName.second.front() - '0', c.end) << byName.second << " " << c.byName;
    EXPECT_EQ(byName.first, through.first) << c.byName;
  }

  // Written by its name: the value stored at the bar, the same arithmetic
  // done here, and carried over the bars it is not written on.
  IndicatorRun written(
      "Vars: F(7), K(0); K = K + 1; If K = 3 Then Begin F = Close / 3 + F[1]; K = 0; End; Plot1(F[0 + 0]);",
      TestChart::Closes(closes));
  written.Run();
  ASSERT_EQ(written.outcome.kind, EL_RunOutcome::Completed)
      << written.outcome.bar << written.outcome.errorKind << written.outcome.text;
  double f = 7;
  for (int bar = 0; bar < written.chart.BarCount(); ++bar) {
    if ((bar + 1) % 3 == 0) f = closes[static_cast<std::size_t>(bar)] / 3 + f;
    ASSERT_EQ(bits(written.PlotAt(0, bar)), bits(f)) << bar;
  }
}

TEST(Eval, ExecutionErrorEndsTheRunAtItsBar) {
  IndicatorRun run("Array: A[3](0); If CurrentBar = 11 Then Plot1(A[5]) Else Plot1(Close);", TestChart::Count(20));
  run.Run();
  EXPECT_EQ(run.outcome.bar, 10);
  EXPECT_EQ(run.context.errors, (std::vector<std::string>{"10: " + EL_TextWrongIndex()}));
  EXPECT_EQ(run.context.barNumbers.size(), 11u);  // nothing after bar 10
  EXPECT_FALSE(run.PlotAt(0, 11));
}

TEST(Eval, EmptyChartRunsNothing) {
  IndicatorRun run("Plot1(Close);", TestChart::Count(0));
  run.Run();
  EXPECT_EQ(run.outcome.kind, EL_RunOutcome::Completed);
  EXPECT_EQ(run.context.CurrentBar(), -1);
  EXPECT_TRUE(run.context.events.empty());
}

TEST(Eval, IncrementalRuns) {
  IndicatorRun run("Value1 = Value1 + 1; Value2 = Close; Plot1(Value1); Plot2(Value2[1] + 0);",
                   TestChart::Count(3));
  // Before any full run there is no bar to continue from.
  run.context.IncrementalRun(run.state);
  EXPECT_TRUE(run.context.events.empty());

  run.Run();
  EXPECT_EQ(run.context.events, (std::vector<std::string>{"open 0", "prices 0", "run 0", "close 0", "open 1",
                                                          "prices 1", "run 1", "close 1", "open 2 live", "run 2"}));
  run.context.events.clear();
  run.context.IncrementalRun(run.state);  // no new bar: the last bar again
  EXPECT_EQ(run.context.events, (std::vector<std::string>{"prices 2 live", "run 2"}));
  // A simple variable keeps what the last evaluation left; a series starts
  // again from the previous bar.
  EXPECT_EQ(run.PlotAt(0, 2), 4.0);
  EXPECT_EQ(run.PlotAt(1, 2), 2.0);

  run.chart.bars.push_back(run.chart.bars.back());
  run.chart.bars.push_back(run.chart.bars.back());
  run.context.events.clear();
  run.context.IncrementalRun(run.state);
  EXPECT_EQ(run.context.events, (std::vector<std::string>{"run 2", "close 2", "open 3 live", "run 3", "close 3",
                                                          "open 4 live", "run 4"}));
}

TEST(Eval, StopEndsEndlessLoopsAndFullRuns) {
  for (const char* source : {"While True Begin End;", "For Value1 = 1 To 1000000000 Begin End;"}) {
    IndicatorRun run(source, TestChart::Count(5));
    // A full run clears an earlier request as it starts, so the request is
    // made again until the run has ended: one of them lands inside it
    // however late the run gets going.
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
      while (!ended) {
        run.context.RequestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    run.Run();
    ended = true;
    stopper.join();
    EXPECT_EQ(run.outcome.kind, EL_RunOutcome::Stopped) << source;
    EXPECT_EQ(run.outcome.bar, 0);
  }
}

}  // namespace
}  // namespace script

namespace script {
namespace {

struct StepHook : EL_DebugHook {
  std::vector<std::string> steps;
  int returns = 0;
  bool OnNode(EL_RunState&, const ELang_Node* node) override {
    steps.push_back(node ? node->Label() : "?");
    return true;
  }
  void OnCall(EL_RunState&, const std::string&, bool) override {}
  void OnReturn(EL_RunState&, EL_Word*) override { ++returns; }
  bool StepsOver() override { return true; }
  void OnError() override { steps.push_back("skipped"); }
  void OnNewBar() override { steps.push_back("bar"); }
};

TEST(Eval, MissedBarsCarryTheLastSeriesValue) {
  // A root that does not run on some bars (a signal after a failing one)
  // finds its series holding the last value over them.
  TestChart chart = TestChart::Count(8);
  EL_ExecutionContext context;
  EL_RunState state;
  state.m_chart = &chart;
  state.m_context = &context;
  auto root = ParseScript("T", "Value1 = Close; Value2 = Value1[1];");
  context.Reset(state);
  root->BeginRun(state);
  for (const int bar : {0, 1, 2, 6}) {
    context.m_currentBar = bar;
    if (bar == 0) {
      EXPECT_THROW(root->Execute(state), EL_Exception_OutOfFunction);
      continue;
    }
    root->Execute(state);
  }
  ELang_Variable* value1 = root->FindVariable("VALUE1");
  EXPECT_EQ(root->FindVariable("VALUE2")->GetNumber(state, 0, nullptr), 3);  // bar 5 carried bar 2's
  EXPECT_EQ(value1->GetNumber(state, 2, nullptr), 3);
  EXPECT_EQ(value1->GetNumber(state, 0, nullptr), 7);
}

TEST(Eval, DebuggerSeesStatementsAndLoopPasses) {
  IndicatorRun run("Value1 = 0; While Value1 < 2 Begin Value1 = Value1 + 1; End; Plot1(Close[1]);",
                   TestChart::Count(2));
  StepHook hook;
  run.state.m_hook = &hook;
  run.Run();
  EXPECT_EQ(hook.steps,
            (std::vector<std::string>{"bar", "VALUE1 = 0", "WHILE VALUE1 < 2", "VALUE1 = VALUE1 + 1",
                                      "WHILE VALUE1 < 2", "VALUE1 = VALUE1 + 1", "WHILE VALUE1 < 2",
                                      "PLOT1(CLOSE[1])", "skipped", "bar", "VALUE1 = 0", "WHILE VALUE1 < 2",
                                      "VALUE1 = VALUE1 + 1", "WHILE VALUE1 < 2", "VALUE1 = VALUE1 + 1",
                                      "WHILE VALUE1 < 2", "PLOT1(CLOSE[1])"}));
  EXPECT_GT(hook.returns, 0);  // the hook is attached again after each call
  EXPECT_EQ(run.state.m_hook, &hook);
}

// Switches DATA2 to a second chart whose bars are a tenth of the first's.
struct StreamSwitch : EL_DataStreamSwitch {
  TestChart second = TestChart::Closes({0.1, 0.2, 0.3, 0.4});
  EL_RunState& ForStream(int, EL_RunState& from) override {
    from.m_chart = &second;
    from.m_context->m_currentBar = from.m_context->m_currentBar / 2;
    return from;
  }
};

TEST(Eval, DataStreamCallsSwitchAndRestore) {
  IndicatorRun run("Plot1(Close Data2); Plot2(Close); Plot3(Close[1] Data2);", TestChart::Count(4));
  StreamSwitch streams;
  run.state.m_streams = &streams;
  run.Run();
  EXPECT_EQ(run.Plot(0), "0.1 0.1 0.2 0.2");
  EXPECT_EQ(run.Plot(1), "1 2 3 4");
  EXPECT_EQ(run.Plot(2), "- - 0.1 0.1");
  EXPECT_EQ(run.context.StreamFirstBar(2), 2);  // bars 0 and 1 were skipped on stream 2
}

TEST(Eval, WatchCallsBindOnce) {
  IndicatorRun run("Value1 = Close;", TestChart::Count(3));
  run.Run();
  run.context.m_script = run.context.Program();
  EL_ExprPtr watch = EL_ParseWatchExpression(run.context, "Value1 + Close[1]");
  ASSERT_NE(watch, nullptr);
  run.context.Program()->BindWatchCalls(run.state);
  EXPECT_TRUE(run.context.Program()->WatchCalls().empty());
  EXPECT_EQ(watch->GetNumber(run.state, 0, nullptr), 5);
}

}  // namespace
}  // namespace script
