// The compiled form of expressions: the same values, bit for bit, the same
// errors and the same order of reads as the tree gives them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/el_nodes.h"
#include "script/el_program.h"
#include "script/el_system_scope.h"
#include "tests/script/builtin_test_support.h"
#include "tests/script/run_support.h"
#include "tests/script/script_test_support.h"

namespace script {
// Named, not anonymous: the folder's test files are compiled together, and
// the helpers here share their names with others'.
namespace compiled_program_test {

EL_ExprPtr Str(const char* text) { return std::make_unique<ELang_StringLiteral>(text); }
EL_ExprPtr Bool(bool v) { return std::make_unique<ELang_BoolLiteral>(v); }
EL_ExprPtr Op(int op, EL_ExprPtr a, EL_ExprPtr b) {
  return std::make_unique<ELang_BinaryOp>(op, std::move(a), std::move(b));
}
EL_ExprPtr Minus(EL_ExprPtr a) { return std::make_unique<ELang_Points>(0, std::move(a)); }

// The value (its bits) or the error, as text.
std::string Outcome(const std::function<double()>& evaluate) {
  try {
    const double v = evaluate();
    return std::to_string(std::bit_cast<std::uint64_t>(v));
  } catch (const EL_Exception_ExecutionError& e) {
    return "error " + e.Message();
  }
}

struct ExpressionCase {
  const char* what;
  std::function<EL_ExprPtr(std::string* log)> make;
  bool asBool;
};

TEST(CompiledProgram, GivesTheTreesValuesErrorsAndOrderOfReads) {
  auto logged = [](double v, const char* tag, std::string* log) { return std::make_unique<Logged>(v, tag, log); };
  const ExpressionCase cases[] = {
      {"literals folded into the operators, the order of operations kept",
       [](std::string*) {
         return Op(EL_OpSubtract, Num(100),
                   Op(EL_OpDivide, Num(100), Op(EL_OpAdd, Num(1), Op(EL_OpDivide, Num(0.3), Num(0.7)))));
       },
       false},
      {"operands read left before right",
       [&](std::string* log) {
         return Op(EL_OpMultiply, Op(EL_OpSubtract, logged(0.1, "a", log), logged(0.7, "b", log)),
                   Op(EL_OpAdd, logged(3, "c", log), Minus(logged(1e-9, "d", log))));
       },
       false},
      {"0 / 0 compared: equal is false, unequal true",
       [](std::string*) {
         return Op(EL_OpOr, Op(EL_OpEqual, Op(EL_OpDivide, Num(0), Num(0)), Num(0)),
                   Op(EL_OpNotEqual, Num(1), Op(EL_OpDivide, Num(0), Num(0))));
       },
       true},
      {"1 / 0 and unary minus", [](std::string*) { return Minus(Op(EL_OpDivide, Num(1), Num(0))); }, false},
      {"texts compared by the node, right operand first",
       [&](std::string*) { return Op(EL_OpAnd, Op(EL_OpNotEqual, Str("a"), Str("A")), Op(EL_OpEqual, Str("b"), Str("b"))); },
       true},
      {"true/false compared", [](std::string*) { return Op(EL_OpEqual, Bool(true), Op(EL_OpLess, Num(1), Num(2))); },
       true},
      {"a number literal beside a true/false", [](std::string*) { return Op(EL_OpEqual, Bool(true), Num(1)); }, true},
      {"a text in arithmetic", [](std::string*) { return Op(EL_OpAdd, Num(1), Op(EL_OpSubtract, Str("a"), Num(2))); },
       false},
      {"a comparison read as a number", [](std::string*) { return Op(EL_OpAdd, Num(1), Op(EL_OpLess, Num(1), Num(2))); },
       false},
      {"arithmetic read as true/false", [](std::string*) { return Op(EL_OpOr, Bool(false), Op(EL_OpAdd, Num(1), Num(2))); },
       true},
      {"AND and OR stop early",
       [&](std::string* log) {
         return Op(EL_OpOr, Op(EL_OpAnd, logged(0, "a", log), logged(1, "b", log)),
                   Op(EL_OpOr, logged(1, "c", log), logged(1, "d", log)));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EL_RunState state;
    std::string treeLog, programLog;
    EL_ExprPtr tree = c.make(&treeLog);
    EL_ExprPtr compiled = c.make(&programLog);
    std::unique_ptr<EL_Program> program =
        c.asBool ? EL_Program::CompileBool(*compiled) : EL_Program::CompileNumber(*compiled);
    ASSERT_TRUE(program);
    const std::string expected = Outcome([&] {
      return c.asBool ? (tree->GetBool(state, 0, nullptr) ? 1.0 : 0.0) : tree->GetNumber(state, 0, nullptr);
    });
    const std::string actual =
        Outcome([&] { return c.asBool ? (program->Bool(state, 0) ? 1.0 : 0.0) : program->Number(state, 0); });
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(programLog, treeLog);
  }
}

TEST(CompiledProgram, SingleOperandsAndLongOrDeepExpressionsStayWithTheTree) {
  EXPECT_FALSE(EL_Program::CompileNumber(*Num(1)));
  EXPECT_FALSE(EL_Program::CompileBool(*Bool(true)));
  EL_ExprPtr deep = Num(1);
  for (int i = 0; i < EL_Program::kDepth + 5; ++i) deep = Op(EL_OpAdd, Num(1), std::move(deep));
  EXPECT_FALSE(EL_Program::CompileNumber(*deep));
  // A chain that nests on the left needs no stack but as many steps.
  EL_ExprPtr chain = Num(1);
  for (int i = 0; i < EL_Program::kMaxNodes; ++i) chain = Op(EL_OpAdd, std::move(chain), Num(1));
  EXPECT_FALSE(EL_Program::CompileNumber(*chain));
}

// A word that answers 42 whatever its arguments, registered as IFF.
class FortyTwo : public EL_BuiltinWord {
 public:
  FortyTwo() : EL_BuiltinWord("IFF") {}
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return 42; }
};

// Scripts with the built-ins over bars whose closes are 1, 2, 3, ...
struct BuiltinRun : IndicatorRun {
  BuiltinRun(const std::string& source, int bars, bool ownIff = false)
      : IndicatorRun(source, TestChart::Count(bars), EL_TheSystemScope().BuiltinNames()) {
    state.m_systemScope = &EL_TheSystemScope();
    if (ownIff) context.RegisterWord("IFF", [] { return std::make_unique<FortyTwo>(); });
  }
};

TEST(CompiledProgram, ScriptsOverBars) {
  struct Case {
    const char* source;
    int bars;
    bool ownIff;
    const char* plot;
  };
  const Case cases[] = {
      {"Value1 = 1 + IFF(Close > 2, Close, -Close); Plot1(Value1);", 4, false, "0 -1 4 5"},
      // IFF bound to another word: the word decides.
      {"Value1 = 1 + IFF(Close > 2, Close, -Close); Plot1(Value1);", 2, true, "43 43"},
      // Only the chosen operand is evaluated: the text is never read as a number.
      {"Vars: T(\"a\"), X(3); Value1 = IFF(Close > 0, -X, T) + IFF(Close < 2, Close, -X); Plot1(Value1);", 3, false,
       "-2 -6 -6"},
      // A compiled argument read some bars ago.
      {"Value1 = AverageFC(IFF(Close > 2, Close, 0), 2); Plot1(Value1);", 5, false, "- 0 1.5 3.5 4.5"},
      {"Vars: Chg(0), Up(0); Chg = Close - Close[1]; Up = XAverage(IFF(Chg > 0, Chg, 0), 3); "
       "If Up = 0 Then Value1 = 100 Else Value1 = 100 - 100 / (1 + Up / Chg); Plot1(Value1);",
       3, false, "- 50 50"},
      {"Vars: T(\"a\"); If T = \"a\" And Close <> 2 Then Plot1(1) Else Plot1(0);", 3, false, "1 0 1"},
      {"Condition1 = Close > 1; If Condition1 = True Or Close = 1 Then Value1 = Close * 2; Plot1(Value1);", 2, false, "2 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    BuiltinRun run(c.source, c.bars, c.ownIff);
    run.Run();
    EXPECT_EQ(run.outcome.kind, EL_RunOutcome::Completed) << run.outcome.text;
    EXPECT_EQ(run.Plot(), c.plot);
  }
}

// A debugger that only listens: with it attached every statement and call
// runs through its node, the general path the compiled one must match.
struct ListeningHook : EL_DebugHook {
  bool OnNode(EL_RunState&, const ELang_Node*) override { return false; }
  void OnCall(EL_RunState&, const std::string&, bool) override {}
  void OnReturn(EL_RunState&, EL_Word*) override {}
  bool StepsOver() override { return false; }
  void OnError() override {}
  void OnNewBar() override {}
};

// Plots 1..3 of every bar (the values' bits), the skipped bars, the errors
// and how the run ended.
std::string RunOutcome(const std::string& source, const std::vector<double>& closes, EL_DebugHook* hook) {
  IndicatorRun run(source, TestChart::Closes(closes), EL_TheSystemScope().BuiltinNames());
  run.state.m_systemScope = &EL_TheSystemScope();
  run.state.m_hook = hook;
  run.Run();
  std::string text = std::to_string(static_cast<int>(run.outcome.kind)) + " " + run.outcome.text + "\n";
  for (int plot = 0; plot < 3; ++plot) {
    for (int bar = 0; bar < static_cast<int>(closes.size()); ++bar) {
      const auto v = run.PlotAt(plot, bar);
      text += v ? std::to_string(std::bit_cast<std::uint64_t>(*v)) + " " : "- ";
    }
    text += "\n";
  }
  for (int n : run.context.barNumbers) text += std::to_string(n) + " ";
  for (const auto& e : run.context.errors) text += "\n" + e;
  return text;
}

TEST(CompiledProgram, StatementsAndSeriesBuiltinsGiveTheGeneralPathsResults) {
  const double nan = std::nan("");
  const std::vector<double> moves = {1.25, 1.2513, 1.2507, 1.2507, 1.2521, 1.2498, 1.2466, 1.2502, 1.2531, 1.2529,
                                     1.2544, 1.2512, 1.2512, 1.2550, 1.2561};
  const std::vector<double> withNan = {1, 2, nan, 4, 3, nan, nan, 5, 6, 2};
  // NaNs of both signs, so that a sum or product of two NaNs shows which
  // operand's it kept.
  const std::vector<double> signedNan = {1, nan, -nan, 2, -nan, nan, nan, 3, -nan, 4};
  const char* const sources[] = {
      // The ratio of two smoothed moves: the first bar skipped (C[1]), the
      // smoothing's first bars, IFF inside, IF ... ELSE between stores.
      "Vars: Chg(0), Gain(0), Loss(0); Chg = C - C[1]; "
      "Gain = XAverage(IFF(Chg > 0, Chg, 0), 4); Loss = XAverage(IFF(Chg < 0, -Chg, 0), 4); "
      "If Loss = 0 Then Value1 = 100 Else Value1 = 100 - 100 / (1 + Gain / Loss); Plot1(Value1); Plot2(Gain);",
      // Past values of compiled variables (series stores), of a smoothing
      // and of a smoothing of a smoothing; one read some bars ago by another
      // built-in; the same call twice (one word).
      "Vars: S(0), T(0); S = C * 2; T = S[1] + S[2]; Value1 = XAverage(C, 3); Value2 = Value1[1] - XAverage(C, 3)[2]; "
      "Plot1(T); Plot2(Value2 + XAverage(XAverage(C, 3), 2)); Plot3(AverageFC(XAverage(C, 3), 2) + XAverage(C, 3));",
      // Lengths that change from bar to bar; a length of 0, 1 and a negative one.
      "Value1 = XAverage(C, IFF(C > 1.252, 5, 2)); Value2 = AverageFC(C, IFF(CurrentBar > 4, 3, 1)); "
      "Value3 = XAverage(C, 0) + XAverage(C, -3) + XAverage(C, 1); Plot1(Value1); Plot2(Value2); Plot3(Value3);",
      "Value1 = AverageFC(C, 0) + AverageFC(C, 1); Value2 = AverageFC(C, -2); "
      "Value3 = AverageFC(IFF(C > C[1], C - C[2], 0), 3); Plot1(Value1); Plot2(Value2 + Value3[1]); "
      "Plot3(Value3 + AverageFC(AverageFC(C, 2), 3));",
      // Nested blocks, IF without ELSE, stores the general path makes (a
      // text, a true/false, an array element), a statement that fails early.
      "Vars: T(\"\"), B(False), N(0); Array: A[3](0); "
      "If C > C[1] Then Begin N = N + 1; If N > 2 Then Begin T = \"up\"; B = True; End Else B = False; End "
      "Else If C < C[2] Then N = N - 1; A[1] = N * 2; Value1 = C[3] + A[1]; "
      "If B And T = \"up\" Then Plot1(N) Else Plot1(-N); Plot2(Value1); Plot3(IFF(B, 1, 0));",
      // A value too long for one compiled expression runs through its node.
      "Value1 = C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C "
      "+ C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C + C; "
      "Value2 = XAverage(Value1, 3); Plot1(Value2);",
      // Two NaNs met in every operator, beside a literal and a plain name,
      // and in the smoothings' bars.
      "Vars: N(0); N = -C; Value1 = C + N; Value2 = N * C[1]; Value3 = (C - N) / (N + 0 * C); "
      "Plot1(Value1 + Value2 * Value3); Plot2(XAverage(C, 2) + XAverage(N, 3)); "
      "Plot3(AverageFC(C, 2) * AverageFC(N, 3) + AverageFC(C + N, 2));",
  };
  for (const char* source : sources) {
    for (const auto* closes : {&moves, &withNan, &signedNan}) {
      for (const std::size_t bars : {std::size_t{0}, std::size_t{1}, closes->size()}) {
        SCOPED_TRACE(std::string(source) + " over " + std::to_string(bars) + " bars" +
                     (closes == &withNan ? " with NaN" : closes == &signedNan ? " with NaNs of both signs" : ""));
        const std::vector<double> used(closes->begin(), closes->begin() + static_cast<std::ptrdiff_t>(bars));
        ListeningHook hook;
        EXPECT_EQ(RunOutcome(source, used, nullptr), RunOutcome(source, used, &hook));
      }
    }
  }
}

// Plot 1 of every bar as a user reads it ("nan", "-nan", "-" for none),
// the same with and without a debugger attached (the tree's own path).
std::string PlotText(const std::string& source, const std::vector<double>& closes) {
  std::string texts[2];
  for (const bool listening : {false, true}) {
    ListeningHook hook;
    IndicatorRun run(source, TestChart::Closes(closes), EL_TheSystemScope().BuiltinNames());
    run.state.m_systemScope = &EL_TheSystemScope();
    run.state.m_hook = listening ? &hook : nullptr;
    run.Run();
    std::string& text = texts[listening];
    for (int bar = 0; bar < static_cast<int>(closes.size()); ++bar) {
      const auto v = run.PlotAt(0, bar);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%g", v ? *v : 0.0);
      text += (bar ? " " : "") + (v ? std::string(buffer) : std::string("-"));
    }
  }
  EXPECT_EQ(texts[0], texts[1]) << "compiled, then the tree";
  return texts[0];
}

TEST(CompiledProgram, ANaNOfTwoNaNsIsTheLeftOperands) {
  const double nan = std::nan("");
  const std::vector<double> signs = {nan, -nan, 1};
  struct Case {
    const char* source;
    std::vector<double> closes;
    const char* plot;
  };
  const Case cases[] = {
      {"Plot1(C + (-C));", signs, "nan -nan 0"},
      {"Plot1(C - (-C));", signs, "nan -nan 2"},
      {"Plot1((-C) * C);", signs, "-nan nan -1"},
      {"Plot1((-C) / C);", signs, "-nan nan -1"},
      // A plain name as the right operand.
      {"Value1 = C; Plot1((-C) + Value1);", signs, "-nan nan 0"},
      {"Value1 = C; Value2 = (-C) * Value1; Plot1(Value2);", signs, "-nan nan -1"},
      // The smoothings keep the NaN they met first, whatever the sign of the
      // ones that follow.
      {"Plot1(XAverage(-C, 2) + 0);", {1, nan, -nan, 2}, "-1 -nan -nan -nan"},
      {"Value1 = AverageFC(C, 2) + 0; Plot1(Value1);", {1, 2, nan, -nan, -nan, 3}, "- 1.5 nan nan nan nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(PlotText(c.source, c.closes), c.plot);
  }
}

}  // namespace compiled_program_test
}  // namespace script
