#pragma once
// The program's script dialogs behind the script hosts and the editor: the
// indicator's property sheet (with the Inputs page when it sits on a
// chart), the placed strategy's sheet, the list of a chart's indicators, the choice of an indicator to
// place, the optimisation's priority and report, the debugger, the debug
// output window, and the properties of
// function, indicator and signal sources in the script editor (saved after
// OK).
#include "strategy/script_host_ui.h"

namespace script {
class EL_ScriptSource;
}
class QWidget;

class ScriptHostDialogs : public ScriptHostUi {
 public:
  bool EditIndicator(IndicatorSheetRequest& request) override;
  bool EditStrategy(StrategySheetRequest& request) override;
  bool ChooseIndicator(IndicatorListRequest& request) override;
  bool ChooseNewIndicator(NewIndicatorRequest& request) override;
  bool ChooseStrategy(std::string& name) override;
  void RunDebugger(script::EL_RunState& state, script::ScriptRunTarget& target) override;
  void ShowScriptOutput(ScriptOutputSource& chart) override;
  int ChooseOptimisationPriority(int initial) override;
  void ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid) override;
  void ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& report) override;
};

// The properties of a function, indicator or signal source: true after OK
// (the compiled file is then saved; a failed save is reported in a box). An
// indicator's sheet opens on General, or on plot `startPlot`'s page (the
// harness).
bool EditScriptSourceProperties(script::EL_ScriptSource& source, QWidget* parent, int startPlot = 0);

// Installs ScriptHostDialogs as the script hosts' interface and the source
// properties as the editor's (once, at start-up).
void InstallScriptDialogs();
