// Scripts calling words and user functions: binding, sharing, catch-up,
// arguments, and inputs saved as XML.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "script/el_script.h"
#include "tests/script/run_support.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

// A test built-in: the sum of its first argument over `length` bars;
// counts the word objects made.
struct SumWord : EL_BuiltinFunction {
  // One counter serves all instances, so a test that checks it sets it back to 0 before its run;
  // words made by other tests would otherwise be counted too.
  static inline int made = 0;
  SumWord() { ++made; }
  // The bars are summed backwards from barsAgo: with barsAgo 1 and length 2 it adds the offsets 1
  // and 2. There is no check for the chart's start, so an argument that reads too far back throws
  // out of the loop and the calling bar stays without a value. A length of 0 gives 0 without
  // touching the first argument.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    double sum = 0;
    const int length = static_cast<int>(ArgNumber(state, 1));
    for (int i = 0; i < length; ++i) sum += ArgNumber(state, 0, barsAgo + i);
    return sum;
  }
};

// Call it before Run, with a name that was also given in upper case to the IndicatorRun
// constructor. The run's system takes ownership of the parsed script.
void AddFunction(IndicatorRun& run, const std::string& name, const std::string& text) {
  auto root = ParseScript(name, text, EL_ModeFunction);
  // The result is assigned to a variable named like the function. It is declared here only when
  // parsing has not produced one, so it is not declared twice.
  if (!root->ReturnVariable()) root->DeclareVariable(name, nullptr, EL_TypeNumber, false);
  run.system.functions[platform::text::UpperCase(name)] = std::move(root);
}

// The offset [1] is not part of what makes two calls equal: both Sum(Close, 2) calls use one word,
// and the length 3 needs a second.
TEST(Functions, EqualCallsShareOneWord) {
  IndicatorRun run("Plot1(Sum(Close, 2)); Plot2(Sum(Close, 2)[1]); Plot3(Sum(Close, 3));", TestChart::Count(4),
                   {"SUM"});
  run.system.RegisterWord("SUM", [] { return std::make_unique<SumWord>(); });
  SumWord::made = 0;
  run.Run();
  EXPECT_EQ(SumWord::made, 2);
  EXPECT_EQ(run.context.Program()->BindingCount(), 6u);  // PLOT1..3, CLOSE, SUM twice
  // The closes are 1 2 3 4, so the sums are 1 + 2 = 3, then 5 and 7. The first bar has no earlier
  // close and is skipped.
  EXPECT_EQ(run.Plot(0), "- 3 5 7");
  EXPECT_EQ(run.Plot(1), "- - 3 5");
  EXPECT_EQ(run.Plot(2), "- - 6 9");
  // A second run binds nothing new: the words are told the run began.
  run.Run();
  EXPECT_EQ(SumWord::made, 2);
  EXPECT_EQ(run.Plot(1), "- - 3 5");
}

// A SumWord called without arguments has length 0 and returns 0, which tells it apart from the
// chart's closes 1 and 2.
TEST(Functions, ContextWordsHideChartWordsAndBuiltins) {
  IndicatorRun run("Plot1(Close); Plot2(C);", TestChart::Count(2), {"SUM"});
  run.system.RegisterWord("CLOSE", [] { return std::make_unique<SumWord>(); });
  run.context.RegisterWord("C", [] { return std::make_unique<SumWord>(); });
  run.Run();
  EXPECT_EQ(run.Plot(0), "1 2");  // the chart's CLOSE hides the built-in
  EXPECT_EQ(run.Plot(1), "0 0");  // the context's C hides the chart's
}

TEST(Functions, SelfReferenceReadsThePreviousResult) {
  IndicatorRun run("Plot1(Doubling);", TestChart::Count(5), {"DOUBLING"});
  // The first bar has no earlier result to double, so the branch starts the series at 1.
  AddFunction(run, "Doubling", "If CurrentBar = 1 Then Doubling = 1 Else Doubling = Doubling[1] * 2;");
  run.Run();
  EXPECT_EQ(run.Plot(), "1 2 4 8 16");
}

