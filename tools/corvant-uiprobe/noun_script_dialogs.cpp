// corvant-uiprobe indsheet, strategy-sheet and the script dialogs (dialog
// indicators, funcprops, createlib, import, indlist, open-script,
// input-edit, select-strategy) over the scripts folder
// $CORVANT_HOME/SCRIPTS. Every dialog, the nested ones too (symbol picker,
// input expression, parameter edit, boxes aside), runs the steps in order;
// one left open when the steps ran out is dumped (--dump), drawn (--png,
// --pixel: only the innermost one) and cancelled. Colour buttons answer
// --popup.
#include <QDialog>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/sound/play_sound.h"
#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/ui/indicator_props_sheet.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/strategy_dialogs.h"
#include "strategy/ui/user_script_dialogs.h"
#include "strategy/user_indicator.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// Beeps are printed "beep HZ MS"; the custom palette colour is not asked.
class ScriptDialogRun {
 public:
  // Puts hooks in place that hold for the life of this object. The dialog runner captures `this`,
  // so the object has to outlive the dialogs it runs; the functions below declare it before their
  // dialog, which is then destroyed first.
  explicit ScriptDialogRun(Session& session) : m_session(session) {
    // SetPlayer gives back the player it replaces, kept for the destructor.
    m_player = platform::sound::SetPlayer([](const std::string& sound, unsigned flags) {
      std::printf("%s %s\n", flags & platform::sound::SND_TONE ? "beep" : "sound", sound.c_str());
      std::fflush(stdout);
    });
    script_dialogs::SetDialogRunner([this](QDialog& dialog) { return Run(dialog); });
    indicator_sheet::PlotColorPalette::SetColorChooser([](platform::gdi::COLORREF, QWidget*) {
      std::printf("colour dialog -> cancel\n");
      // An empty optional is the answer of a chooser that was cancelled.
      return std::optional<platform::gdi::COLORREF>();
    });
    uiprobe::RefreshFunctionNames();
  }
  // The sound player goes back to the one found at the start; the other two hooks are emptied.
  ~ScriptDialogRun() {
    indicator_sheet::PlotColorPalette::SetColorChooser({});
    script_dialogs::SetDialogRunner({});
    platform::sound::SetPlayer(m_player);
  }
  // The status of the run: 2 after a step that could not be done.
  int Status() const { return m_session.Failed() ? 2 : 0; }

 private:
  // Stands in for a modal loop: RunDialog ends up here, and so do dialogs opened by a step, which
  // nest inside RunStepsOn. A dialog closed by a step is no longer visible and keeps its own
  // result. One still open is concluded and rejected, so its caller takes the cancel path.
  int Run(QDialog& dialog) {
    std::printf("dialog %s\n", dialog.objectName().toUtf8().constData());
    std::fflush(stdout);
    // Done before the steps, since a step may press one of these buttons. The search covers the
    // buttons that exist at this moment.
    for (KColorPickBtn* button : dialog.findChildren<KColorPickBtn*>())
      button->SetPopupRunner(ScriptedColorPopup(Option(m_session.args(), "--popup", "cancel")));
    m_session.RunStepsOn(&dialog);
    if (dialog.isVisible()) {
      m_session.Conclude(&dialog);
      dialog.reject();
    }
    return dialog.result();
  }

  Session& m_session;
  platform::sound::Player m_player;
};

// Empty text gives no parts. Empty parts in the middle are kept, but a separator at the end adds
// none: "a,,b" gives three parts, "a," gives one.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// The comma goes in once the text holds something: A and B give "A,B", an empty list gives an
// empty string.
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

