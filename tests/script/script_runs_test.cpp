// Built-ins inside whole scripts: parsed, bound through the scopes and run
// bar by bar by the execution context, as a chart runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "script/builtins_text.h"
#include "script/el_context.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_variables.h"
#include "script/el_word_trie.h"
#include "script/script_run_target.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

using namespace std::chrono_literals;

// Closes only; the chart's other prices equal them. PRINT writes to `lines`.
class RunsChart : public EL_ChartScope, public EL_PrintOutput {
 public:
  explicit RunsChart(std::vector<double> closes) : m_closes(std::move(closes)) {
    RegisterWord("PRINT", [this] { return EL_MakePrintWord(this); });
  }
  int BarCount() const override { return static_cast<int>(m_closes.size()); }
  OleDateTime GetBarDateTime(int bar) const override { return OleDateTime(40000.0 + bar); }
  double Close(int bar) const override { return m_closes.at(static_cast<std::size_t>(bar)); }
  double Open(int bar) const override { return Close(bar); }
  double High(int bar) const override { return Close(bar); }
  double Low(int bar) const override { return Close(bar); }
  void AppendOutput(const std::string& line) override { lines.push_back(line); }

  std::vector<std::string> lines;

 private:
  std::vector<double> m_closes;
};

// Runs one script over a chart and records Value1 and Value2 after every
// bar that ran to its end (NaN for the others).
class ScriptRun : public EL_ExecutionContext {
 public:
  ScriptRun(const std::string& text, std::vector<double> closes) : chart(std::move(closes)) {
    // The parser takes calls of known function names; the system library
    // would make the built-ins' names known.
    for (const auto& name : EL_TheSystemScope().BuiltinNames()) EL_GetFunctionNames().Add(name);
    EL_VedeRedovavuParser parser("T", text, EL_ModeIndicator);
    root = parser.Parse();
    m_script = root.get();
    state.m_chart = &chart;
    state.m_context = this;
    SetErrorSink([this](int bar, const std::string& text) { errors.push_back(std::to_string(bar) + ": " + text); });
  }
  ~ScriptRun() override { EL_GetFunctionNames().Clear(); }
  void BeginRun(EL_RunState& s) override {
    EL_ExecutionContext::BeginRun(s);
    if (!m_begun) {
      value1.assign(static_cast<std::size_t>(chart.BarCount()), std::nan(""));
      value2 = value1;
      root->BeginRun(s);
      m_begun = true;
    }
  }
  void EndRun(EL_RunState& s) override {
    EL_ExecutionContext::EndRun(s);
    m_begun = false;
  }
  void ExecuteProgram(EL_RunState& s) override {
    root->Execute(s);
    const auto bar = static_cast<std::size_t>(s.CurrentBar());
    if (root->IsVariable("VALUE1")) value1[bar] = root->FindVariable("VALUE1")->GetNumber(s, 0, nullptr);
    if (root->IsVariable("VALUE2")) value2[bar] = root->FindVariable("VALUE2")->GetNumber(s, 0, nullptr);
  }
  // The run's outcome: "" when it completed, else the exception kind.
  std::string Run() {
    const EL_RunOutcome outcome = GuardedFullRun(state);
    return outcome.kind == EL_RunOutcome::Completed ? "" : outcome.errorKind + " " + outcome.text;
  }

  RunsChart chart;
  std::unique_ptr<ELang_Script> root;
  EL_RunState state;
  std::vector<double> value1, value2;
  std::vector<std::string> errors;

 private:
  bool m_begun = false;
};

std::vector<double> Closes(int count) {
  std::vector<double> closes;
  for (int i = 0; i < count; ++i) closes.push_back(1.1 + 0.01 * std::sin(i * 0.7) + 0.0001 * i);
  return closes;
}

TEST(ScriptRuns, FastAverageStartedLateMatchesTheAverage) {
  ScriptRun run(
      "If CurrentBar > 20 Then Begin Value1 = AverageFC(C, 10); Value2 = Average(C, 10); End; ", Closes(120));
  ASSERT_EQ(run.Run(), "");
  for (int bar = 20; bar < 120; ++bar) {
    ASSERT_FALSE(std::isnan(run.value1[bar])) << bar;
    EXPECT_NEAR(run.value1[bar], run.value2[bar], 1e-9) << bar;
    EXPECT_NE(run.value2[bar], 0) << bar;
  }
}

