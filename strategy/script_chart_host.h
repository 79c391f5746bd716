#pragma once
// A user indicator run by a recalculation host over a snapshot of bars, with
// no chart window: what the harness and the tests put the script debugger
// on. Full runs go to the host's "Recalc All" worker like those of an
// indicator on a chart.
#include <memory>
#include <string>
#include <vector>

#include "chart/bars/gpp_bar.h"
#include "script/el_indicator.h"
#include "script/script_run_target.h"
#include "strategy/gpp_chart_scope.h"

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