// Keeps a text of several lines on one line of output. Each line break becomes a backslash and an
// n, and the search goes on two places later, behind what was just put in: in "a", break, "b" the
// break is at 1 and the search resumes at 3.
std::string OneLine(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

// `debug` comes as its own argument because it is taken from the sheet's request and not from the
// settings.
void PrintSettings(const script::EL_IndicatorSettings& settings, bool debug) {
  std::printf("general autoScale=%d enableAlerts=%d debug=%d comment=%s\n", settings.ownScale ? 1 : 0,
              settings.alertsEnabled ? 1 : 0, debug ? 1 : 0, OneLine(settings.comment).c_str());
  // Unused plots are printed too, marked valid=0, so there are four plot lines each time. Plots
  // are numbered from 1 here, as in --color.
  for (int k = 0; k < 4; ++k) {
    const script::EL_PlotSettings& plot = settings.plots[k];
    std::printf("plot %d label=%s type=%d width=%d color=0x%06X valid=%d\n", k + 1, plot.name.c_str(), plot.style,
                plot.width, static_cast<unsigned>(plot.colour & 0xFFFFFF), plot.used ? 1 : 0);
  }
}

// --color K=0xBBGGRR, applied to the settings.
bool PresetColours(const Args& args, script::EL_IndicatorSettings& settings) {
  // The bound leaves room for the value after the option. Without a --color the settings stay as
  // they are and the result is true.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--color") continue;
    const std::string& pair = args[i + 1];
    char* end = nullptr;
    // strtol stops at the first character that is not part of the number: "2=0x0000FF" gives plot
    // 2 with `end` on the equals sign. Text without a leading number gives 0 and is refused by the
    // range check.
    const long plot = std::strtol(pair.c_str(), &end, 10);
    if (plot < 1 || plot > 4 || *end != '=') return false;
    // Base 0 lets the prefix decide, so 0x0000FF and 255 are the same colour. Characters left
    // over, or a value above 24 bits, make the pair bad.
    const unsigned long colour = std::strtoul(end + 1, &end, 0);
    if (*end || colour > 0xFFFFFF) return false;
    // K counts from 1, the array from 0. Pairs before a bad one have been written by the time
    // false is returned, so the callers give the settings up in that case.
    settings.plots[plot - 1].colour = static_cast<platform::gdi::COLORREF>(colour);
  }
  return true;
}

// The chart's script dialogs, with the start page the harness asks for and
// the debugging choice remembered.
class ProbeHostDialogs : public ScriptHostDialogs {
 public:
  bool EditIndicator(IndicatorSheetRequest& request) override {
    // A startPlot of 0 means none was asked for, and the request keeps its own start page.
    if (startPlot > 0) request.startPlot = startPlot;
    const bool ok = ScriptHostDialogs::EditIndicator(request);
    // The debugging choice counts after OK alone; a cancelled sheet leaves false.
    debug = ok && request.debug;
    return ok;
  }
  int startPlot = 0;
  bool debug = false;
};

// Bars are read first, so a bad file returns before a hook is set. After that the function has one
// way out: bad colours, a missing compiled indicator and a cancelled sheet all come to the end,
// where the previous drawing kit and host dialogs are put back. These globals point at locals, so
// an early return from the middle would leave them dangling.
int SheetOnChart(Session& session, const std::string& name) {
  const Args& args = session.args();
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(Option(args, "--bars"), bars, error)) return UsageError("indsheet", error);
  ScriptDialogRun run(session);
  Gpp_StandInScriptChart chart(bars, Gpp_SmallestBarStep(bars));
  Gpp_StandInDrawingKit kit;
  Gpp_ScriptDrawingKit* previousKit = Gpp_SetDrawingKit(&kit);
  ProbeHostDialogs ui;
  ui.startPlot = static_cast<int>(IntOption(args, "--plot", 0));
  ScriptHostUi* previousUi = Gpp_SetScriptHostUi(&ui);
  int status = 0;
  try {
    auto indicator = std::make_unique<Gpp_UserIndicator>(&chart.graph(), name);
    // Without --new the indicator counts as already placed, and debugging is not on offer.
    if (!HasFlag(args, "--new")) indicator->SetDebugAllowed(false);
    script::EL_IndicatorSettings settings = indicator->Settings();
    if (!PresetColours(args, settings)) {
      status = UsageError("indsheet", "--color wants K=0xBBGGRR with K 1..4");
    } else {
      // Handed back before the sheet opens, so that it starts with the preset colours.
      indicator->SetSettings(settings);
      if (indicator->editProperties(&chart.runState())) {
        PrintSettings(indicator->Settings(), ui.debug);
        // An indicator without a program prints no input lines.
        if (script::ELang_Script* program = indicator->Program())
          for (const std::string& input : program->InputNames())
            std::printf("input %s=%s\n", input.c_str(), program->Input(input)->ValueText().c_str());
      } else {
        std::printf("result=none\n");
      }
      // Reached after OK and after cancel. The indicator dies at the end of this block, so its run
      // has to be over by then.
      indicator->WaitForRun();
      status = run.Status();
    }
  } catch (const script::EL_DeserializationError&) {
    status = UsageError("indsheet", "no compiled indicator " + name);
  }
  Gpp_SetScriptHostUi(previousUi);
  Gpp_SetDrawingKit(previousKit);
  return status;
}

