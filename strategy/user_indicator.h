#pragma once
// A user indicator on a chart: a compiled indicator script (a ".itl" file of
// the scripts folder, or an entry of the system library) that is at once the
// script's execution context (four plot buffers, the alert log), a chart
// object of the graph (class 2, "Gpp_UserIndicator": drawn, hit-tested,
// selected, saved, moved between panes) and the recalculation host through
// which the chart, the indicator list and the debugger run it.
//
// Threads: full runs on the host's "Recalc All" worker, incremental runs on
// the thread that delivers the chart's updates (the GUI thread, under the
// graph lock); everything else on the GUI thread. While a full run is in
// progress the indicator shows only its label, has no value range, cannot be
// hit, edited or deleted and ignores updates and reloads. Each run reads a
// snapshot of the chart's bars of its own (strategy/gpp_chart_scope.h).
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/bars/interval.h"
#include "chart/graph_element.h"
#include "platform/gdi/gdi_types.h"
#include "script/el_indicator.h"
#include "script/script_run_target.h"
#include "strategy/drawing_exec_context.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/plot_drawer.h"

class Gpp_BarSeries;
class Gpp_ChartHost;

class Gpp_UserIndicator : public script::EL_IndicatorContext, public Gpp_SystemObject, public script::ScriptRunTarget {
 public:
  static constexpr std::int32_t kClassId = 2;

  // A new indicator (the chart's insert command): the compiled script with
  // the file's settings. EL_DeserializationError when there is none.
  Gpp_UserIndicator(Gpp_Graph* graph, const std::string& name);
  // From a saved chart's "Gpp_UserIndicator" element. One whose compiled
  // script cannot be read (its file missing or damaged) stays on the chart
  // not loaded (notLoaded): it draws its label, never runs, and writes back
  // what the element held, so it comes back whole with its file.
  Gpp_UserIndicator(Gpp_Graph* graph, const XML_Parser::Tag* element);
  // From the old chart format; the second text is not used.
  Gpp_UserIndicator(Gpp_Graph* graph, const std::string& name, const std::string& unused);
  // Stops a run in progress (it completes first), removes what the script
  // drew, then the bases go.
  ~Gpp_UserIndicator() override;

  // ---- the chart object
  bool hitTest(const Gpp_HitPoint& point) override;
  bool editProperties(EL_RunState* runState) override;
  std::string tooltipText() override;
  Gpp_Cursor cursor() override { return 357; }
  Gpp_Cursor dragCursor() override { return 359; }
  // Into the pane under the drop point, or a new pane when dropped on a
  // time ruler's strip.
  bool drag(Gpp_GraphElement* target, const Gpp_DragInfo& info) override;
  bool isSelectable() override { return true; }
  void onDependentDestroyed(Gpp_GraphObject* object) override { m_drawing.onObjectDestroyed(object); }
  // An indicator never widens the time axis.
  Gpp_Interval barRange() override { return {}; }
  Gpp_Interval valueRange(const Gpp_Interval& visibleBars) override;
  void draw(Gpp_DrawingContext& dc) override;
  void onDataUpdate(EL_RunState* runState) override;
  void onDataReload(EL_RunState* runState) override;
  void onDataReset() override { StopRun(); }
  void select() override;
  void moveUp(double amount) override;
  void moveDown(double amount) override;
  bool isDeletable() override { return !IsRecalculating(); }
  std::int32_t classId() override { return kClassId; }
  bool hasOwnScale() override { return m_ownScaleInUse; }
  std::string displayName() override;
  std::string descriptionText() override { return m_name; }
  std::string classKey() override { return "Gpp_UserIndicator"; }
  // "name", "Properties" (autoScale, enableAlerts, comment, Plots), and the
  // script's "Parameters".
  void writeAttributes(XML_Parser::Writer& writer) override;

  // ---- the execution context
  std::string Name() const override { return m_name; }
  // Loads the compiled script again keeping the settings and the inputs'
  // values (those the new script still has and that fit it; new inputs take
  // their defaults), then reloads. Nothing during a full run; a load
  // failure goes to the caller. An indicator not loaded takes its file as a
  // saved chart's element would have: the file's settings, then those the
  // element gave.
  virtual void reloadScript(EL_RunState& state);
  // A full run; nothing for an indicator not loaded (there is no script to
  // run, and a run that failed would switch it off for good).
  void Run(EL_RunState& state) override;
  // Ends a run in progress (the host's and the context's stop).
  void RequestStop() override { EL_IndicatorContext::RequestStop(); }
  // A full run that StopRun reached before it began ends at once.
  void Reset(EL_RunState& state) override;

