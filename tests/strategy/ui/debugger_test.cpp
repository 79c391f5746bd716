// The script debugger over an indicator on a headless chart and over a new
// strategy opened by its properties: stops, steps over, into and out of user
// functions, watches (one calling a user function), stopping a long loop,
// and the debug output window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/qt/dialog_keys.h"
#include "platform/qt/shown_text.h"
#include "platform/qt/tab_order.h"
#include "platform/ui/dialogs.h"
#include "resources/embedded_files.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/script_chart_host.h"
#include "strategy/script_host_ui.h"
#include "strategy/ui/strategy_dialogs.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")
#include "strategy/ui/dlg_debugger.h"
#include "strategy/ui/dlg_view_debug_output.h"
#include "tests/support/test_support.h"

namespace {

using Phase = Dlg_Debugger::Phase;

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
  return done();
}

std::vector<Gpp_Bar> Bars(int count) {
  std::vector<Gpp_Bar> bars;
  for (int i = 0; i < count; ++i) {
    Gpp_Bar bar;
    bar.time = 1'200'000'000 + i * 60;
    bar.open = 10 + i;
    bar.close = i % 2 ? 9 + i : 11.5 + i;  // up, down, up ...
    bar.high = 13 + i;
    bar.low = 8 + i;
    bar.volume = 100;
    bars.push_back(bar);
  }
  return bars;
}

class Debugging : public ::testing::Test {
 protected:
  void SetUp() override {
    script::EL_SetScriptsFolder(m_dir.path());
    m_previous = platform::ui::SetDialogHandler(m_dialogs);
  }
  void TearDown() override {
    m_dialog.reset();
    m_host.reset();
    platform::ui::SetDialogHandler(m_previous);
    script::EL_GetFunctionNames().Clear();
    script::EL_SetScriptsFolder({});
  }
  void Function(const std::string& name, const std::string& text) {
    auto source = script::EL_ScriptSource::Make(0, name);
    source->m_text = text;
    script::EL_GetFunctionNames().Add(name);
    ASSERT_TRUE(source->Compile());
    source->Save();
  }
  // Opens the debugger over the indicator and waits for its first stop.
  void Open(const std::string& text, int bars = 3) {
    script::EL_VedeRedovavuParser parser("IND", text, script::EL_ModeIndicator);
    m_host = std::make_unique<HeadlessIndicatorHost>(parser.Parse(), Bars(bars), 1);
    m_dialog = std::make_unique<Dlg_Debugger>(m_host->State(), *m_host);
    m_dialog->show();
    ASSERT_TRUE(WaitFor([this] { return m_dialog->RunPhase() != Phase::Running; }));
  }
  void Press(void (Dlg_Debugger::*button)()) {
    (m_dialog.get()->*button)();
    ASSERT_TRUE(WaitFor([this] { return m_dialog->RunPhase() != Phase::Running; }));
  }
  std::string Line() const {
    QListWidgetItem* item = m_dialog->Code()->currentItem();
    return item ? item->text().trimmed().toStdString() : std::string();
  }
  std::string Stack() const {
    std::string text;
    for (int i = 0; i < m_dialog->Stack()->count(); ++i)
      text += (i ? "|" : "") + m_dialog->Stack()->item(i)->text().toStdString();
    return text;
  }
  std::string Local(const std::string& name) const {
    for (int i = 0; i < m_dialog->Locals()->topLevelItemCount(); ++i)
      if (m_dialog->Locals()->topLevelItem(i)->text(0).toStdString() == name)
        return m_dialog->Locals()->topLevelItem(i)->text(1).toStdString();
    return "(none)";
  }
  std::string Watch(const std::string& text) {
    m_dialog->Expression()->setText(QString::fromStdString(text));
    m_dialog->Evaluate();
    return m_dialog->Result()->text().toStdString();
  }
  // Opened on "Value1 = F(Close); Value2 = Value1;" with F of
  // "Inputs: X(Numeric); Value1 = X + 1; F = Value1 * 2;", run by `caller`.
  void StepOverIntoAndOutOfF(const std::string& caller) {
    EXPECT_EQ(Stack(), caller);
    // Over the call: F never shows on the stack.
    Press(&Dlg_Debugger::StepOver);
    EXPECT_NE(Line().find("VALUE2"), std::string::npos) << Line();
    EXPECT_EQ(Stack(), caller);
    // Watches call user functions at once, without stopping in them.
    EXPECT_EQ(Watch("F(1)"), "4");
    // Next bar: into the call.
    Press(&Dlg_Debugger::StepInto);
    EXPECT_NE(Line().find("VALUE1 = F"), std::string::npos) << Line();
    Press(&Dlg_Debugger::StepInto);
    EXPECT_EQ(Stack(), "F|" + caller);
    EXPECT_NE(Line().find("X + 1"), std::string::npos) << Line();
    // Out: runs until F's body ends, stopping back in the caller.
    Press(&Dlg_Debugger::StepOut);
    EXPECT_EQ(Stack(), caller);
    EXPECT_NE(Line().find("VALUE2"), std::string::npos) << Line();
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
  std::unique_ptr<HeadlessIndicatorHost> m_host;
  std::unique_ptr<Dlg_Debugger> m_dialog;
};

TEST_F(Debugging, StopsBeforeEachStatementAndShowsTheBar) {
  Open("Value1 = Close; Value2 = Value1 * 2; Plot1(Value2);");
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Stopped);
  EXPECT_NE(Line().find("VALUE1"), std::string::npos) << Line();
  EXPECT_EQ(m_dialog->Field(debugger_id::kCurrentBar)->text(), "1");
  EXPECT_EQ(m_dialog->Field(debugger_id::kOpen)->text(), "10");
  EXPECT_NE(m_dialog->Field(debugger_id::kTime)->text().toStdString().find(" мин  "), std::string::npos)
      << m_dialog->Field(debugger_id::kTime)->text().toStdString();
  // Every field reads whole from its start, the bar's date and time too.
  for (const int id : {debugger_id::kCurrentBar, debugger_id::kOpen, debugger_id::kTime}) {
    const QLineEdit& field = *m_dialog->Field(id);
    EXPECT_EQ(platform::qt::ShownText(field), field.text()) << id;
    EXPECT_EQ(field.cursorPosition(), 0) << id;
  }
  EXPECT_TRUE(m_dialog->NewBarShown());  // blue until this stop ends
  Press(&Dlg_Debugger::StepInto);
  EXPECT_NE(Line().find("VALUE2"), std::string::npos) << Line();
  EXPECT_EQ(Local("VALUE1"), "11.5");
  EXPECT_FALSE(m_dialog->NewBarShown());
  EXPECT_EQ(Watch("Close > Open"), "true");
  EXPECT_EQ(Watch("Close"), "11.5");
  EXPECT_EQ(Watch("Close +"), "Неверное выражение");
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Stopped);  // watches do not resume
}

