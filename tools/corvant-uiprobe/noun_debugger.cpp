// corvant-uiprobe debugger and debug-output: the script debugger over an
// indicator or a strategy of the scripts folder placed on a headless chart
// from a bars file, opened by its properties, and the debug output window
// over a chart's script output.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/files/folder_case.h"
#include "platform/qt/shown_text.h"
#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/script_chart_host.h"
#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/user_indicator.h"
#include "strategy/ui/dlg_debugger.h"
#include "strategy/ui/dlg_view_debug_output.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

// Runs the events until `done` holds or `ms` have passed.
void RunEventsUntil(const std::function<bool()>& done, int ms) {
  // The caller is not told which of the two ended the wait, so it must check the state itself if
  // that matters. A limit of 0 leaves just the final round of events.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // One more round after the loop, run even when the condition held from the start, lets events
  // queued by the last change reach the widgets before they are read.
  QApplication::processEvents();
}

// Every phase other than Stopped and Ended reads as "running".
const char* PhaseText(Dlg_Debugger::Phase phase) {
  switch (phase) {
    case Dlg_Debugger::Phase::Stopped: return "stopped";
    case Dlg_Debugger::Phase::Ended: return "ended";
    default: return "running";
  }
}

// Column 0 is the name and column 1 the value, so a local x holding 3 prints as "local x=3".
void DumpRows(const char* kind, QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    std::printf("%s %s=%s\n", kind, list->topLevelItem(i)->text(0).toStdString().c_str(),
                list->topLevelItem(i)->text(1).toStdString().c_str());
}

void Dump(Dlg_Debugger& dialog) {
  QListWidget* code = dialog.Code();
  // The current row, if there is one, is marked with "* " before its text, which is how the dump
  // shows where the run stands.
  for (int i = 0; i < code->count(); ++i)
    std::printf("line %d %s%s\n", i, code->currentRow() == i ? "* " : "", code->item(i)->text().toStdString().c_str());
  std::string stack;
  for (int i = 0; i < dialog.Stack()->count(); ++i)
    stack += (i ? "|" : "") + dialog.Stack()->item(i)->text().toStdString();
  std::printf("stack %s\n", stack.c_str());
  DumpRows("local", dialog.Locals());
  DumpRows("arg", dialog.Arguments());
  // The fields are printed under their control ids in this fixed order, so two dumps can be
  // compared line by line.
  for (const int id : {debugger_id::kCurrentBar, debugger_id::kMaxBarsBack, debugger_id::kOpen, debugger_id::kClose,
                       debugger_id::kHigh, debugger_id::kLow, debugger_id::kVolume, debugger_id::kTime})
    std::printf("field %d %s\n", id, platform::qt::ShownText(*dialog.Field(id)).toStdString().c_str());
  std::printf("result %s\n", platform::qt::ShownText(*dialog.Result()).toStdString().c_str());
  std::printf("run %s\n", PhaseText(dialog.RunPhase()));
}

