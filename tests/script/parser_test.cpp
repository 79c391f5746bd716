/*
 * Parses short scripts in function, indicator and signal mode and compares the result as text, so
 * that a whole tree or an error fits in one string. Outcome renders declarations and statements,
 * ErrorPlace the exact spot of an error, and EL_TreeBytes serves where two trees must match in
 * full. The known function names are shared state: tests that depend on them set them before
 * parsing, since they decide whether a name such as AVERAGE is a call or an error. The later tests
 * cover nesting limits, input values, watch expressions, trees used across threads, and progress
 * and stopping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "script/el_context.h"
#include "script/el_node_stream.h"
#include "script/el_parser.h"
#include "script/el_word_trie.h"
#include "tests/script/script_test_support.h"
#include "tests/support/stack_thread.h"

namespace script {
namespace {

// What a parse gives, as one line: the declared inputs and arrays, then the
// statements' source texts joined by " | "; or the error as
// "E<code> '<token>' <expected>".
std::string Outcome(const std::string& source, int mode, const std::string& name = "T",
                    std::vector<std::string> functions = {}) {
  // Done before parsing, so that a case sees just the functions it lists and none from the case
  // before it.
  EL_GetFunctionNames().Replace(functions);
  try {
    EL_VedeRedovavuParser parser(name, source, mode);
    auto root = parser.Parse();
    std::string out;
    for (const auto& input : root->InputNames())
      out += "I:" + input + "(" + root->Input(input)->ValueText() + ") ";
    // Plain variables have no dimensions and are left out, so "Vars: X(0);" adds nothing to the
    // line. For arrays only the first dimension is shown, as its element count: A[10] has elements
    // 0 to 10 and prints as A[11].
    for (const auto& [n, v] : root->Variables())
      if (v->Dimensions()) out += "A:" + n + "[" + std::to_string(v->Dimensions()->front()) + "] ";
    // The cast is unchecked and relies on the body of a parsed script being a block, even for an
    // empty source.
    const auto* body = static_cast<const ELang_Block*>(root->Body());
    for (std::size_t i = 0; i < body->Statements().size(); ++i)
      out += (i ? " | " : "") + body->Statements()[i]->ToSource();
    return out;
  } catch (const EL_VedeRedovavuParser::Error& e) {
    // Only parser errors become text here. A scanner error is a separate type and leaves this
    // function as an exception, so sources with unreadable characters belong in ErrorPlace.
    return "E" + std::to_string(e.code) + " '" + e.token.text + "' " + std::to_string(e.expected);
  }
}

constexpr int F = EL_ModeFunction, I = EL_ModeIndicator, S = EL_ModeSignal;
// A crossing is built from two comparisons: the values as they are now, and the same operands
// shifted into the past with the opposite relation. Shifted operands have no source form, so they
// print as their type name between question marks.
const char* const kCross = "(CLOSE > OPEN) AND (?ELang_ShiftedExpression? <= ?ELang_ShiftedExpression?)";

// The printed form is normalised, not the input echoed back. Names come out in upper case and
// grouping is made explicit, so 1 + 2 * 3 prints as 1 + (2 * 3). Stop and limit turn into a
// direction that depends on the order: a buy stop is Or Higher, a sell stop Or Lower and a sell
// limit Or Higher.
TEST(Parser, Cases) {
  struct Case {
    const char* source;
    // The mode changes what the same text means: Length(14) declares an input with a default in an
    // indicator, but in a function, where inputs take a type such as NumericSeries, it is error
    // 23. Orders parse in signals and give error 16 in indicators.
    int mode;
    // In an error the last number is the token the parser wanted, or 0 when the error names none.
    // "E15 'Y' 7" says that Y stood where a comma (7) was due, and "E15 '' 8" that the text ended
    // where a semicolon (8) was due.
    std::string expected;
    std::vector<std::string> functions = {};
    // The script's own name matters in function mode: a function may assign to its own name to
    // give its result, but assigning to another known function is error 28.
    const char* name = "T";
  } cases[] = {
      // declarations
      {"", I, ""},
      {"Inputs: Length(14), Price(Close);", I, "I:LENGTH(14) I:PRICE(CLOSE) "},
      {"Inputs: Length(14), Price(Close);", F, "E23 '14' 0"},
      {"Inputs: Price(NumericSeries);", F, "I:PRICE(NumericSeries) "},
      {"Inputs: Price(NumericSeries);", I, "E22 'NUMERICSERIES' 0"},
      {"Inputs: S(String);", F, "E1 'STRING' 0"},
      {"Inputs: A[N](NumericArrayRef);", F, "I:A(NumericArrayRef) I:N(NumericSimple) "},
      {"Vars: X(0) Y(1);", I, "E15 'Y' 7"},
      {"Vars: X(0)", I, "E15 '' 8"},
      {"Arrays: A[10](0);", I, "A:A[11] "},
      {"Arrays: A[N](0);", I, "E15 'N' 2"},
      {"Value1 = 1; Vars: X(0);", I, "E15 'VARS' 1"},
      // statements and orders
      {"Buy next bar at market;", S, "Buy ('Buy') Next Bar at Market"},
      {"Buy (\"Brk\") 2 contracts next bar at High + 1 stop;", S,
       "Buy ('Brk') 2 Lots Next Bar at HIGH + 1 Or Higher"},
      {"Sell next bar at Low limit;", S, "Sell ('Sell') Next Bar at LOW Or Higher"},
      {"Sell next bar at Low stop;", S, "Sell ('Sell') Next Bar at LOW Or Lower"},
      {"ExitLong from entry (\"Brk\") next bar at$ 10 or lower;", S, "E17 'Brk' 0"},
      {"Sell (\"Brk\") next bar at market; ExitLong from entry (\"Brk\") next bar at$ 10 or lower;", S,
       "E18 'Brk' 0"},
      {"Buy (\"Brk\") next bar at market; ExitShort from entry (\"Brk\") next bar at market;", S, "E19 'Brk' 0"},
      {"Buy (\"Brk\") next bar at market; ExitLong (\"X\") from entry (\"Brk\") next bar at$ 10 or lower;", S,
       "Buy ('Brk') Next Bar at Market | ExitLong ('X') From Entry ('Brk') Next Bar At$ 10 Or Lower"},
      {"Buy (\"brk\") next bar at market; ExitLong from entry (\"Brk\") next bar at market;", S, "E17 'Brk' 0"},
      {"Buy next bar at$ Close stop;", S, "E14 'AT$' 0"},
      {"Buy 100 next bar at market;", S, "E5 'NEXT' 0"},
      {"Buy 1 shares total this bar on close;", S, "Buy ('Buy') 1 Lots Total This Bar on Close"},
      {"Buy this bar;", S, "Buy ('Buy') This Bar on Close"},
      {"Buy;", S, "Buy ('Buy') This Bar on Close"},
      {"Sell next bar at 5;", S, "E20 ';' 0"},
      {"Buy next bar at market;", I, "E16 'BUY' 0"},
      {"ExitShort;", S, "ExitShort ('SX') This Bar on Close"},
      {"If Close > Open Then Value1 = 1 Else Value1 = 2;", I,
       "IF CLOSE > OPEN THEN\n\tVALUE1 = 1\nELSE\n\tVALUE1 = 2"},
      {"If Close > Open Then Value1 = 1; Else Value1 = 2;", I, "E13 'ELSE' 0"},
      {"If Close > Open Then Begin Value1 = 1; End;", I,
       "IF CLOSE > OPEN THEN\n\tBEGIN\n\tVALUE1 = 1;\nEND\nELSE\n\tBEGIN\nEND"},
      {"If Close > Open Then Begin Value1 = 1;", I, "E27 ';' 0"},
      {"Value1 = 1; End;", I, "E26 'END' 0"},
      {"If Close > Open Then Value1 = 1", I, "E15 '' 8"},  // no ELSE: ";" even at the end
      {"For Value1 = 1 To 10 Begin Value2 = Value2 + Value1; End;", I,
       "FOR VALUE1 = 1 TO 10\nBEGIN\n\tVALUE2 = VALUE2 + VALUE1;\nEND"},
      {"For Value1 = 10 DownTo 1 Begin Value2 = 1; End;", I, "FOR VALUE1 = 10 DOWNTO 1\nBEGIN\n\tVALUE2 = 1;\nEND"},
      {"For Value1 = 1 To 10 Then Value2 = 1; End;", I, "FOR VALUE1 = 1 TO 10\nBEGIN\n\tVALUE2 = 1;\nEND"},
      {"For Value1 := 1 To 10 Begin End;", I, "E15 ':' 19"},
      {"While Value1 < 3 Begin Value1 = Value1 + 1; End;", I, "WHILE VALUE1 < 3\nBEGIN\n\tVALUE1 = VALUE1 + 1;\nEND"},
      {"Close = 5;", I, "E3 'CLOSE' 0"},
      {"MyFunc = Close;", F, "MYFUNC = CLOSE", {"MYFUNC", "OTHER"}, "MyFunc"},
      {"Other = 1;", F, "E28 'OTHER' 0", {"MYFUNC", "OTHER"}, "MyFunc"},
      {"Value1[1] = 5;", I, "E29 ']' 0"},
      {"Value1 = 1;; Value2 = 2;", I, "E15 ';' 1"},
      {"Value1 = 1 Value2 = 2;", I, "E5 'VALUE2' 0"},
      {"Print(Close:8:2, Open);", I, "PRINT(%FORMAT%(CLOSE, 8, 2), OPEN)"},
      {"IncludeSignal: \"Brk\", 10;", S, "CALL_SIGNAL(\"Brk\", 10)"},
      {"IncludeSignal: Brk;", S, "E21 ':' 0"},
      // expressions and names
      {"Value1 = 1 + 2 * 3;", I, "VALUE1 = 1 + (2 * 3)"},
      {"Value1 = 1 - 2 - 3;", I, "VALUE1 = (1 - 2) - 3"},
      {"Value1 = (1 - 2) * 3;", I, "VALUE1 = (1 - 2) * 3"},
      {"Vars: P(false), Q(false), R(false); Condition1 = P or Q and R;", I, "CONDITION1 = P OR (Q AND R)"},
      {"Vars: A(0), B(0); Condition1 = A < B + 1;", I, "CONDITION1 = A < (B + 1)"},
      {"Condition1 = Close crosses above Open;", I, std::string("CONDITION1 = ") + kCross},
      {"Condition1 = Close above Open;", I, std::string("CONDITION1 = ") + kCross},
      {"Condition1 = Close crosses Open;", I, "E5 'OPEN' 0"},
      {"Value1 = -Close[1];", I, "VALUE1 = -CLOSE[1]"},
      {"Value1 = 5 points;", I, "VALUE1 = 5 POINTS"},
      {"Value1 = Close 1 bar ago;", I, "VALUE1 = CLOSE[1]"},
      {"Value1 = Close of tomorrow;", I, "VALUE1 = CLOSE[-1]"},
      {"Value1 = Close(1);", I, "E15 '(' 11"},
      {"Value1 = MaxList(Close, Open)[2];", I, "VALUE1 = MAXLIST[2](CLOSE, OPEN)"},
      {"Value1 = MaxList[1](Close, Open);", I, "E9 'MAXLIST' 0"},
      {"Plot1[1](Close);", I, "PLOT1[1](CLOSE)"},
      {"Value1 = Close of Data3;", I, "VALUE1 = CLOSE"},
      {"Value2 = Value1 of Data2;", I, "E5 'DATA2' 0"},
      {"Value1 = Value5 + Condition2;", I, "VALUE1 = VALUE5 + CONDITION2"},
      {"Arrays: Arr[3](0); Value1 = Arr[1, 2];", I, "E10 'ARR' 0"},
      {"Value2 = Value1[1, 2];", I, "E12 'VALUE1' 0"},
      {"Value1 = Value2[1][2];", I, "E11 'VALUE2' 0"},
      {"Value1 = Foo(1);", I, "E24 'FOO' 0"},
      {"Value1 = @AbsValue(Close);", I, "VALUE1 = ABSVALUE(CLOSE)"},
      {"Value1 = Average(Close, 10);", I, "E24 'AVERAGE' 0"},
      {"Value1 = Average(Close, 10);", I, "VALUE1 = AVERAGE(CLOSE, 10)", {"AVERAGE"}},
      {"Value1 = Red + 1;", I, "VALUE1 = 6 + 1"},
      {"Condition1 = True;", I, "CONDITION1 = True"},
      {"Value1 = Average(Close \"x\");", I, "E25 'x' 0", {"AVERAGE"}},
      {"Value1 = Average(Close 3;", I, "E15 ';' 65", {"AVERAGE"}},  // a number after a name means bars ago
      {"Value1 = ;", I, "E6 ';' 0"},
      {"Value1 = \"a\" + 1;", I, "VALUE1 = \"a\" + 1"},
      // the past of a text variable is refused where it is read
      {"Vars: S(\"\"); Value1 = 0; If S[1] = \"\" Then Value1 = 1;", I, "E1 'S' 0"},
      {"Vars: S(\"\"), T(\"\"); Condition1 = S crosses above T;", I, "E1 'ABOVE' 0"},
  };
  // The mode is added to the failure message because some sources appear in the table more than
  // once with different modes.
  for (const auto& c : cases)
    EXPECT_EQ(Outcome(c.source, c.mode, c.name, c.functions), c.expected) << c.source << " (mode " << c.mode << ")";
}

TEST(Parser, RefusesWhatWouldExhaustTheTree) {
  std::string indices = "Arrays: A[1](0); Value1 = A[";
  // Writes the indices 100 to 120, which makes 21. The error names 120, the last, so 20 are
  // accepted. The limit strikes before the count is compared with the array's single dimension,
  // which would be error 10.
  for (int i = 0; i < 21; ++i) indices += (i ? "," : "") + std::to_string(i + 100);
  EXPECT_EQ(Outcome(indices + "];", I), "E15 '120' 12");
  std::string sizes = "Arrays: A[";
  for (int i = 0; i < 21; ++i) sizes += (i ? "," : "") + std::string("0");
  EXPECT_EQ(Outcome(sizes + "](0);", I), "E15 '0' 12");
  // Each size alone would pass, but together they ask for about 10^10 elements, so the second is
  // refused. The next source has a single size that does not fit in 32 bits.
  EXPECT_EQ(Outcome("Arrays: A[99999,99999](0);", I), "E1 '99999' 0");
  EXPECT_EQ(Outcome("Arrays: A[99999999999](0);", I), "E1 '99999999999' 0");

  const std::string deep = "Value1 = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
  // Only the code and the token are compared, so the expected token at the end of the line stays
  // open.
  EXPECT_EQ(Outcome(deep, I).substr(0, 6), "E8 '('");
  std::string chain = "Value1 = 1";
  // No brackets are needed to build a deep tree: operators group to the left, so 1 + 1 + 1 is (1 +
  // 1) + 1 and each further term adds a level.
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  EXPECT_EQ(Outcome(chain + ";", I), "E8 '+' 0");
  // Every minus wraps the operand after it in one more node.
  std::string negations = "Value1 = " + std::string(5000, '-') + "1;";
  EXPECT_EQ(Outcome(negations, I), "E8 '-' 0");
  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "If True Then ";
  EXPECT_EQ(Outcome(ifs + "Value1 = 1;", I), "E8 'IF' 0");
  std::string blocks = std::string(5000 * 6, ' ');
  // "Begin " is six characters long, so step i overwrites exactly its own six blanks. The blocks
  // are never closed, yet the depth error comes first, before the missing END can be noticed.
  for (int i = 0; i < 5000; ++i) blocks.replace(i * 6, 6, "Begin ");
  EXPECT_EQ(Outcome(blocks, I), "E8 'BEGIN' 0");
  // Within the limit all is well.
  std::string fine = "Value1 = 1";
  // 900 additions must still parse, which keeps the limit from being lowered too far. The result
  // opens with a bracket because the left operand is itself a sum.
  for (int i = 0; i < 900; ++i) fine += " + 1";
  EXPECT_EQ(Outcome(fine + ";", I).substr(0, 10), "VALUE1 = (");
}

// The parser recurses once per nesting level of the source: on a thread
// with a small stack, and in builds with large frames, a source nested too
// deep is refused with the same error, never a crash.
TEST(Parser, DeepSourcesAreRefusedOnASmallStack) {
  const std::string parentheses = "Value1 = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "If True Then ";
  std::string blocks;
  for (int i = 0; i < 5000; ++i) blocks += "Begin ";
  // Fifty levels must still parse on the small stack, so refusing everything there would fail the
  // test. The brackets leave no node behind, which is why the result prints as a bare 1.
  const std::string sound = "Value1 = " + std::string(50, '(') + "1" + std::string(50, ')') + ";";
  std::vector<std::string> outcomes;
  // Only the parsing happens on the 512 KB stack; the outcomes are collected there and compared
  // later on the test's own thread.
  testsupport::RunOnStack(512 * 1024, [&] {
    for (const std::string& source : {parentheses, ifs, blocks, sound}) outcomes.push_back(Outcome(source, I));
  });
  // Stops the test when an outcome is missing, since the lines below index the vector without a
  // check.
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0].substr(0, 6), "E8 '('");
  EXPECT_EQ(outcomes[1].substr(0, 7), "E8 'IF'");
  EXPECT_EQ(outcomes[2].substr(0, 10), "E8 'BEGIN'");
  EXPECT_EQ(outcomes[3], "VALUE1 = 1");
}

TEST(Parser, NamesAndNodes) {
  EL_GetFunctionNames().Replace({"VALUE7"});
  // The source fails at its third statement, so the parser gives no tree at all, even though the
  // first two are sound. The next parser repeats them without it.
  EL_VedeRedovavuParser parser("T", "Value1 = Value7; Value2 = Close of Data3 + Close of Data1; Value3 = X;", I);
  EXPECT_THROW(parser.Parse(), EL_VedeRedovavuParser::Error);  // X is nothing known

  EL_VedeRedovavuParser ok("T", "Value1 = Value7 + Close[2]; Value2 = Close of Data3 + Close of Data1;", I);
  // Owns every node looked at below. The raw pointers taken from it are valid only while root
  // lives.
  auto root = ok.Parse();
  const auto& statements = static_cast<const ELang_Block*>(root->Body())->Statements();
  // The casts are unchecked and follow from the source just parsed: an assignment whose value is a
  // sum. Changing the source text means changing them too.
  const auto* first = static_cast<const ELang_Assignment*>(statements[0].get());
  const auto* sum = static_cast<const ELang_BinaryOp*>(first->Value());
  // VALUE7 is a variable here, though a function of that name is known.
  EXPECT_EQ(sum->Left()->TypeId(), EL_NodeNameRef);
  EXPECT_TRUE(root->IsVariable("VALUE7"));
  const auto* second = static_cast<const ELang_Assignment*>(statements[1].get());
  const auto* streams = static_cast<const ELang_BinaryOp*>(second->Value());
  ASSERT_EQ(streams->Left()->TypeId(), EL_NodeDataStreamCall);
  // Data3 is kept as stream number 3, while "of Data1" leaves an ordinary function call with no
  // stream node around it.
  EXPECT_EQ(static_cast<const ELang_DataStreamCall*>(streams->Left())->Stream(), 3);
  EXPECT_EQ(streams->Right()->TypeId(), EL_NodeFunctionCall);
  EXPECT_EQ(root->Calls().size(), 3u);  // CLOSE[2] and the two stream calls

  // The same crossing with and without CROSSES.
  EL_VedeRedovavuParser a("T", "Condition1 = Close crosses above Open;", I);
  EL_VedeRedovavuParser b("T", "Condition1 = Close above Open;", I);
  // Both temporary trees live until the end of the full expression, so the bodies can be compared
  // without keeping the trees.
  EXPECT_TRUE(a.Parse()->Body()->IsEqual(b.Parse()->Body()));

  // Reading a variable's past makes it a series.
  EL_VedeRedovavuParser series("T", "Vars: X(0); Value1 = X[1];", I);
  auto withSeries = series.Parse();
  EXPECT_TRUE(withSeries->FindVariable("X")->IsSeries());
}

TEST(Parser, StandaloneExpressionsAndInputs) {
  EL_GetFunctionNames().Clear();
  ELang_Script script("IND");
  script.DeclareInput("Length", Num(14));
  // Only the first expression of the text is taken: "10 20" sets 10 and the rest is ignored. The
  // input is found whatever the case of its name.
  EXPECT_TRUE(EL_SetInputValue("10 20", "length", script));
  EXPECT_EQ(script.Input("LENGTH")->ValueText(), "10");
  // An unknown name is reported by false and must not declare a new input as a side effect, which
  // the count after it checks.
  EXPECT_FALSE(EL_SetInputValue("5", "Missing", script));
  EXPECT_EQ(script.InputNames().size(), 1u);
  EXPECT_FALSE(script.Input("MISSING"));

  EXPECT_TRUE(EL_SetInputValue("Close[1] + High", "Length", script));
  EXPECT_EQ(script.Input("LENGTH")->ValueText(), "CLOSE[1] + HIGH");
  // The calls inside the new value, CLOSE[1] and HIGH, are entered in the script that owns the
  // input, and the script then reports that its calls need binding before a run.
  EXPECT_EQ(script.Calls().size(), 2u);
  EXPECT_TRUE(script.CallsNeedBinding());
  // Text that does not parse throws instead of returning false, so callers have two kinds of
  // failure to handle.
  EXPECT_THROW(EL_SetInputValue("(1", "Length", script), EL_VedeRedovavuParser::Error);

  // VALUE3 is accepted without any declaration or surrounding script, as the numbered value names
  // are built in.
  auto parsed = EL_ParseExpression("Value3 * 2");
  EXPECT_EQ(parsed->Expression()->ToSource(), "VALUE3 * 2");
  EXPECT_THROW(EL_ParseExpression("Average(Close, 3)"), EL_VedeRedovavuParser::Error);  // AVERAGE unknown
}

TEST(Parser, WatchExpressionsDeclareNothing) {
  EL_GetFunctionNames().Clear();
  EL_VedeRedovavuParser parser("T", "Vars: X(1); Value1 = X + Close;", I);
  auto root = parser.Parse();
  EL_ExecutionContext context;
  // Without a script in the context there is nothing to resolve X against, and the result is null,
  // not an exception.
  EXPECT_EQ(EL_ParseWatchExpression(context, "X"), nullptr);
  // The context only borrows the script; root keeps ownership and has to outlive both the
  // context's use of it and the watches.
  context.m_script = root.get();
  auto watch = EL_ParseWatchExpression(context, "X + Close[1]");
  ASSERT_NE(watch, nullptr);
  // Calls made by a watch go on a list of their own. The script's own list keeps its single CLOSE,
  // so watching does not change what the script itself calls.
  EXPECT_EQ(root->WatchCalls().size(), 1u);
  EXPECT_EQ(root->Calls().size(), 1u);
  // In a script the first use of VALUE9 would declare it. A watch may not add variables, so the
  // same name is an error here.
  EXPECT_THROW(EL_ParseWatchExpression(context, "Value9"), EL_VedeRedovavuParser::Error);
  EXPECT_FALSE(root->IsVariable("VALUE9"));
  // Both ways of reading the past are tried, an index and a crossing. In a script, X[1] would turn
  // X into a series; a watch must leave the variable as it is.
  auto past = EL_ParseWatchExpression(context, "X[1] + (X crosses above 2)");
  EXPECT_FALSE(root->FindVariable("X")->IsSeries());
  // Destroying a watch takes its calls off the script's list, so the list is empty once both are
  // gone.
  watch.reset();
  past.reset();
  EXPECT_TRUE(root->WatchCalls().empty());
}

// Where an error is reported: code, token text, line, column, position
// and the expected token; a scanner error as its kind and place.
std::string ErrorPlace(const std::string& source, int mode, std::vector<std::string> functions = {}) {
  EL_GetFunctionNames().Replace(functions);
  try {
    EL_VedeRedovavuParser parser("T", source, mode);
    parser.Parse();
    return "parsed";
  } catch (const EL_VedeRedovavuParser::Error& e) {
    // Line, column and position all count from 0. In "Value1 = 1\n  Value2 = 2;" the second name
    // follows ten characters, a line end and two blanks, which gives L1 C2 P13.
    return "E" + std::to_string(e.code) + " '" + e.token.text + "' L" + std::to_string(e.token.line) + " C" +
           std::to_string(e.token.column) + " P" + std::to_string(e.token.position) + " X" +
           std::to_string(e.expected);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    // The letter S keeps scanner kinds apart from parser codes. An unclosed comment is placed at
    // the end of the text, not at its opening brace: C21 is the length of that last line.
    return "S" + std::to_string(e.kind) + " L" + std::to_string(e.line) + " C" + std::to_string(e.column) + " P" +
           std::to_string(e.position);
  }
}

// The parser looks ahead after names, brackets and operands and keeps what
// it saw; an error must still point at the token (and its line and column)
// that reading the text straight through gives, across comments, noise
// words and line ends, also where the previous token is reported.
TEST(Parser, ErrorsPointAtTheTokenAfterLookingAhead) {
  struct Case {
    const char* source;
    int mode;
    // Error 30, raised for a stray THEN, names the token before it. For "Value1 = 1\n  Then" that
    // is the 1 at L0 C9, so the parser must still know the place of the previous token after
    // reading past line ends and comments.
    const char* expected;
    std::vector<std::string> functions = {};
  } cases[] = {
      {"Value1 = 1\n  Value2 = 2;", I, "E5 'VALUE2' L1 C2 P13 X0"},
      {"Value1 = 1\n  Then Value2 = 2;", I, "E30 '1' L0 C9 P9 X0"},
      {"Value1 = Close\n Then", I, "E30 'CLOSE' L0 C9 P9 X0"},
      {"Value1 = Close {c}\n{ two\nlines }\n Then", I, "E30 'CLOSE' L0 C9 P9 X0"},
      {"Value1 = Close[1]\n\tThen", I, "E30 ']' L0 C16 P16 X0"},
      {"Value1 = MaxList(1, 2)\r\n  Then", I, "E30 ')' L0 C21 P21 X0"},
      {"Value1 = Close 3 bars\n ago + Foo(1);", I, "E24 'FOO' L1 C7 P29 X0"},
      {"Value1 = High\n{ a\ncomment }\n of Data2 + ;", I, "E6 ';' L3 C12 P40 X0"},
      {"Value1 = Average(Close,\n 10) { c }\n Value2 = 1;", I, "E15 ';' L2 C11 P46 X65", {"AVERAGE"}},
      {"Value1 = 5 points\n points;", I, "E5 'POINTS' L1 C1 P19 X0"},
      {"Value1 = -Close\n[1] * ;", I, "E6 ';' L1 C6 P22 X0"},
      {"If Close > Open Then Begin\n Value1 = 1;\n", I, "E27 ';' L1 C11 P38 X0"},
      {"Begin\n Value1 = Close;\n Value2 = Close", I, "E27 '' L2 C15 P38 X0"},
      {"Value1 = 1;\nValue2 = Close { open", I, "S3 L1 C21 P33"},
      {"Value1 = Close\n  # 2;", I, "S1 L1 C2 P17"},
      {"Print(\"a\nb\", Close:8:2,\n Foo);", I, "E24 'FOO' L1 C1 P25 X0"},
      {"Vars: X(0);\nX = X[1] + X\n[2] Y;", I, "E24 'Y' L2 C4 P29 X0"},
      {"Arrays: A[3](0);\nValue1 = A[1] + A\n[1, 2];", I, "E10 'A' L1 C16 P33 X0"},
      {"Buy ( \"A\" )\n next bar at\n {c} market;\nExitLong from entry (\"B\") next bar at market;", S,
       "E17 'B' L3 C21 P59 X0"},
      {"Buy next bar at\n Close + 1\n or sideways;", S, "E15 'SIDEWAYS' L2 C4 P31 X77"},
      {"Condition1 = Close crosses\n above Open\n Value1;", I, "E15 ';' L2 C7 P46 X65"},
      {"Value1 = Close of\n tomorrow + Open of tomorrow tomorrow;", I, "parsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorPlace(c.source, c.mode, c.functions), c.expected) << c.source;
}

// Comments and line ends between the tokens of a script change nothing in its
// compiled tree.
TEST(Parser, CommentsAndLineEndsBetweenTokensChangeNoTree) {
  EL_GetFunctionNames().Replace({"AVERAGE"});
  const char* const scripts[] = {
      "Inputs: Length(14); Vars: Sum(0), Up(false); Value1 = Value2 + Close[1] * 2 - Average(Close, Length); "
      "Sum = Sum + (High - Low) / 2; If Close > Open Then Up = true Else Up = false; "
      "Value3 = MaxList(Value1, Sum, 10) * 0.5;",
      "Vars: X(0); X = X[1] + Close 2 bars ago - Open of tomorrow; Value1 = -X points; "
      "Condition1 = X crosses above Close; Print(X:8:2, Close);",
      "Arrays: A[3, 2](0); For Value1 = 0 To 3 Begin A[Value1, 1] = High of Data2 + A[Value1, 0]; End;",
  };
  for (const char* compact : scripts) {
    std::string spread;
    // Each blank becomes a comment, a line end and a tab. The scripts must therefore hold no
    // string with a blank in it, or the text of that string would change as well.
    for (const char* p = compact; *p; ++p) spread += *p == ' ' ? std::string(" {c}\n\t") : std::string(1, *p);
    EL_VedeRedovavuParser one("T", compact, I);
    EL_VedeRedovavuParser other("T", spread, I);
    const auto a = one.Parse();
    const auto b = other.Parse();
    // The same tokens sit at different places in the two texts, so equal bytes also show that
    // source positions have no influence on them.
    EXPECT_EQ(EL_TreeBytes(*a), EL_TreeBytes(*b)) << compact;
    EXPECT_TRUE(a->IsEqual(b.get())) << compact;
  }
}

// The nodes of a parse share memory blocks that later parses reuse once the
// tree is gone: trees kept, deleted in any order and on other threads must
// stay whole until they go.
TEST(Parser, TreesStayWholeWhileOtherParsesComeAndGo) {
  EL_GetFunctionNames().Replace({"AVERAGE"});
  // The seed goes into the default of Length and into the factors, so trees with different seeds
  // differ. The count sets the size, with the targets cycling through Value1 to Value9.
  auto source = [](int statements, int seed) {
    std::string text = "Inputs: Length(" + std::to_string(seed) + "); Vars: Sum(0);\n";
    for (int i = 0; i < statements; ++i)
      text += "Value" + std::to_string(i % 9 + 1) + " = Sum + Average(Close, Length) * " + std::to_string(seed + i) +
              "; Sum = Sum[1] + High - Low;\n";
    return text;
  };
  // The parser is a temporary and is gone when the lambda returns; the tree has to stand without
  // it.
  auto parse = [](const std::string& text) { return EL_VedeRedovavuParser("T", text, I).Parse(); };

  std::vector<std::unique_ptr<ELang_Script>> trees;
  // Each tree's bytes are taken right after its parse, as the reference for the check at the end.
  std::vector<std::string> bytes;
  for (int i = 0; i < 8; ++i) {
    // Odd trees have one round of statements, while the even ones grow with i: none for 0, then
    // 1400, 2800 and 4200. Small trees are thus made between large ones.
    trees.push_back(parse(source(i % 2 ? 1 : 700 * i, i)));
    bytes.push_back(EL_TreeBytes(*trees.back()));
  }
  // Drops the even trees, which frees their memory for reuse while the small trees made between
  // them are still alive.
  for (std::size_t i = 0; i < trees.size(); i += 2) trees[i].reset();
  // Parses on another thread while this one deletes and checks.
  std::thread other([&] {
    // Each tree is discarded at once, so this thread both takes and returns memory during the loop
    // below. The function names are only read meanwhile; replacing them here would disturb both
    // threads.
    for (int i = 0; i < 4; ++i) parse(source(900, 50 + i));
  });
  for (int i = 0; i < 4; ++i) {
    auto fresh = parse(source(900, 70 + i));
    EXPECT_EQ(EL_TreeBytes(*fresh), EL_TreeBytes(*parse(source(900, 70 + i))));
  }
  // The survivors are checked after the join, when all the parsing that could have damaged them is
  // over.
  other.join();
  for (std::size_t i = 1; i < trees.size(); i += 2) EXPECT_EQ(EL_TreeBytes(*trees[i]), bytes[i]) << i;

  // A tree made on one thread and deleted on another.
  std::unique_ptr<ELang_Script> moved;
  // The thread that made the tree has ended before the tree is read and deleted, so nothing in it
  // may depend on that thread still running.
  std::thread maker([&] { moved = parse(source(600, 3)); });
  maker.join();
  EXPECT_EQ(EL_TreeBytes(*moved), EL_TreeBytes(*parse(source(600, 3))));
  moved.reset();
}

TEST(Parser, ProgressStopAndErrors) {
  std::vector<int> positions;
  EL_VedeRedovavuParser parser("T", "Value1 = 1;", I);
  parser.SetProgress([&](int p) { positions.push_back(p); });
  parser.Parse();
  ASSERT_FALSE(positions.empty());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // The first report comes at the end of the first token: Value1 is six characters long. The last
  // equals the length of the text, 11, so a caller can show progress as a share of GetTextLength.
  EXPECT_EQ(positions.front(), 6);
  EXPECT_EQ(positions.back(), 11);
  EXPECT_EQ(parser.GetTextLength(), 11);

  EL_VedeRedovavuParser stopped("T", "Value1 = 1; Value2 = 2;", I);
  int seen = 0;
  stopped.SetProgress([&](int) {
    // Stop is called from inside the callback, in the middle of a parse. The parser must end with
    // Interrupted before it reports again, which is why the count stays at 3.
    if (++seen == 3) stopped.Stop();
  });
  EXPECT_THROW(stopped.Parse(), EL_VedeRedovavuParser::Interrupted);
  EXPECT_EQ(seen, 3);

  EL_VedeRedovavuParser scanner("T", "Value1 = 1 # 2;", I);
  // Scanner errors pass through Parse with their own type, so a caller has to catch them besides
  // the parser's errors.
  EXPECT_THROW(scanner.Parse(), EL_VedeRedovavuScanner::Error);
  // A character the scanner does not accept is refused inside quotes too.
  EL_VedeRedovavuParser encoding("T", "Value1 = \"★\";", I);
  EXPECT_THROW(encoding.Parse(), EL_VedeRedovavuScanner::Error);

  // Pairs an error built by hand with its full message. The zeros are the token's place, which
  // does not appear in the text; the code picks the wording, and for code 15 the expected token is
  // spelled out, so 51 reads as 'TO' or 'DOWNTO'.
  struct Text {
    EL_VedeRedovavuParser::Error error;
    std::string russian;
  } texts[] = {
      {{15, {0, 0, "Y"}, 7}, "Ошибка:  'Y'. Здесь ожидается ','"},
      {{15, {0, 0, "X"}, 51}, "Ошибка:  'X'. Здесь ожидается 'TO' или 'DOWNTO'"},
      {{1, {0, 0, "STRING"}, 0}, "Нереализовано в текущей версии: STRING"},
      {{24, {0, 0, "FOO"}, 0}, "Неизвестная функция: FOO"},
      {{14, {0, 0, "AT$"}, 0}, "ATS_IS_ALLOWED_ONLY_IN_EXIT_ORDERS"},
      {{31, {}, 0}, "Parser Error"},
  };
  for (const auto& t : texts) EXPECT_EQ(EL_ParserErrorText(t.error), t.russian);
  EXPECT_EQ(EL_ParserErrorTextEnglish({15, {0, 0, "Y"}, 7}), "Error:  'Y'. ','");
}

}  // namespace
}  // namespace script