  // ---- state
  const std::string& name() const { return m_name; }
  // Read from a saved chart without its compiled script.
  bool notLoaded() const { return !Program(); }
  // For an indicator not loaded, the trader's words: which indicator, which
  // file (its path), missing or damaged, and that it stays on the chart with
  // its settings until the file is back. Empty for a loaded one.
  std::string notLoadedText() const;
  bool isNew() const { return DebugAllowed(); }
  int hitPlot() const { return m_hitPlot; }
  int hitBar() const { return m_hitBar; }
  int selectedPlot() const { return m_selectedPlot; }
  Gpp_PlotDrawer& drawer(int plot) { return m_drawers[static_cast<std::size_t>(plot - 1)]; }
  Gpp_DrawingExecContext& drawing() { return m_drawing; }
  // The label as drawn: the name, and the progress while a full run is in
  // progress.
  std::string labelText() const;
  // The chart's main series (none off a price graph or before bars came).
  const Gpp_BarSeries* mainSeries() const;

 protected:
  // ---- the recalculation host
  int PrepareRun(EL_RunState& state) override;
  void PerformFullRun(EL_RunState& state) override;
  void PerformIncrementalRun(EL_RunState& state) override;
  std::string HostName() const override { return m_name; }
  void OnFullRunEnded() override;

 private:
  void initialise();
  // Reads the compiled script: with `takeSettings` the file's settings
  // become the indicator's. EL_DeserializationError, the indicator left as
  // it was, when neither the system library nor the scripts folder has it.
  void loadScript(bool takeSettings);
  // The values the trader gave the inputs go over to `next`, the script
  // read again: from the script in place, or from those kept for a script
  // that was missing (kept again when none follows).
  void carryInputs(script::ELang_Script* next);
  void readXml(const XML_Parser::Tag* element);
  // "Properties" with the first `plots` plots.
  static void writeProperties(XML_Parser::Writer& writer, const script::EL_IndicatorSettings& settings, int plots);
  // The state a run uses: this context on the indicator's own chart scope.
  EL_RunState runStateFor(const EL_RunState& chart);
  Gpp_Interval plainValueRange(const Gpp_Interval& visibleBars) const;
  void drawAlertMarks(Gpp_DrawingContext& dc);

  // The chart view to repaint after a full run (it outlives the graph).
  Gpp_ChartHost* m_chartHost = nullptr;
  std::array<Gpp_PlotDrawer, PlotCount> m_drawers;
  platform::gdi::HPEN m_alertPen;
  std::string m_name;
  int m_hitBar = 0;
  int m_hitPlot = 0;  // 1..4 a plot, -1 an alert mark, 0 nothing
  int m_selectedPlot = 0;
  Gpp_DrawingExecContext m_drawing;
  std::unique_ptr<Gpp_LinearTransform> m_ownScale;
  bool m_ownScaleInUse = false;
  // The bars each run reads: a snapshot of the chart's scope.
  Gpp_ChartScope m_scope;
  // The saved inputs of an indicator whose script could not be loaded,
  // written back as they came.
  std::vector<std::pair<std::string, std::string>> m_keptParameters;
  // The element read without its script had "Parameters", if empty.
  bool m_keptParametersElement = false;
  // How many plots the element's "Properties" gave (at most PlotCount); -1
  // when it had none. An indicator not loaded writes back that much, so its
  // file's own settings still count for the rest once it is back.
  int m_readPlots = PlotCount;
};

// The price graph's commands over its indicators (the graph lives below
// this layer, so they take it). The list: the chart's indicators by name in
// list order through ScriptHostUi; on OK the chosen action on the chosen
// one (properties, reload, recalculate, delete); true after a reload or a
// recalculation. Refresh: the system scope's function cache emptied, then
// every indicator's script reloaded; true when there was one to reload.
bool Gpp_ShowIndicatorList(Gpp_Graph& graph, EL_RunState& state);
bool Gpp_RefreshIndicators(Gpp_Graph& graph, EL_RunState& state);
// A new indicator placed as the chart's insert command places it: in a new
// pane when it has its own scale, else in the first pane.
Gpp_UserIndicator* Gpp_PlaceIndicator(Gpp_Graph& graph, std::unique_ptr<Gpp_UserIndicator> indicator);
// The graph's indicators in list order.
std::vector<Gpp_UserIndicator*> Gpp_IndicatorsOf(Gpp_Graph& graph);