// A bar skipped for want of history paints "MAX BARS BACK" red until the
// next stop ends.
TEST_F(Debugging, ASkippedBarShowsRedUntilTheNextStopEnds) {
  Open("Value1 = Close[1]; Value2 = 1;", 5);
  EXPECT_FALSE(m_dialog->ShortfallShown());
  Press(&Dlg_Debugger::StepInto);  // bar 0 is skipped at its first statement
  EXPECT_TRUE(m_dialog->ShortfallShown());
  Press(&Dlg_Debugger::StepInto);
  EXPECT_FALSE(m_dialog->ShortfallShown());
}

TEST_F(Debugging, WatchBeforeTheFirstStopHasNoContext) {
  script::EL_VedeRedovavuParser parser("IND", "Value1 = 1;", script::EL_ModeIndicator);
  HeadlessIndicatorHost host(parser.Parse(), Bars(2), 1);
  Dlg_Debugger dialog(host.State(), host);
  dialog.Expression()->setText("Close");
  dialog.Evaluate();
  EXPECT_EQ(dialog.Result()->text(), "Неопределенный контекст");
  EXPECT_EQ(dialog.RunPhase(), Phase::NotStarted);
}

TEST_F(Debugging, StepOverIntoAndOutOfAUserFunction) {
  Function("F", "Inputs: X(Numeric); Value1 = X + 1; F = Value1 * 2;");
  const std::string text = "Value1 = F(Close); Value2 = Value1;";
  Open(text);
  StepOverIntoAndOutOfF("IND");
}