int IndicatorSheet(Session& session) {
  const Args& args = session.args();
  const auto positional = Positional(args, {"--bars", "--plot", "--color"});
  if (positional.size() != 1) return UsageError("indsheet", "wants the indicator's NAME");
  const std::string& name = positional[0];
  if (HasFlag(args, "--chart")) return SheetOnChart(session, name);
  auto source = script::EL_ScriptSource::Open(script::EL_IndicatorFileExt(), name);
  // The cast of a null pointer is null, so a source that did not open and one of another kind end
  // in the same error. `indicator` borrows from `source`, which must stay alive until the sheet is
  // done.
  auto* indicator = dynamic_cast<script::EL_IndicatorSource*>(source.get());
  if (!indicator) return UsageError("indsheet", "no indicator " + name + " in the scripts folder");
  if (!PresetColours(args, indicator->m_settings)) return UsageError("indsheet", "--color wants K=0xBBGGRR with K 1..4");
  // Made after the checks above, so a usage error returns without touching the hooks.
  ScriptDialogRun run(session);
  if (EditScriptSourceProperties(*indicator, nullptr, static_cast<int>(IntOption(args, "--plot", 0))))
    PrintSettings(indicator->m_settings, false);
  else
    std::printf("result=none\n");
  return run.Status();
}

// The strategy's sheet prints what it gave back on OK.
class ProbeStrategySheet : public ScriptHostDialogs {
 public:
  // Prints after OK only; on cancel it returns false and StrategySheet writes result=none. The
  // values are read from the request, which the base class has filled by then.
  bool EditStrategy(StrategySheetRequest& request) override {
    if (!ScriptHostDialogs::EditStrategy(request)) return false;
    const StrategyProps& p = request.props;
    std::printf("props %d %d %d %d %d %d\n", p.mode, p.pyramiding, p.buySpread, p.sellSpread, p.showPriceFlag,
                p.showOrderName);
    const StrategyColors& c = request.colors;
    std::printf("colors 0x%06X 0x%06X 0x%06X 0x%06X\n", static_cast<unsigned>(c.buy & 0xFFFFFF),
                static_cast<unsigned>(c.sell & 0xFFFFFF), static_cast<unsigned>(c.longExit & 0xFFFFFF),
                static_cast<unsigned>(c.shortExit & 0xFFFFFF));
    for (const StrategySignal* signal : request.strategySignals)
      for (const auto& [name, text] : signal->InputTexts())
        std::printf("input %s.%s=%s\n", signal->Name().c_str(), name.c_str(), text.c_str());
    // The two flags are joined before the choice is made, so a change to the properties or to the
    // inputs alone gives 1.
    std::printf("changed=%d\n", request.changed || request.inputsChanged ? 1 : 0);
    std::fflush(stdout);
    return true;
  }
};