TEST(ScriptRuns, LinearRegressionOverFiveCloses) {
  for (const auto& [target, expected] : {std::pair{0, 4.6}, {1, 3.8}, {-1, 5.4}}) {
    ScriptRun run("Value1 = LinearRegValueFC(C, 5, " + std::to_string(target) + ");", {1, 3, 2, 5, 4});
    ASSERT_EQ(run.Run(), "");
    EXPECT_NEAR(run.value1[4], expected, 1e-12) << target;
    EXPECT_TRUE(std::isnan(run.value1[3]));  // fewer bars than the window: skipped
  }
}

TEST(ScriptRuns, WrongArgumentCountEndsTheRun) {
  ScriptRun run("Value1 = AbsValue(1, 2);", Closes(3));
  EXPECT_EQ(run.Run(), "EL_Exception_ExecutionError AbsValue: Arg count mismath - 1 insted of 2");
  EXPECT_EQ(run.errors, std::vector<std::string>{"0: AbsValue: Arg count mismath - 1 insted of 2"});
}

TEST(ScriptRuns, ATextDoubledWithoutBoundEndsTheRunNotTheProgram) {
  // Forty doublings would ask for a terabyte; the run stops at the text
  // bound with the script's error and the memory stays near that bound.
  testsupport::RssSampler rss;
  const std::size_t before = testsupport::ResidentBytes();
  ScriptRun run("Variables: s(\"x\"), i(0); For i = 1 To 40 Begin s = s + s; End; Value1 = 1;", Closes(3));
  EXPECT_EQ(run.Run(), "EL_Exception_ExecutionError Text Too Long");
  EXPECT_EQ(run.errors, std::vector<std::string>{"0: Text Too Long"});
  EXPECT_LT(rss.PeakBytes(), before + 64 * 1024 * 1024);
  // Up to the bound a text grows as before.
  ScriptRun fits("Variables: s(\"x\"), i(0); For i = 1 To 20 Begin s = s + s; End; Value1 = 1;", Closes(1));
  EXPECT_EQ(fits.Run(), "");
}

TEST(ScriptRuns, PrintWritesToTheChartOutput) {
  ScriptRun run("If CurrentBar = 2 Then Print(3, \"x\", 2.5, C > 0, NumToStr(C, 2));", {1.234, 2.345});
  ASSERT_EQ(run.Run(), "");
  EXPECT_EQ(run.chart.lines, std::vector<std::string>{"3x2.5true2.35"});
}

TEST(ScriptRuns, FileAndPrintAppendLinesToAScriptFile) {
  testsupport::TempDir dir;
  EL_ScriptFiles::SetFolder(dir.path());
  ScriptRun run("Print(File(\"closes.txt\"), C);", {1.5, 2.5});
  ASSERT_EQ(run.Run(), "");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "closes.txt"), "1.5\r\n2.5\r\n");
  EXPECT_TRUE(run.chart.lines.empty());
}

class UserFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    EL_SetScriptsFolder(m_dir.path());
    EL_TheSystemScope().ClearFunctionCache();
  }
  void TearDown() override {
    EL_SetScriptsFolder({});
    EL_GetFunctionNames().Clear();
    EL_TheSystemScope().ClearFunctionCache();
  }
  void Save(const std::string& name, const std::string& text) {
    EL_GetFunctionNames().Add(name);
    EL_VedeRedovavuParser parser(name, text, EL_ModeFunction);
    auto root = parser.Parse();
    ASSERT_NE(root, nullptr);
    EL_SaveFunctionFile(m_dir.path() / (name + ".ftl"), root.get(), EL_FunctionInfo{}, &text);
  }
  testsupport::TempDir m_dir;
};