// The chart's script dialogs as a user answers them to debug a new
// indicator: its sheet confirmed with "Отладочный режим", then the debugger
// the properties flow opens, presented to the steps.
class DebuggingUi : public ScriptHostUi {
 public:
  // Keeps a reference to the session, which must therefore outlive this object; Debugger holds
  // both for the whole run.
  DebuggingUi(uiprobe::Session& session, int stepMs) : m_session(session), m_stepMs(stepMs) {}
  bool EditIndicator(IndicatorSheetRequest& request) override {
    // Debugging is asked for only when the object is new; a sheet opened for an existing one gets
    // it switched off.
    request.debug = request.isNew;
    return true;
  }
  bool EditStrategy(StrategySheetRequest& request) override {
    request.debug = request.isNew;
    return true;
  }
  // Runs the whole debugging session before returning: it waits for the first stop, presents the
  // window to the steps, closes it if it is still open and deletes it. The outcome is left in
  // result and opened for DebugIndicator or DebugStrategy to read, since this call returns
  // nothing.
  void RunDebugger(script::EL_RunState& state, script::ScriptRunTarget& target) override {
    auto* dialog = new Dlg_Debugger(state, target);
    const int stepMs = m_stepMs;
    // Ended counts as settled too, so a step that runs the script to its end does not wait for the
    // full limit.
    auto settled = [dialog] { return dialog->RunPhase() != Dlg_Debugger::Phase::Running; };
    // A step that resumes waits until the run stops again or ends; stopping
    // waits until the window has closed.
    for (const int id : {debugger_id::kStepOver, debugger_id::kStepInto, debugger_id::kStepOut})
      QObject::connect(dialog->findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, dialog,
                       [settled, stepMs] { RunEventsUntil(settled, stepMs); });
    // The slot runs its own event loop inside the click, so the step that pressed the button does
    // not go on until the window is hidden or the limit passes.
    QObject::connect(dialog->findChild<QPushButton*>("2"), &QPushButton::clicked, dialog,
                     [dialog, stepMs] { RunEventsUntil([dialog] { return !dialog->isVisible(); }, stepMs); });
    dialog->resize(m_session.Size(QSize(720, 520)));
    dialog->show();
    // The script may still be running when the window appears; waiting here lets the first step
    // and the dump find it stopped or ended.
    RunEventsUntil(settled, stepMs);
    m_session.SetDumper([dialog](QWidget*) { Dump(*dialog); });
    result = m_session.Present(dialog);
    // If the steps have closed the window, the phase is printed here, while the dialog still
    // exists to be asked.
    if (!dialog->isVisible() && uiprobe::HasFlag(m_session.args(), "--dump"))
      std::printf("run %s\n", PhaseText(dialog->RunPhase()));
    // Closing stops the run and waits for its worker.
    if (dialog->isVisible()) {
      // The window must be closed before the delete below, and the events have to run for the
      // closing to finish, hence the second wait.
      dialog->reject();
      RunEventsUntil([dialog] { return !dialog->isVisible(); }, stepMs);
    }
    delete dialog;
    // Tells a debugger that ran with result 0 from one that was never opened, as result starts at
    // 0 as well.
    opened = true;
  }
  int result = 0;
  bool opened = false;

 private:
  uiprobe::Session& m_session;
  int m_stepMs;
};

// A new strategy placed on a headless chart: its properties (the Params
// page's "Отладка" set) open the debugger over it.
int DebugStrategy(const std::string& name, std::vector<Gpp_Bar> bars, DebuggingUi& ui) {
  // Must come before the chart is built: the bars are moved into it and cannot be relied on
  // afterwards.
  const int period = Gpp_SmallestBarStep(bars);
  HeadlessStrategyChart chart(std::move(bars), period);
  // The debugger runs inside Place, through the installed DebuggingUi. Any outcome other than
  // NoStrategy goes on to the opened check, which reports a placing that never reached the
  // debugger.
  if (chart.Place(name) == HeadlessStrategyChart::Placing::NoStrategy)
    return uiprobe::UsageError("debugger", "no strategy " + name + " in the scripts folder (or a signal of it)");
  return ui.opened ? ui.result : uiprobe::UsageError("debugger", "the debugger did not open");
}

// A new indicator placed on a headless chart, as the chart's insert
// command places it: its properties open the debugger.
int DebugIndicator(const std::string& name, std::vector<Gpp_Bar> bars, DebuggingUi& ui) {
  const int period = Gpp_SmallestBarStep(bars);
  Gpp_StandInScriptChart chart(std::move(bars), period);
  try {
    Gpp_UserIndicator indicator(&chart.graph(), name);
    // Checked before the properties are opened, so an uncompiled indicator gets its own message
    // rather than "did not open".
    if (!indicator.Program()) return uiprobe::UsageError("debugger", "indicator " + name + " is not compiled");
    indicator.editProperties(&chart.runState());
    // The run works on the chart and the indicator, both locals here, so it is waited for before
    // they are destroyed on return.
    indicator.WaitForRun();
    return ui.opened ? ui.result : uiprobe::UsageError("debugger", "the debugger did not open");
  } catch (const script::EL_DeserializationError&) {
    return uiprobe::UsageError("debugger", "no indicator " + name + " in the scripts folder");
  }
}

