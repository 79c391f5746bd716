#pragma once
// What the script hosts of a chart (indicators and strategies) open for the
// user: property sheets, the debugger, the list of a chart's indicators and
// message boxes. The engine has no windows; the GUI installs its own
// implementation (strategy/ui) and the chart view's commands use the same
// one. Without one, every sheet and list answers Cancel and the debugger
// does not open; boxes go to the dialog seam (platform/ui/dialogs.h), which
// tests and headless runs answer.
//
// Called on the GUI thread, except ShowMessage, which a "Recalc All" worker
// may call too (the seam serves it on the GUI thread).
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "foundation/colorref.h"
#include "script/el_library_file.h"
#include "strategy/strategy_settings.h"

class OptimizationGrid;
class StrategyReportTable;
class StrategySignal;

namespace script {
class ELang_Script;
class EL_RunState;
class ScriptRunTarget;
}  // namespace script

// The indicator's property sheet: the General page (comment, own scale,
// alerts, debugging), one page per valid plot and, when the indicator sits on
// a chart, the Inputs page over its script. The sheet works on these copies;
// the indicator takes them back on OK.
struct IndicatorSheetRequest {
  std::string caption;
  script::EL_IndicatorSettings settings;
  // Set while the indicator has not yet been confirmed once.
  bool isNew = false;
  // The plot whose page opens first (1..4); 0 or one without a page: General.
  int startPlot = 0;
  // The script whose inputs the Inputs page edits; none: no Inputs page.
  script::ELang_Script* script = nullptr;
  // Out: the General page's "Отладочный режим" box, and whether the Inputs
  // page changed an input.
  bool debug = false;
  bool inputsChanged = false;
};

// The chart's list of indicators: the names in chart order; on OK the chosen
// index and one of the actions below.
struct IndicatorListRequest {
  static constexpr int Properties = 290;
  static constexpr int Reload = 291;
  static constexpr int Recalculate = 292;
  static constexpr int Delete = 293;

  std::vector<std::string> names;
  int index = -1;
  int action = 0;
};

// The strategy's property sheet: the Params page (mode, pyramiding,
// spreads, debugging), the View page (marker colours and flags) and one
// Inputs page per signal, working on these copies; the strategy takes them
// back on OK. `strategySignals` are the strategy's own: the Inputs pages edit their
// input texts in place (only on OK).
struct StrategySheetRequest {
  std::string caption;
  StrategyProps props;
  StrategyColors colors;
  COLORREF background = 0xFFFFFF;
  // Set while the strategy has not yet been confirmed once.
  bool isNew = false;
  std::vector<StrategySignal*> strategySignals;
  // Out: the Params page's debugging box, a change of mode, pyramiding or a
  // spread (the View page's flags and colours need no new run), an input
  // text edited.
  bool debug = false;
  bool changed = false;
  bool inputsChanged = false;
};

// The chart's choice of an indicator to place: on OK the name, and whether
// the system scope's user-function cache is to be emptied first.
struct NewIndicatorRequest {
  std::string name;
  bool clearFunctionCache = false;
};

// A chart's script output (its scripts' PRINT lines) as the output window
// reads and clears it.
class ScriptOutputSource {
 public:
  virtual ~ScriptOutputSource() = default;
  virtual std::string OutputText() = 0;
  virtual void ClearOutput() = 0;
  // Told (on any thread) whenever the output changed; an empty function
  // stops the telling. Sources that never change need not.
  virtual void SetOutputListener(std::function<void()> listener) {}
};

class ScriptHostUi {
 public:
  virtual ~ScriptHostUi() = default;

  // True on OK.
  virtual bool EditIndicator(IndicatorSheetRequest& request) { return false; }
  virtual bool ChooseIndicator(IndicatorListRequest& request) { return false; }
  virtual bool EditStrategy(StrategySheetRequest& request) { return false; }
  // How much processor time an optimisation may take: 0 weak, 1 normal, 2
  // strong (the choice, whatever closed the dialog).
  virtual int ChooseOptimisationPriority(int initial) { return initial; }
  // The optimisation report over the strategy's results, modally (it keeps
  // its own copy of them).
  virtual void ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid) {}
  // The performance report over a copy of the strategy's trades, modally.
  virtual void ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& report) {}
  virtual bool ChooseNewIndicator(NewIndicatorRequest& request) { return false; }
  // The chart's choice of a strategy to place (the strategies of the scripts
  // folder and the system library): its name on OK.
  virtual bool ChooseStrategy(std::string& name) { return false; }
  // Runs the script of `target` under the debugger, modally, on `state`.
  virtual void RunDebugger(script::EL_RunState& state, script::ScriptRunTarget& target) {}
  // The chart's output window, modally, until the user closes it.
  virtual void ShowScriptOutput(ScriptOutputSource& chart) {}
  virtual void ShowMessage(const std::string& caption, const std::string& text, platform::ui::NoticeKind kind) {
    platform::ui::ShowNotice(caption, text, kind);
  }
};

// The installed implementation (a headless one until the GUI installs its
// own). The GUI installs it at start-up; tests install theirs for a test.
ScriptHostUi& Gpp_ScriptHostUi();
// Null goes back to the headless one. Returns the previous one.
ScriptHostUi* Gpp_SetScriptHostUi(ScriptHostUi* ui);