// The first call comes on the fourth bar, after three bars on which the function was not called.
// Marked(1)[2] there is the result of the second bar, 1 * 100 + 2 = 102, which exists only if the
// missed bars were run with their own CurrentBar.
TEST(Functions, MissedBarsAreCaughtUpAndPastResultsRead) {
  IndicatorRun run("If CurrentBar > 3 Then Plot1(Marked(1)[2]); If CurrentBar > 4 Then Plot2(Marked(1));",
                   TestChart::Count(7), {"MARKED"});
  AddFunction(run, "Marked", "Inputs: X(Numeric); Marked = X * 100 + CurrentBar;");
  run.Run();
  // Bars 3.. read two bars back; the function ran on every bar in order.
  EXPECT_EQ(run.Plot(0), "- - - 102 103 104 105");
  EXPECT_EQ(run.Plot(1), "- - - - 105 106 107");
}

// The first call, on the third bar, starts catching up at the first, where Close[1] does not
// exist, and that costs the calling bar. The failed bar is not tried again: the next call gives 3.
// Retrying it would skip every later bar as well.
TEST(Functions, FailedCatchUpSkipsTheCallingBarAndMovesOn) {
  IndicatorRun run("If CurrentBar > 2 Then Plot1(Previous);", TestChart::Count(5), {"PREVIOUS"});
  AddFunction(run, "Previous", "Previous = Close[1];");
  run.Run();
  EXPECT_EQ(run.context.m_skippedBars, 1);
  EXPECT_EQ(run.Plot(), "- - - 3 4");
}

// A bar skipped inside a user function leaves through the caller's root:
// each puts back the function it replaced, and a debugger hears every switch.
TEST(Functions, SkippedBarLeavingFunctionsPutsTheCurrentFunctionBack) {
  // Keeps the switches in the order they are reported; the other callbacks do nothing and never
  // ask for a stop.
  struct CallHook : EL_DebugHook {
    std::vector<std::string> calls;
    bool OnNode(EL_RunState&, const ELang_Node*) override { return false; }
    void OnCall(EL_RunState&, const std::string& name, bool entering) override {
      calls.push_back((entering ? "enter " : "leave ") + name);
    }
    void OnReturn(EL_RunState&, EL_Word*) override {}
    bool StepsOver() override { return false; }
    void OnError() override {}
    void OnNewBar() override {}
  };
  for (const bool debugger : {false, true}) {
    SCOPED_TRACE(debugger ? "debugger" : "no debugger");
    IndicatorRun run("Value1 = Previous;", TestChart::Count(3), {"PREVIOUS"});
    AddFunction(run, "Previous", "Previous = Close[1];");
    CallHook hook;
    if (debugger) run.state.m_hook = &hook;
    // A script other than the one being run, so that putting back the right function differs from
    // merely clearing it.
    const auto outer = ParseScript("OUTER", "Value1 = 1;");
    // The steps of a run are made by hand because the test must see the exception itself and what
    // the state holds right after it.
    run.context.BeginRun(run.state);
    run.context.Reset(run.state);
    run.state.SetCurrentFunction(outer.get(), true);
    // Drops whatever was reported while setting up, so that the list holds only the switches made
    // by ExecuteProgram.
    hook.calls.clear();
    EXPECT_THROW(run.context.ExecuteProgram(run.state), EL_Exception_OutOfChart);
    EXPECT_EQ(run.state.CurrentFunction(), outer.get());
    if (debugger) {
      EXPECT_EQ(hook.calls, (std::vector<std::string>{"enter TEST", "enter PREVIOUS", "leave PREVIOUS", "leave TEST"}));
    }
    // The next bar runs on the same state after the failure; Close[1] is now the first close, 1.
    run.context.m_currentBar = 1;
    run.context.ExecuteProgram(run.state);
    EXPECT_EQ(run.state.CurrentFunction(), outer.get());
    EXPECT_EQ(run.context.Program()->FindVariable("VALUE1")->GetNumber(run.state, 0, nullptr), 1);
  }
}

