/*
 * Connects the script engine's objects to the price graph by handing it factories, which the graph
 * calls for each matching element it reads, and reloads their scripts on a refresh. Registration
 * has to precede the loading of any chart that holds such objects.
 */
#include "strategy/chart_script_objects.h"

#include "chart/price_graph.h"
#include "script/el_system_scope.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"

void Gpp_RegisterChartScriptObjects() {
  // A constructor that throws EL_DeserializationError (the script is gone)
  // makes the graph's reader skip the object.
  Gpp_PriceGraph::setElementFactory(Gpp_UserIndicator::kClassId, [](Gpp_PriceGraph& graph, const XML_Parser::Tag* e) {
    return std::unique_ptr<Gpp_GraphObject>(std::make_unique<Gpp_UserIndicator>(&graph, e));
  });
  Gpp_PriceGraph::setElementFactory(TradingStrategy::kClassId, [](Gpp_PriceGraph& graph, const XML_Parser::Tag* e) {
    return std::unique_ptr<Gpp_GraphObject>(std::make_unique<TradingStrategy>(&graph, e));
  });
  Gpp_PriceGraph::setOldIndicatorFactory([](Gpp_PriceGraph& graph, const std::string& compiledName,
                                            const std::string& patch) {
    return std::unique_ptr<Gpp_GraphObject>(std::make_unique<Gpp_UserIndicator>(&graph, compiledName, patch));
  });
}

bool Gpp_RefreshChartScripts(Gpp_Graph& graph, script::EL_RunState& state) {
  // Emptied before anything is reloaded, so that the scripts don't pick up functions compiled
  // earlier.
  script::EL_TheSystemScope().ClearFunctionCache();
  bool refreshed = false;
  {
    // Held only for this block, which ends before the indicators are refreshed. The search stops
    // at the first strategy found.
    std::lock_guard lock(graph.objectLock());
    for (auto& object : graph.objects())
      if (auto* strategy = dynamic_cast<TradingStrategy*>(object.get())) {
        strategy->reloadSignals(state);
        refreshed = true;
        break;
      }
  }
  // The call stands on the left of || on purpose: the other way round, a refreshed strategy would
  // keep the indicators from being refreshed.
  return Gpp_RefreshIndicators(graph, state) || refreshed;
}