TEST_F(Debugging, StoppingALongLoopClosesWithinASecond) {
  Open("Value1 = 0; While Value1 >= 0 Begin Value1 = Value1 + 1; End;");
  m_dialog->StepOut();  // runs without stops into the endless loop
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Running);
  const auto start = std::chrono::steady_clock::now();
  m_dialog->reject();
  ASSERT_TRUE(WaitFor([this] { return !m_dialog->isVisible(); }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
}

TEST_F(Debugging, StoppingWhileStoppedEndsTheRun) {
  Open("Value1 = Close;", 50);
  m_dialog->reject();
  ASSERT_TRUE(WaitFor([this] { return !m_dialog->isVisible(); }));
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
  EXPECT_TRUE(m_dialogs->Records().empty());  // no run error box
}

// Stepping from the keyboard: Enter on a step button steps, and the keys
// stay on that button through the step, never on «Остановить отладку»
// (whose Enter would end the debugging); once the run has ended they are
// on the code, and the dialog stays open.
TEST_F(Debugging, TheKeysStayOnTheStepButtonThroughEachStep) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  const std::unique_ptr<QObject> enterPresses(platform::qt::PressFocusedButtonsOnEnter());
  Open("Value1 = Close; Value2 = Value1;", 3);
  QApplication::setActiveWindow(m_dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
  auto* stop = m_dialog->findChild<QPushButton*>("2");
  ASSERT_TRUE(stop);
  const auto stoppedAgain = [this](QPushButton* step) {
    return WaitFor([this, step] { return m_dialog->RunPhase() != Phase::Running && step->isEnabled(); });
  };
  for (int id : {debugger_id::kStepOver, debugger_id::kStepInto}) {
    auto* step = m_dialog->findChild<QPushButton*>(QString::number(id));
    ASSERT_TRUE(step);
    step->setFocus();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(step->text().toStdString() + " " + std::to_string(i));
      QTest::keyClick(step, Qt::Key_Return);
      ASSERT_TRUE(stoppedAgain(step));
      EXPECT_EQ(m_dialog->RunPhase(), Phase::Stopped);
      EXPECT_EQ(QApplication::focusWidget(), step);
      EXPECT_TRUE(m_dialog->isVisible());
    }
  }
  // On to the end of the run, Enter after Enter.
  for (int guard = 0; guard < 50 && m_dialog->RunPhase() == Phase::Stopped; ++guard) {
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, stop);
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return m_dialog->RunPhase() != Phase::Running; }));
  }
  ASSERT_EQ(m_dialog->RunPhase(), Phase::Ended);
  WaitFor([] { return false; }, 0);
  EXPECT_EQ(QApplication::focusWidget(), m_dialog->Code());
  EXPECT_TRUE(m_dialog->isVisible());
}

// EUR/USD minute bars as the dealer sends them.
std::vector<Gpp_Bar> EurUsdBars() {
  const double prices[][4] = {{1.0890, 1.0899, 1.0881, 1.0895}, {1.0895, 1.0902, 1.0890, 1.0899},
                              {1.0899, 1.0905, 1.0893, 1.0894}, {1.0894, 1.0897, 1.0885, 1.0886},
                              {1.0886, 1.0893, 1.0884, 1.0891}, {1.0891, 1.0900, 1.0889, 1.0898}};
  std::vector<Gpp_Bar> bars;
  for (std::size_t i = 0; i < std::size(prices); ++i) {
    Gpp_Bar bar;
    bar.time = 1'700'000'040 + static_cast<std::int32_t>(i) * 60;
    bar.open = prices[i][0], bar.high = prices[i][1], bar.low = prices[i][2], bar.close = prices[i][3];
    bar.volume = 12;
    bars.push_back(bar);
  }
  return bars;
}