// As in SheetOnChart, the hook to the local `ui` is undone at the single exit, which a strategy
// that fails to load reaches too. The chart is declared before the strategy placed on it and so
// outlives it.
int StrategySheet(Session& session) {
  const Args& args = session.args();
  const auto positional = Positional(args, {"--bars", "--popup"});
  if (positional.size() != 1) return UsageError("strategy-sheet", "wants the strategy's NAME");
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(Option(args, "--bars"), bars, error)) return UsageError("strategy-sheet", error);
  ScriptDialogRun run(session);
  Gpp_StandInScriptChart chart(bars, Gpp_SmallestBarStep(bars));
  ProbeStrategySheet ui;
  ScriptHostUi* previousUi = Gpp_SetScriptHostUi(&ui);
  int status = 0;
  auto placed = std::make_unique<TradingStrategy>(positional[0], &chart.graph());
  if (!placed->LoadSignals()) {
    status = UsageError("strategy-sheet", "no strategy " + positional[0] + " in the scripts folder");
  } else {
    // Without --new the strategy has been confirmed once: no debugging.
    if (!HasFlag(args, "--new")) placed->SetDebugAllowed(false);
    // Taken before the move: afterwards `placed` is empty and the chart's graph owns the strategy.
    TradingStrategy* strategy = placed.get();
    chart.graph().setStrategy(std::move(placed));
    if (!strategy->editProperties(&chart.runState())) std::printf("result=none\n");
    // The waits have an order: the run first, then the optimization, then once more for a run
    // begun while the optimization was being waited for. The status is read after that.
    strategy->WaitForRun();
    strategy->waitForOptimization();
    strategy->WaitForRun();
    status = run.Status();
  }
  Gpp_SetScriptHostUi(previousUi);
  return status;
}

// ---- the dialogs

int Indicators(Session& session) {
  // Declared before the dialog, so the hooks are still there while the dialog is destroyed. The
  // dialog functions below keep the same order.
  ScriptDialogRun run(session);
  script_dialogs::CUserIndicatorsDlg dialog;
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) {
    std::printf("result=none\n");
  } else {
    std::string name;
    dialog.GetSelectedName(name);
    std::printf("name=%s clear=%d\n", name.c_str(), dialog.ClearFunctionCache() ? 1 : 0);
  }
  return run.Status();
}

int FunctionProps(Session& session) {
  const std::string name = Option(session.args(), "--name");
  script::EL_FunctionInfo info;
  if (!name.empty()) {
    auto source = script::EL_ScriptSource::Open(script::EL_FunctionFileExt(), name);
    auto* function = dynamic_cast<script::EL_FunctionSource*>(source.get());
    if (!function) return UsageError("dialog", "no function " + name + " in the scripts folder");
    // Copied out, because `source` closes at the end of this block while the dialog needs the
    // values later. Without --name the dialog starts from a default-made `info`.
    info = function->m_info;
  }
  ScriptDialogRun run(session);
  script_dialogs::CUserFuncPropsDlg dialog(info);
  // The dialog was built on `info`, and the answer is read back from there.
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("type=%d history=%d notes=%s\n", info.resultType, info.series ? 1 : 0, OneLine(info.text).c_str());
  else
    std::printf("result=none\n");
  return run.Status();
}

int CreateLibrary(Session& session) {
  ScriptDialogRun run(session);
  script_dialogs::CUserIndCreateLibDlg dialog(Option(session.args(), "--folder"));
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("chosen=%s sources=%d\n", Join(dialog.Chosen()).c_str(), dialog.WithSources() ? 1 : 0);
  else
    std::printf("result=none\n");
  return run.Status();
}