// SetThird writes through its reference parameter into the caller's array, so its statement must
// stand before Plot1(A[3]). Lagged comes last because its first bar is skipped: the plots before
// it already have their values by then.
TEST(Functions, ArgumentsBindByPosition) {
  IndicatorRun run(
      "Array: A[9](0); Value1 = SetThird(A); Plot1(A[3]); Plot2(Upper(A)); Value2 = Close; Plot3(Lagged(Value2));",
      TestChart::Count(3), {"SETTHIRD", "UPPER", "LAGGED"});
  AddFunction(run, "SetThird", "Inputs: Arr[N](NumericArrayRef); Arr[3] = 7; SetThird = 1;");
  AddFunction(run, "Upper", "Inputs: Arr[N](NumericArray); Upper = N;");
  AddFunction(run, "Lagged", "Inputs: Price(NumericSeries); Lagged = Price[1];");
  run.Run();
  EXPECT_EQ(run.Plot(0), "7 7 7");
  EXPECT_EQ(run.Plot(1), "9 9 9");  // ten elements: upper bound 9
  EXPECT_EQ(run.Plot(2), "- 1 2");  // the caller's variable keeps history
}

// A wrong array argument ends the run with a message in the outcome, not with an exception in the
// test. The message names the parameter in upper case.
TEST(Functions, WrongArrayArgumentAndLiteralInputs) {
  IndicatorRun run("Plot1(Upper(Close));", TestChart::Count(2), {"UPPER"});
  AddFunction(run, "Upper", "Inputs: Arr[N](NumericArray); Upper = N;");
  run.Run();
  EXPECT_EQ(run.outcome.text, "Неправильный фактический параметр для массива: ARR");

  // An argument bound to a literal has nothing to store into, so assigning to it is an error.
  EL_RunState state;
  ELang_Argument literal("X", Num(1));
  EXPECT_EQ(ErrorText([&] { literal.Assign(state, *Num(2), nullptr); }), "Can not set arg");
}

TEST(Functions, ParametersRoundTripThroughXml) {
  auto root = ParseScript("T", "Inputs: Len(10), Name(\"say\"), Flag(True); Plot1(Len);");
  // Values are passed as script text, so a string keeps its own quotes. The one below also holds
  // characters that XML must escape.
  EXPECT_TRUE(EL_SetInputValue("12", "Len", *root));
  EXPECT_TRUE(EL_SetInputValue("\"a 'b' & <c>\"", "Name", *root));
  const std::string before = root->Input("Name")->ValueText();

  testsupport::TempDir dir;
  const auto path = dir.path() / "params.xml";
  {
    // The block ends the writer's life before the file is parsed; Close is asserted so that a
    // failed write is not taken for a reading error.
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(path));
    writer.OpenElement("Indicator");
    root->WriteParameters(writer);
    writer.CloseElement("Indicator");
    ASSERT_TRUE(writer.Close());
  }
  // The defaults differ from the saved values, so an input that was not read back would show.
  auto copy = ParseScript("T", "Inputs: Len(10), Name(\"x\"), Flag(False); Plot1(Len);");
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> top(parser.ParseFile(path));
  ASSERT_NE(top, nullptr);
  copy->ReadParameters(*top);
  EXPECT_EQ(copy->Input("Len")->ValueText(), "12");
  EXPECT_EQ(copy->Input("Name")->ValueText(), before);
  EXPECT_EQ(copy->Input("Flag")->ValueText(), "True");

  // Unknown names, values that do not parse and values of another type
  // than the input's (saved before the script changed) change nothing.
  const char* bad =
      "<?xml version=\"1.0\"?><I><Parameters><param name=\"Len\" value=\"(\"/><param name=\"Nope\" value=\"3\"/>"
      "<param name=\"Len\" value=\"&quot;text&quot;\"/><param name=\"Name\" value=\"True\"/>"
      "<param name=\"Flag\" value=\"False\"/></Parameters></I>";
  XML_Parser::Parser second;
  std::unique_ptr<XML_Parser::Tag> badTop(second.ParseString(std::string_view(bad)));
  ASSERT_NE(badTop, nullptr);
  copy->ReadParameters(*badTop);
  EXPECT_EQ(copy->Input("Len")->ValueText(), "12");
  EXPECT_EQ(copy->Input("Name")->ValueText(), before);
  // The valid entry stands after all the bad ones and still takes effect: a rejected entry does
  // not end the reading.
  EXPECT_EQ(copy->Input("Flag")->ValueText(), "False");
}

}  // namespace
}  // namespace script