// A variable read as a series (R, by Average), a simple one and an array,
// stepped through over EUR/USD bars from the first: each stop shows every
// local's value as a watch reads it, the series' from its very first bar.
TEST_F(Debugging, EveryLocalShowsItsValueFromTheFirstBar) {
  ASSERT_TRUE(script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, true).ok);
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  const std::string text =
      "Inputs: Length(3); Vars: R(0), A(0); Array: Last[1](0); R = High - Low; "
      "A = Average(R, Length) / Close * 10000; Last[0] = R; Plot1(A);";
  script::EL_VedeRedovavuParser parser("IND", text, script::EL_ModeIndicator);
  m_host = std::make_unique<HeadlessIndicatorHost>(parser.Parse(), EurUsdBars(), 1);
  m_dialog = std::make_unique<Dlg_Debugger>(m_host->State(), *m_host);
  m_dialog->show();
  ASSERT_TRUE(WaitFor([this] { return m_dialog->RunPhase() != Phase::Running; }));
  // The stops of the first three bars: the first two are cut short where
  // Average reaches before the first bar.
  const struct {
    const char* line;
    const char* r;
    const char* a;
    const char* last;
  } stops[] = {
      {"R = HIGH - LOW", "0; ...", "0", "0; 0"},
      {"A = (AVERAGE(R, LENGTH) / CLOSE) * 10000", "0.0018; ...", "0", "0; 0"},
      {"R = HIGH - LOW", "0.0018; 0.0018; ...", "0", "0; 0"},
      {"A = (AVERAGE(R, LENGTH) / CLOSE) * 10000", "0.0012; 0.0018; ...", "0", "0; 0"},
      {"R = HIGH - LOW", "0.0012; 0.0012; 0.0018; ...", "0", "0; 0"},
      {"A = (AVERAGE(R, LENGTH) / CLOSE) * 10000", "0.0012; 0.0012; 0.0018; ...", "0", "0; 0"},
      {"LAST[0] = R", "0.0012; 0.0012; 0.0018; ...", "12.8511", "0; 0"},
      {"PLOT1(A)", "0.0012; 0.0012; 0.0018; ...", "12.8511", "0.0012; 0"},
  };
  for (const auto& stop : stops) {
    ASSERT_EQ(m_dialog->RunPhase(), Phase::Stopped);
    SCOPED_TRACE(Line());
    EXPECT_EQ(Line(), stop.line);
    EXPECT_EQ(Local("R"), stop.r);
    EXPECT_EQ(Local("A"), stop.a);
    EXPECT_EQ(Local("LAST"), stop.last);
    // The series' first value is the current bar's, what a watch reads.
    EXPECT_EQ(Local("R").substr(0, Local("R").find(';')), Watch("R"));
    Press(&Dlg_Debugger::StepOver);
  }
  // On to the end: no local is ever an empty cell.
  for (int i = 0; i < 40 && m_dialog->RunPhase() == Phase::Stopped; ++i) {
    for (const char* name : {"R", "A", "LAST"}) EXPECT_NE(Local(name), "") << name << " at " << Line();
    EXPECT_EQ(Local("A"), Watch("A"));
    Press(&Dlg_Debugger::StepOver);
  }
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
}

// A new strategy on a headless chart whose properties are confirmed with
// "Отладка" on the Params page: the debugger opens over the strategy's own
// run (left open here, so the steps can be driven as for an indicator).
class StrategyDebugging : public Debugging, private ScriptHostUi {
 protected:
  void SetUp() override {
    Debugging::SetUp();
    m_previousUi = Gpp_SetScriptHostUi(this);
  }
  void TearDown() override {
    m_dialog.reset();
    m_strategy.reset();
    m_chart.reset();
    Gpp_SetScriptHostUi(m_previousUi);
    Debugging::TearDown();
  }
  void Signal(const std::string& name, const std::string& text) {
    script::EL_VedeRedovavuParser parser(name, text, script::EL_ModeSignal);
    auto root = parser.Parse();
    script::EL_SignalInfo info;
    script::EL_SaveSignalFile(m_dir.path() / (name + ".stl"), root.get(), info, &text);
  }
  // Strategy "strat" of these signals placed new; its properties debug it.
  void OpenStrategy(std::vector<std::string> names, int bars = 3) {
    StrategyDefinition definition;
    strategy_dialogs::SignalNames(definition) = std::move(names);
    definition.Write(m_dir.path() / "strat.qvs");
    m_chart = std::make_unique<Gpp_StandInScriptChart>(Bars(bars), 60);
    m_strategy = std::make_unique<TradingStrategy>("strat", &m_chart->graph());
    ASSERT_TRUE(m_strategy->LoadSignals());
    // A debugged strategy is not placed.
    EXPECT_FALSE(m_strategy->editProperties(&m_chart->runState()));
    ASSERT_TRUE(m_dialog);
    ASSERT_TRUE(WaitFor([this] { return m_dialog->RunPhase() != Phase::Running; }));
  }

  std::unique_ptr<Gpp_StandInScriptChart> m_chart;
  std::unique_ptr<TradingStrategy> m_strategy;
  // Input texts the Inputs pages set (signal, input, text).
  std::vector<std::array<std::string, 3>> m_inputTexts;

 private:
  bool EditStrategy(StrategySheetRequest& request) override {
    EXPECT_TRUE(request.isNew);
    for (const auto& [signal, input, text] : m_inputTexts)
      for (StrategySignal* s : request.strategySignals)
        if (s->Name() == signal) s->InputTexts()[input] = text;
    request.debug = request.isNew;
    return true;
  }
  void RunDebugger(script::EL_RunState& state, script::ScriptRunTarget& target) override {
    EXPECT_EQ(&target, static_cast<script::ScriptRunTarget*>(m_strategy.get()));
    m_dialog = std::make_unique<Dlg_Debugger>(state, target);
    m_dialog->show();
  }

  ScriptHostUi* m_previousUi = nullptr;
};