TEST_F(UserFunctions, CalledFromAScriptAndKeptAfterAClear) {
  Save("Twice", "Inputs: X(Numeric); Twice = X * 2;");
  ScriptRun run("Value1 = Twice(C);", {1, 2, 3});
  ASSERT_EQ(run.Run(), "");
  EXPECT_EQ(run.value1[2], 6);
  EL_TheSystemScope().ClearFunctionCache();
  std::filesystem::remove(m_dir.path() / "Twice.ftl");
  ASSERT_EQ(run.Run(), "");  // the bound copy still evaluates
  EXPECT_EQ(run.value1[1], 4);
}

TEST_F(UserFunctions, EndlessNestingEndsTheRun) {
  Save("Deep", "Inputs: X(Numeric); Deep = Deep(X + 1);");
  EL_GetFunctionNames().Add("Pong");
  Save("Ping", "Inputs: X(Numeric); Ping = Pong(X);");
  Save("Pong", "Inputs: X(Numeric); Pong = Ping(X);");
  for (const auto& [call, name] : {std::pair{"Deep(1)", "DEEP"}, {"Ping(1)", "P"}}) {
    for (const char* known : {"Deep", "Ping"}) EL_GetFunctionNames().Add(known);
    ScriptRun run(std::string("Value1 = ") + call + ";", {1, 2});
    const std::string outcome = run.Run();
    EXPECT_EQ(outcome.rfind("EL_Exception_ExecutionError Слишком глубокая вложенность вызовов: " + std::string(name), 0), 0u)
        << outcome;
    EXPECT_EQ(EL_UserCallDepth::Current(), 0);
  }
}

// A chart host whose full runs are those of a script.
class Host : public ScriptRunTarget {
 public:
  explicit Host(const std::string& text) : run(text, Closes(50)) {}
  ~Host() override { StopWorker(); }
  ScriptRun run;

 protected:
  void PerformFullRun(EL_RunState& s) override { run.FullRun(s); }
  void PerformIncrementalRun(EL_RunState& s) override { run.IncrementalRun(s); }
  void RequestStop() override { run.RequestStop(); }
  std::string HostName() const override { return "T"; }
};

class HostRuns : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = platform::ui::SetDialogHandler(m_dialogs); }
  void TearDown() override { platform::ui::SetDialogHandler(m_previous); }
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
};

// The stop comes at once after the start: whether the worker has reached the
// loop yet or not (a run clears its stop flag as it begins), the request is
// not lost. Repeated so that both orders come up.
TEST_F(HostRuns, StopEndsAnEndlessWhileWithoutSwitchingTheHostOff) {
  for (int i = 0; i < 20; ++i) {
    Host host("Value1 = 0; While True Begin Value1 = Value1 + 1; End;");
    host.Run(host.run.state);
    ASSERT_TRUE(host.IsRecalculating());
    const auto t0 = std::chrono::steady_clock::now();
    host.StopRun();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // the loop sees the request on its next pass
    EXPECT_FALSE(host.IsRecalculating());
    EXPECT_FALSE(host.Failed());
  }
  EXPECT_TRUE(m_dialogs->Records().empty());
}

TEST_F(HostRuns, FilesLeftOpenCloseWithTheRun) {
  testsupport::TempDir dir;
  EL_ScriptFiles::SetFolder(dir.path());
  Host host("Value1 = File(\"left-open.txt\");");
  host.Run(host.run.state);
  host.StopRun();
  EXPECT_FALSE(host.Failed());
  EXPECT_NE(host.run.value1[0], EL_ScriptFiles::InvalidId);
  EXPECT_EQ(EL_ScriptFiles::OpenCount(), 0);
}

TEST_F(HostRuns, FailedRunSwitchesTheHostOff) {
  Host host("Value1 = AbsValue(1, 2);");
  host.run.SetErrorSink(nullptr);  // the box of the run
  host.Run(host.run.state);
  host.StopRun();
  EXPECT_TRUE(host.Failed());
  const auto boxes = m_dialogs->Records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Script Execution Error");
  EXPECT_EQ(boxes[1].caption, "T");
  EXPECT_EQ(boxes[1].text, RuResString(255).GetText());
  host.RunIncremental(host.run.state);
  host.Run(host.run.state);
  host.StopRun();
  EXPECT_EQ(m_dialogs->Records().size(), 2u);  // nothing ran again
}

}  // namespace
}  // namespace script
