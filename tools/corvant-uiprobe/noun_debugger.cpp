// corvant-uiprobe debugger and debug-output: the script debugger over an
// indicator of the scripts folder run on a headless chart from a bars file,
// and the debug output window over a chart's script output.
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
#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "strategy/script_chart_host.h"
#include "strategy/ui/dlg_debugger.h"
#include "strategy/ui/dlg_view_debug_output.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

// Runs the events until `done` holds or `ms` have passed.
void RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QApplication::processEvents();
}

const char* PhaseText(Dlg_Debugger::Phase phase) {
  switch (phase) {
    case Dlg_Debugger::Phase::Stopped: return "stopped";
    case Dlg_Debugger::Phase::Ended: return "ended";
    default: return "running";
  }
}

void DumpRows(const char* kind, QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    std::printf("%s %s=%s\n", kind, list->topLevelItem(i)->text(0).toStdString().c_str(),
                list->topLevelItem(i)->text(1).toStdString().c_str());
}

void Dump(Dlg_Debugger& dialog) {
  QListWidget* code = dialog.Code();
  for (int i = 0; i < code->count(); ++i)
    std::printf("line %d %s%s\n", i, code->currentRow() == i ? "* " : "", code->item(i)->text().toStdString().c_str());
  std::string stack;
  for (int i = 0; i < dialog.Stack()->count(); ++i)
    stack += (i ? "|" : "") + dialog.Stack()->item(i)->text().toStdString();
  std::printf("stack %s\n", stack.c_str());
  DumpRows("local", dialog.Locals());
  DumpRows("arg", dialog.Arguments());
  for (const int id : {debugger_id::kCurrentBar, debugger_id::kMaxBarsBack, debugger_id::kOpen, debugger_id::kClose,
                       debugger_id::kHigh, debugger_id::kLow, debugger_id::kVolume, debugger_id::kTime})
    std::printf("field %d %s\n", id, dialog.Field(id)->text().toStdString().c_str());
  std::printf("result %s\n", dialog.Result()->text().toStdString().c_str());
  std::printf("run %s\n", PhaseText(dialog.RunPhase()));
}

int Debugger(uiprobe::Session& session) {
  const auto& args = session.args();
  const auto positional = uiprobe::Positional(args, {"--bars", "--step-ms"});
  if (positional.size() != 1) return uiprobe::UsageError("debugger", "wants the indicator's NAME");
  if (uiprobe::HasFlag(args, "--strategy"))
    return uiprobe::UsageError("debugger", "--strategy: strategies have no chart host here yet");
  const std::string name = positional[0];
  const int stepMs = static_cast<int>(uiprobe::IntOption(args, "--step-ms", 5000));
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(uiprobe::Option(args, "--bars"), bars, error))
    return uiprobe::UsageError("debugger", error);
  const int period = Gpp_SmallestBarStep(bars);
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  std::unique_ptr<script::ELang_Script> program;
  try {
    const auto path = platform::files::FindInFolder(script::EL_ScriptsFolder(), name + script::EL_IndicatorFileExt());
    if (!path) return uiprobe::UsageError("debugger", "no indicator " + name + " in the scripts folder");
    script::EL_LibraryReader reader(*path);
    script::EL_IndicatorSettings settings;
    program = reader.ReadIndicator(settings, nullptr, true);
  } catch (const script::EL_DeserializationError&) {
  }
  if (!program) return uiprobe::UsageError("debugger", "indicator " + name + " is not compiled");

  HeadlessIndicatorHost host(std::move(program), std::move(bars), period);
  auto* dialog = new Dlg_Debugger(host.State(), host);
  auto settled = [dialog] { return dialog->RunPhase() != Dlg_Debugger::Phase::Running; };
  // A step that resumes waits until the run stops again or ends; stopping
  // waits until the window has closed.
  for (const int id : {debugger_id::kStepOver, debugger_id::kStepInto, debugger_id::kStepOut})
    QObject::connect(dialog->findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, dialog,
                     [settled, stepMs] { RunEventsUntil(settled, stepMs); });
  QObject::connect(dialog->findChild<QPushButton*>("2"), &QPushButton::clicked, dialog,
                   [dialog, stepMs] { RunEventsUntil([dialog] { return !dialog->isVisible(); }, stepMs); });
  dialog->resize(session.Size(QSize(720, 520)));
  dialog->show();
  RunEventsUntil(settled, stepMs);
  session.SetDumper([dialog](QWidget*) { Dump(*dialog); });
  const int result = session.Present(dialog);
  if (!dialog->isVisible() && uiprobe::HasFlag(args, "--dump")) std::printf("run %s\n", PhaseText(dialog->RunPhase()));
  delete dialog;
  return result;
}

class ProbeOutput : public ScriptOutputHolder {
 public:
  std::string OutputText() override { return text; }
  void ClearOutput() override { text.clear(); }
  std::string text;
};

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
      chart.text += (chart.text.empty() ? "" : "\n") + args[i + 1];
      platform::ui::PostMessage(dialog->Handle(), Dlg_ViewDebugOutput::kOutputChanged, 0, 0);
    }
  session.SetDumper([dialog, &chart](QWidget*) {
    std::printf("text %s\n", Escaped(dialog->Text()->toPlainText().toStdString()).c_str());
    std::printf("chart %s\n", Escaped(chart.text).c_str());
  });
  const int result = session.Present(dialog);
  delete dialog;
  return result;
}

UIPROBE_NOUN("debugger",
             "debugger NAME --bars FILE.csv [--step-ms MS]: the script debugger over indicator NAME of the scripts "
             "folder on a headless chart; a step that resumes (press 1259|1260|1261) waits until the run stops "
             "again or ends (at most MS, 5000); --dump: line N [*] TEXT, stack, local, arg, field ID TEXT, result, "
             "run stopped|running|ended",
             Debugger);
UIPROBE_NOUN("debug-output",
             "debug-output --text TEXT [--append TEXT]...: the debug output window over a chart's script output "
             "(each --append a new line announced with WM_USER+201); --dump: text, then the chart's output",
             DebugOutput);

}  // namespace
