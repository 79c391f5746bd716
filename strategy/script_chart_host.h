#pragma once
// Scripts on a chart without a window, for the harness and the tests that
// put the script debugger on them: a user indicator run by a recalculation
// host over a snapshot of bars, and a strategy placed new on a headless chart
// as the chart view places one. Full runs go to the host's "Recalc All"
// worker as on a chart.
#include <memory>
#include <string>
#include <vector>

#include "chart/bars/gpp_bar.h"
#include "script/el_indicator.h"
#include "script/script_run_target.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/stand_in_script_chart.h"

class TradingStrategy;

class HeadlessIndicatorHost : public script::ScriptRunTarget {
 public:
  HeadlessIndicatorHost(std::unique_ptr<script::ELang_Script> program, std::vector<Gpp_Bar> bars, int period);
  ~HeadlessIndicatorHost() override;

  // The chart's run state (a copy goes to each run).
  script::EL_RunState& State() { return m_state; }
  Gpp_ChartScope& Chart() { return m_chart; }
  script::EL_IndicatorContext& Context() { return m_context; }

 protected:
  void PerformFullRun(script::EL_RunState& state) override { m_context.FullRun(state); }
  void PerformIncrementalRun(script::EL_RunState& state) override { m_context.IncrementalRun(state); }
  void RequestStop() override { m_context.RequestStop(); }
  std::string HostName() const override { return m_context.Name(); }

 private:
  Gpp_ChartScope m_chart;
  script::EL_IndicatorContext m_context;
  script::EL_RunState m_state;
};

// A headless chart (Gpp_StandInScriptChart) on which strategies are placed
// as the chart view's strategy command places them: made new from the name,
// the signals of its definition loaded, then its properties; confirmed, it
// becomes the chart's strategy. A properties flow that debugs (the Params
// page's "Отладка") runs the debugger over the new strategy and does not
// place it.
class HeadlessStrategyChart {
 public:
  enum class Placing { NoStrategy, NotConfirmed, Placed };

  HeadlessStrategyChart(std::vector<Gpp_Bar> bars, int period);
  ~HeadlessStrategyChart();

  // NoStrategy: no definition of that name, or one of its signals does not
  // load; NotConfirmed: its properties were not confirmed (or debugged it),
  // or the chart's present strategy refused to go.
  Placing Place(const std::string& name);
  // The chart's strategy (null before one was placed).
  TradingStrategy* Strategy();
  Gpp_StandInScriptChart& Chart() { return m_chart; }

 private:
  Gpp_StandInScriptChart m_chart;
};
