/*
 * Turns each request of the script hosts into a modal dialog and copies the answers back into the
 * request. The host methods share one pattern: build the dialog over the active window, run it
 * through RunDialog, and on anything but OK return false before the answer fields are touched. The
 * editor's path differs, as it edits a copy of the source's properties, puts it back on OK and
 * then saves the source. InstallScriptDialogs connects both paths and has to run before either is
 * used.
 */
#include "strategy/ui/script_host_dialogs.h"

#include <QApplication>
#include <QWidget>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "script/el_script_source.h"
#include "strategy/ui/dlg_debugger.h"
#include "strategy/ui/dlg_strategy_opt_priority.h"
#include "strategy/ui/dlg_strategy_optimization_report.h"
#include "strategy/ui/dlg_strategy_performance_report.h"
#include "strategy/ui/dlg_view_debug_output.h"
#include "strategy/ui/indicator_props_sheet.h"
#include "strategy/ui/script_view.h"
#include "strategy/ui/strategy_dialogs.h"
#include "strategy/ui/strategy_pages.h"
#include "strategy/ui/user_script_dialogs.h"

namespace {

using script_dialogs::RunDialog;

// Null when no window of the program is active; the dialog then has no parent.
QWidget* Owner() { return QApplication::activeWindow(); }

bool Accepted(QDialog& dialog) { return RunDialog(dialog) == QDialog::Accepted; }

}  // namespace

bool ScriptHostDialogs::EditIndicator(IndicatorSheetRequest& request) {
  indicator_sheet::CUserIndPropsSheet sheet(request.settings, request.caption, request.isNew, Owner(),
                                            request.startPlot);
  // Stays null when the request has no script: the sheet then gets no Inputs page and
  // inputsChanged comes out false.
  indicator_sheet::CUserIndInputProps* inputs = nullptr;
  if (request.script) {
    inputs = new indicator_sheet::CUserIndInputProps(*request.script);
    sheet.AddPage(inputs, LocalizedText("Входные данные", "Inputs"));
  }
  if (!Accepted(sheet)) return false;
  // Read while the sheet still exists, as its pages hold the answers.
  request.debug = sheet.General().Debug();
  request.inputsChanged = inputs && inputs->Changed();
  return true;
}

bool ScriptHostDialogs::EditStrategy(StrategySheetRequest& request) {
  strategy_dialogs::StrategyPropsSheet sheet(request, Owner());
  if (!Accepted(sheet)) return false;
  request.debug = sheet.Params().Debug();
  request.changed = sheet.Params().Changed();
  request.inputsChanged = sheet.InputsModified();
  return true;
}

bool ScriptHostDialogs::ChooseIndicator(IndicatorListRequest& request) {
  script_dialogs::CUserIndListDlg dialog(request.names, Owner());
  if (!Accepted(dialog)) return false;
  request.index = dialog.Index();
  request.action = dialog.Action();
  return true;
}

bool ScriptHostDialogs::ChooseNewIndicator(NewIndicatorRequest& request) {
  script_dialogs::CUserIndicatorsDlg dialog(Owner());
  // The name is asked for only after OK, and an OK without a selected name counts as a cancel. The
  // cache flag is set only when a name was obtained.
  if (!Accepted(dialog) || !dialog.GetSelectedName(request.name)) return false;
  request.clearFunctionCache = dialog.ClearFunctionCache();
  return true;
}

bool ScriptHostDialogs::ChooseStrategy(std::string& name) {
  strategy_dialogs::Dlg_SelectStrategy dialog(Owner());
  if (!Accepted(dialog)) return false;
  name = dialog.SelectedName();
  return true;
}

void ScriptHostDialogs::RunDebugger(script::EL_RunState& state, script::ScriptRunTarget& target) {
  Dlg_Debugger dialog(state, target, Owner());
  // The result code is dropped, as the caller is told nothing about how the debugger was closed.
  RunDialog(dialog);
}

void ScriptHostDialogs::ShowScriptOutput(ScriptOutputSource& chart) {
  Dlg_ViewDebugOutput dialog(chart, Owner());
  RunDialog(dialog);
}

int ScriptHostDialogs::ChooseOptimisationPriority(int initial) {
  return Gpp_ChooseOptimisationPriority(initial, Owner());
}

void ScriptHostDialogs::ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid) {
  Gpp_ShowOptimizationReport(strategy, grid, Owner());
}

void ScriptHostDialogs::ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& report) {
  Gpp_ShowPerformanceReport(strategy, report, Owner());
}

// Finds the kind of source by its dynamic type, runs the matching dialog and saves the source
// after OK.
bool EditScriptSourceProperties(script::EL_ScriptSource& source, QWidget* parent, int startPlot) {
  if (auto* function = dynamic_cast<script::EL_FunctionSource*>(&source)) {
    // The dialog works on a copy, so a cancel leaves the source untouched. The indicator and
    // signal branches do the same.
    script::EL_FunctionInfo info = function->m_info;
    script_dialogs::CUserFuncPropsDlg dialog(info, parent);
    if (!Accepted(dialog)) return false;
    function->m_info = info;
  } else if (auto* indicator = dynamic_cast<script::EL_IndicatorSource*>(&source)) {
    script::EL_IndicatorSettings settings = indicator->m_settings;
    indicator_sheet::CUserIndPropsSheet sheet(
        settings, LocalizedText("Свойства пользовательского индикатора", "Custom indicator properties"), false, parent,
        startPlot);
    if (!Accepted(sheet)) return false;
    indicator->m_settings = settings;
  } else if (auto* signal = dynamic_cast<script::EL_SignalSource*>(&source)) {
    script::EL_SignalInfo info = signal->m_info;
    strategy_dialogs::Dlg_TradingSignalProps dialog(info, parent);
    if (!Accepted(dialog)) return false;
    signal->m_info = info;
  } else {
    // Any other kind of source has no properties dialog and is answered like a cancel.
    return false;
  }
  // Starts as false so that a Save that throws and a Save that returns false end in the same
  // message.
  bool saved = false;
  try {
    saved = source.Save();
  } catch (...) {
    // A text the file's code page cannot hold, or a file that cannot be written.
  }
  if (!saved)
    platform::ui::ShowNotice(source.m_name, LocalizedText("Не удалось сохранить скрипт!", "Could not save the script!"),
                             platform::ui::NoticeKind::Error);
  // True even when saving failed: the accepted properties are already in the source in memory, so
  // the caller must treat it as changed.
  return true;
}

void InstallScriptDialogs() {
  // Static because the hosts are given its address, which has to stay valid after this function
  // returns.
  static ScriptHostDialogs dialogs;
  Gpp_SetScriptHostUi(&dialogs);
  CScriptView::SetPropertiesRunner(
      [](script::EL_ScriptSource& source, QWidget* parent) { return EditScriptSourceProperties(source, parent); });
}