int Import(Session& session) {
  const std::string library = Option(session.args(), "--library");
  // Checked before the hooks are set and before a dialog is built on an empty path.
  if (library.empty()) return UsageError("dialog", "import wants --library FILE");
  ScriptDialogRun run(session);
  // The dialog gets the bare file name and the full path: "libs/a.bin" is passed as "a.bin"
  // together with "libs/a.bin".
  script_dialogs::CUserIndImportDlg dialog(std::filesystem::path(library).filename().string(), library);
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("chosen=%s overwrite=%d\n", Join(dialog.Chosen()).c_str(), dialog.Overwrite() ? 1 : 0);
  else
    std::printf("result=none\n");
  return run.Status();
}

int IndicatorList(Session& session) {
  ScriptDialogRun run(session);
  // "A,B" makes a list of two names; an empty --names makes an empty list.
  script_dialogs::CUserIndListDlg dialog(Split(Option(session.args(), "--names"), ','));
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("index=%d action=%d\n", dialog.Index(), dialog.Action());
  else
    std::printf("result=none\n");
  return run.Status();
}

int OpenScript(Session& session) {
  ScriptDialogRun run(session);
  script_dialogs::CUserScriptOpenDlg dialog;
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("name=%s extension=%s\n", dialog.Name().c_str(), dialog.Extension().c_str());
  else
    std::printf("result=none\n");
  return run.Status();
}

int InputEdit(Session& session) {
  ScriptDialogRun run(session);
  indicator_sheet::CUserIndInputEdit dialog(Option(session.args(), "--name"), Option(session.args(), "--text"));
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("result=%s\n", dialog.Text().c_str());
  else
    std::printf("result=none\n");
  return run.Status();
}

// Result line and status are independent: a step that could not be done gives status 2, even when
// the dialog was accepted and its name printed.
int SelectStrategy(Session& session) {
  ScriptDialogRun run(session);
  strategy_dialogs::Dlg_SelectStrategy dialog;
  if (script_dialogs::RunDialog(dialog) == QDialog::Accepted)
    std::printf("result=%s\n", dialog.SelectedName().c_str());
  else
    std::printf("result=none\n");
  return run.Status();
}

}  // namespace

UIPROBE_NOUN("indsheet",
             "indsheet NAME [--chart --bars FILE.csv] [--new] [--plot K] [--color K=0xBBGGRR]...: the indicator "
             "sheet of NAME.itl's properties (saved on OK), or with --chart of the indicator on a chart (inputs page; "
             "--new: being placed); after OK: general ..., plot K ..., input NAME=TEXT; else result=none",
             IndicatorSheet);
UIPROBE_NOUN("strategy-sheet",
             "strategy-sheet NAME --bars FILE.csv [--new] [--popup pick:N]: the sheet of strategy NAME (its .qvs in the "
             "scripts folder) placed on a headless chart (--new: being placed, debugging allowed); after OK: props "
             "MODE PYRAMIDING BUY SELL PRICEFLAG NAMEFLAG, colors BUY SELL LX SX (0xBBGGRR), input SIGNAL.NAME=TEXT, "
             "changed=0|1; else result=none",
             StrategySheet);
UIPROBE_DIALOG("indicators", "(choose an indicator to place): name=N clear=0|1", Indicators);
UIPROBE_DIALOG("funcprops", "[--name FUNCTION]: type=N history=0|1 notes=TEXT", FunctionProps);
UIPROBE_DIALOG("createlib", "[--folder SUB]: chosen=A,B sources=0|1", CreateLibrary);
UIPROBE_DIALOG("import", "--library FILE: chosen=A,B overwrite=0|1", Import);
UIPROBE_DIALOG("indlist", "--names A,B: index=N action=N", IndicatorList);
UIPROBE_DIALOG("open-script", ": name=N extension=.ext", OpenScript);
UIPROBE_DIALOG("select-strategy", "(choose, create, edit, delete strategies): result=NAME", SelectStrategy);
UIPROBE_DIALOG("input-edit", "--name N --text T: result=TEXT", InputEdit);

}  // namespace uiprobe