TEST_F(StrategyDebugging, StopsInEachSignalAndWatchesReadTheSignalThatRuns) {
  Signal("S1", "Value1 = Close; Value2 = Value1 * 2; If Value2 > 0 Then Buy Next Bar at Market;");
  Signal("S2", "Value1 = Open; Value2 = Value1;");
  OpenStrategy({"S1", "S2"});
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Stopped);
  EXPECT_NE(Line().find("VALUE1 = CLOSE"), std::string::npos) << Line();
  EXPECT_EQ(m_dialog->Field(debugger_id::kCurrentBar)->text(), "1");
  EXPECT_EQ(Stack(), "S1");
  Press(&Dlg_Debugger::StepInto);
  EXPECT_NE(Line().find("VALUE2"), std::string::npos) << Line();
  EXPECT_EQ(Local("VALUE1"), "11.5");  // bar 0's close
  EXPECT_EQ(Watch("Close > Open"), "true");
  EXPECT_EQ(Watch("Close"), "11.5");
  // On to the second signal of the same bar.
  for (int i = 0; i < 8 && Stack() != "S2"; ++i) Press(&Dlg_Debugger::StepOver);
  ASSERT_EQ(Stack(), "S2");
  EXPECT_EQ(m_dialog->Field(debugger_id::kCurrentBar)->text(), "1");
  Press(&Dlg_Debugger::StepInto);
  EXPECT_NE(Line().find("VALUE2 = VALUE1"), std::string::npos) << Line();
  EXPECT_EQ(Local("VALUE1"), "10");
  EXPECT_EQ(Watch("Value1"), "10");  // S2's, not S1's 11.5
  EXPECT_EQ(Watch("Value1 + 1"), "11");
  m_dialog->reject();
  ASSERT_TRUE(WaitFor([this] { return !m_dialog->isVisible(); }));
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
  EXPECT_FALSE(m_chart->graph().strategy());
}

// An input holding a range would make the strategy's run an optimisation on
// another worker, out of the debugger's reach: a debugged run is one plain
// recalculation, the range leaving the input's default.
TEST_F(StrategyDebugging, ARangeInputIsDebuggedAsOnePlainRun) {
  Signal("S1", "Inputs: Len(10); Value1 = Close + Len; Value2 = Value1;");
  m_inputTexts.push_back({"S1", "LEN", "5..20:5"});
  OpenStrategy({"S1"});
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Stopped);
  EXPECT_FALSE(m_strategy->Optimising());
  EXPECT_TRUE(m_strategy->IsRecalculating());
  EXPECT_EQ(Watch("Len"), "10");
  m_dialog->reject();
  ASSERT_TRUE(WaitFor([this] { return !m_dialog->isVisible(); }));
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
  EXPECT_FALSE(m_strategy->Optimising());
  EXPECT_FALSE(m_strategy->optimizationGrid());
}

TEST_F(StrategyDebugging, StepOverIntoAndOutOfAUserFunction) {
  Function("F", "Inputs: X(Numeric); Value1 = X + 1; F = Value1 * 2;");
  Signal("S1", "Value1 = F(Close); Value2 = Value1;");
  OpenStrategy({"S1"});
  StepOverIntoAndOutOfF("S1");
}

TEST_F(StrategyDebugging, StoppingALongLoopClosesWithinASecond) {
  Signal("S1", "Value1 = 0; While Value1 >= 0 Begin Value1 = Value1 + 1; End;");
  OpenStrategy({"S1"});
  m_dialog->StepOut();
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Running);
  const auto start = std::chrono::steady_clock::now();
  m_dialog->reject();
  ASSERT_TRUE(WaitFor([this] { return !m_dialog->isVisible(); }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(m_dialog->RunPhase(), Phase::Ended);
  EXPECT_FALSE(m_strategy->IsRecalculating());
}

class Output : public ScriptOutputHolder {
 public:
  std::string OutputText() override { return text; }
  void ClearOutput() override { text.clear(); }
  std::string text;
};

TEST(DebugOutput, ShowsTheChartsOutputAndClearsBoth) {
  Output chart;
  chart.text = "a";
  Dlg_ViewDebugOutput dialog(chart);
  chart.text += "\nb";
  platform::ui::PostMessage(dialog.Handle(), Dlg_ViewDebugOutput::kOutputChanged, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return dialog.Text()->toPlainText() == "a\nb"; }));
  dialog.findChild<QPushButton*>("1232")->click();
  EXPECT_TRUE(dialog.Text()->toPlainText().isEmpty());
  EXPECT_TRUE(chart.text.empty());
}

}  // namespace
