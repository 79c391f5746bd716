#pragma once
// The headless chart the probe places scripts on ("chart indicator", "chart
// render --indicator"): a stand-in chart view over a bars file (the first
// bars of it for a live start), the stand-in texts and trend lines for the
// drawing words, PRINT lines to standard error, and property sheets accepted
// as they open, as a user pressing OK would.
#include <memory>
#include <string>
#include <vector>

#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "tools/corvant-probe/probe.h"

namespace XML_Parser {
class Tag;
}
class Gpp_UserIndicator;
class TradingStrategy;

namespace probe {

class ChartScriptHost : private ScriptHostUi {
 public:
  // `liveFrom` >= 0: only the first bars; `keep` > 0: at most that many.
  // The period is `period` when not negative, else --period, else the
  // smallest step between bar times.
  ChartScriptHost(const Args& args, const std::vector<Gpp_Bar>& bars, long long liveFrom = -1, int keep = 0,
                  int period = -1);
  ~ChartScriptHost() override;

  Gpp_StandInScriptChart& chart() { return *m_chart; }
  // As the chart's insert command: the indicator of that name with the
  // --input values, its sheet confirmed, in a new pane when it has its own
  // scale, else in the first; its full run started. Null when an input does
  // not take its value; EL_DeserializationError when there is no such
  // indicator.
  Gpp_UserIndicator* insertIndicator(const std::string& name);
  // As a saved chart loads: from the element, in its pane (a new one past
  // the last), then the chart's reload.
  Gpp_UserIndicator* loadIndicator(const XML_Parser::Tag* element);
  // As the chart's strategy command: the strategy of that name (its
  // definition and signals) with the --input SIGNAL.NAME=TEXT texts set as
  // its Inputs page sets them and --mode, its sheet confirmed, set as the
  // chart's strategy. The confirmation starts its run (or optimisation),
  // as on a chart; with `run` false it is given no run state and does not
  // run. Null with `error` set when it does not load or an input names
  // nothing.
  TradingStrategy* insertStrategy(const std::string& name, std::string& error, bool run);
  // From a saved chart's element (EL_DeserializationError when it does not
  // load), the --input texts and --mode applied, set as the chart's
  // strategy (not run).
  TradingStrategy* loadStrategy(const XML_Parser::Tag* element, std::string& error);

 private:
  bool EditIndicator(IndicatorSheetRequest& request) override { return true; }
  bool EditStrategy(StrategySheetRequest& request) override { return true; }
  bool ApplyStrategyOptions(TradingStrategy& strategy, std::string& error);
  bool SetInputs(Gpp_UserIndicator& indicator);

  Args m_args;
  std::unique_ptr<Gpp_StandInScriptChart> m_chart;
  Gpp_StandInDrawingKit m_kit;
  Gpp_ScriptDrawingKit* m_previousKit = nullptr;
  ScriptHostUi* m_previousUi = nullptr;
};

}  // namespace probe