int Debugger(uiprobe::Session& session) {
  const auto& args = session.args();
  // These two options take a value, so they are named here to keep the value from counting as a
  // NAME: "Foo --bars a.csv" leaves only "Foo". --strategy takes none and is not listed.
  const auto positional = uiprobe::Positional(args, {"--bars", "--step-ms"});
  const bool strategy = uiprobe::HasFlag(args, "--strategy");
  if (positional.size() != 1)
    return uiprobe::UsageError("debugger", strategy ? "wants the strategy's NAME" : "wants the indicator's NAME");
  const int stepMs = static_cast<int>(uiprobe::IntOption(args, "--step-ms", 5000));
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(uiprobe::Option(args, "--bars"), bars, error))
    return uiprobe::UsageError("debugger", error);
  uiprobe::RefreshFunctionNames();
  Gpp_StandInDrawingKit kit;
  // The kit and the UI are locals installed globally, so the previous ones are kept and put back
  // before this function returns; otherwise the globals would point at dead objects.
  Gpp_ScriptDrawingKit* previousKit = Gpp_SetDrawingKit(&kit);
  DebuggingUi ui(session, stepMs);
  ScriptHostUi* previousUi = Gpp_SetScriptHostUi(&ui);
  const int result = strategy ? DebugStrategy(positional[0], std::move(bars), ui)
                              : DebugIndicator(positional[0], std::move(bars), ui);
  Gpp_SetScriptHostUi(previousUi);
  Gpp_SetDrawingKit(previousKit);
  return result;
}

// Stands in for the chart as the owner of the output. The window reads and clears it through the
// two overrides, while DebugOutput appends to the same string directly.
class ProbeOutput : public ScriptOutputHolder {
 public:
  std::string OutputText() override { return text; }
  void ClearOutput() override { text.clear(); }
  std::string text;
};

// Keeps a text of several lines on one line of the dump: a line break between "a" and "b" prints
// as a\nb.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

int DebugOutput(uiprobe::Session& session) {
  const auto& args = session.args();
  ProbeOutput chart;
  chart.text = uiprobe::Option(args, "--text");
  auto* dialog = new Dlg_ViewDebugOutput(chart);
  // Each --append is a PRINT line of the chart, announced to the window.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--append") {
      // The separator goes in only when there is text already, so "a" then "b" gives two lines and
      // an empty start gains no blank first line. The loop stops one short of the end, so a last
      // --append without a value is ignored.
      chart.text += (chart.text.empty() ? "" : "\n") + args[i + 1];
      platform::ui::PostMessage(dialog->Handle(), Dlg_ViewDebugOutput::kOutputChanged, 0, 0);
    }
  // Both sides are printed so that the window's text can be compared with the chart's, for example
  // after a step that clears the output.
  session.SetDumper([dialog, &chart](QWidget*) {
    std::printf("text %s\n", Escaped(dialog->Text()->toPlainText().toStdString()).c_str());
    std::printf("chart %s\n", Escaped(chart.text).c_str());
  });
  const int result = session.Present(dialog);
  delete dialog;
  return result;
}

UIPROBE_NOUN("debugger",
             "debugger NAME --bars FILE.csv [--strategy] [--step-ms MS]: the script debugger over indicator (or "
             "strategy) NAME of the scripts folder placed new on a headless chart, opened by its properties; a "
             "step that resumes (press 1259|1260|1261) waits until the run stops again or ends (at most MS, 5000); --dump: line N [*] TEXT, stack, local, arg, field ID TEXT, result, "
             "run stopped|running|ended",
             Debugger);
UIPROBE_NOUN("debug-output",
             "debug-output --text TEXT [--append TEXT]...: the debug output window over a chart's script output "
             "(each --append a new line announced with WM_USER+201); --dump: text, then the chart's output",
             DebugOutput);

}  // namespace
