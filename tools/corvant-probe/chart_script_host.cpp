/*
 * Hosts indicators and strategies on a chart without a window. The constructor builds the chart
 * and installs this object and its drawing kit as the global script host, and the destructor puts
 * the previous ones back. The insert methods create a script by name and the load methods from a
 * saved element; both apply the command line's inputs before handing the object to the graph,
 * which then owns it. The pointers they return are therefore borrowed.
 */
#include "tools/corvant-probe/chart_script_host.h"

#include <cstdio>

#include "chart/price_ruler.h"
#include "foundation/xml/tag.h"
#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_script.h"
#include "strategy/gpp_chart_scope.h"
#include "platform/text/text.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"
#include "tools/corvant-probe/script_host_words.h"

namespace probe {

ChartScriptHost::ChartScriptHost(const Args& args, const std::vector<Gpp_Bar>& bars, long long liveFrom, int keep,
                                 int period)
    : m_args(args) {
  // The smallest step is measured over all the bars, before the cut for a live start.
  if (period < 0) period = static_cast<int>(IntOption(args, "--period", Gpp_SmallestBarStep(bars)));
  std::vector<Gpp_Bar> first = bars;
  // With 500 bars and `liveFrom` 100 the chart starts with the first 100; 0 starts it empty, and
  // 500 or more keeps them all.
  if (liveFrom >= 0 && liveFrom < static_cast<long long>(first.size())) first.resize(static_cast<std::size_t>(liveFrom));
  m_chart = std::make_unique<Gpp_StandInScriptChart>(std::move(first), period, keep);
  probe_script::PrepareBuiltins(args);
  m_previousKit = Gpp_SetDrawingKit(&m_kit);
  m_previousUi = Gpp_SetScriptHostUi(this);
}

ChartScriptHost::~ChartScriptHost() {
  // The chart goes first, while the kit and host are still installed. Left to the members' own
  // order, m_kit would be destroyed before m_chart, since it is declared after it.
  m_chart.reset();
  Gpp_SetScriptHostUi(m_previousUi);
  Gpp_SetDrawingKit(m_previousKit);
}

bool ChartScriptHost::SetInputs(Gpp_UserIndicator& indicator) {
  for (std::size_t i = 0; i + 1 < m_args.size(); ++i) {
    if (m_args[i] != "--input") continue;
    const std::string& pair = m_args[i + 1];
    const auto eq = pair.find('=');
    try {
      // "Len=12" passes "12" as the value and "Len" as the name. A missing '=', a missing program
      // and a parser or scanner error all count as a refused input; the callers then drop the
      // indicator.
      if (eq == std::string::npos || !indicator.Program() ||
          !script::EL_SetInputValue(pair.substr(eq + 1), pair.substr(0, eq), *indicator.Program()))
        return false;
    } catch (const script::EL_VedeRedovavuParser::Error&) {
      return false;
    } catch (const script::EL_VedeRedovavuScanner::Error&) {
      return false;
    }
  }
  return true;
}

Gpp_UserIndicator* ChartScriptHost::insertIndicator(const std::string& name) {
  Gpp_PriceGraph& graph = m_chart->graph();
  auto indicator = std::make_unique<Gpp_UserIndicator>(&graph, name);
  // The inputs must be in place before editProperties, as confirming the sheet starts the run with
  // them.
  if (!SetInputs(*indicator)) return nullptr;
  if (!indicator->editProperties(&m_chart->runState())) return nullptr;
  return Gpp_PlaceIndicator(graph, std::move(indicator));
}

Gpp_UserIndicator* ChartScriptHost::loadIndicator(const XML_Parser::Tag* element) {
  Gpp_PriceGraph& graph = m_chart->graph();
  auto indicator = std::make_unique<Gpp_UserIndicator>(&graph, element);
  if (!SetInputs(*indicator)) return nullptr;
  const int pane = element ? element->GetIntAttribute("pane") : 1;
  // Panes count from 1, so pane 2 is index 1. A number below 1 or past the last pane gets a new
  // pane.
  PriceRuler* target = pane >= 1 && pane <= static_cast<int>(graph.panes().size())
                           ? graph.panes()[static_cast<std::size_t>(pane - 1)].get()
                           : graph.addPane();
  Gpp_UserIndicator* placed = indicator.get();
  graph.attachObject(target, std::move(indicator));
  m_chart->reload();
  return placed;
}


bool ChartScriptHost::ApplyStrategyOptions(TradingStrategy& strategy, std::string& error) {
  if (HasFlag(m_args, "--mode")) strategy.Props().mode = static_cast<int>(IntOption(m_args, "--mode", 0));
  for (std::size_t i = 0; i + 1 < m_args.size(); ++i) {
    if (m_args[i] != "--input") continue;
    const std::string& pair = m_args[i + 1];
    const auto eq = pair.find('=');
    const auto dot = pair.find('.');
    StrategySignal* signal = nullptr;
    // The dot must come before the '=': "Cross.Len=12.5" splits at 5 and 9 into CROSS, LEN and
    // "12.5", while in "Len=12.5" the dot belongs to the value and no signal is found.
    if (dot != std::string::npos && eq != std::string::npos && dot < eq) {
      const std::string wanted = platform::text::UpperCase(pair.substr(0, dot));
      for (const auto& s : strategy.Signals())
        if (platform::text::UpperCase(s->Name()) == wanted) signal = s.get();
    }
    const std::string input = signal ? platform::text::UpperCase(pair.substr(dot + 1, eq - dot - 1)) : std::string();
    // Signal and input names are compared in upper case, and the text is stored under the
    // upper-case name.
    if (!signal || !signal->Script() || !signal->Script()->IsInput(input)) {
      error = "--input " + pair + " names no signal input";
      return false;
    }
    signal->InputTexts()[input] = pair.substr(eq + 1);
  }
  return true;
}

TradingStrategy* ChartScriptHost::insertStrategy(const std::string& name, std::string& error, bool run) {
  Gpp_PriceGraph& graph = m_chart->graph();
  auto strategy = std::make_unique<TradingStrategy>(name, &graph);
  // The signals must be loaded before the options are applied, since those are looked up in the
  // signals' scripts.
  if (!strategy->LoadSignals()) {
    error = "Ошибка загрузки стратегии " + name;
    return nullptr;
  }
  if (!ApplyStrategyOptions(*strategy, error)) return nullptr;
  if (!strategy->editProperties(run ? &m_chart->runState() : nullptr)) {
    error = "the strategy's properties were not confirmed";
    return nullptr;
  }
  // Taken before the move, which leaves `strategy` empty.
  TradingStrategy* placed = strategy.get();
  graph.setStrategy(std::move(strategy));
  return placed;
}

TradingStrategy* ChartScriptHost::loadStrategy(const XML_Parser::Tag* element, std::string& error) {
  Gpp_PriceGraph& graph = m_chart->graph();
  auto strategy = std::make_unique<TradingStrategy>(&graph, element);
  if (!ApplyStrategyOptions(*strategy, error)) return nullptr;
  TradingStrategy* placed = strategy.get();
  graph.setStrategy(std::move(strategy));
  return placed;
}

}  // namespace probe
