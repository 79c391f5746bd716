// The chart view's script commands: placing a user indicator or a trading
// strategy on the chart, each chosen and confirmed through the script
// hosts' interface (strategy/script_host_ui.h).
#include <memory>

#include "chart/ui/chart_view.h"
#include "foundation/localized_text.h"
#include "resources/string_ids.h"
#include "script/el_exceptions.h"
#include "script/el_system_scope.h"
#include "strategy/script_host_ui.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"

void Gpp_ChartView::InsertIndicator() {
  ScriptHostUi& ui = Gpp_ScriptHostUi();
  NewIndicatorRequest request;
  if (!ui.ChooseNewIndicator(request) || request.name.empty()) return;
  if (request.clearFunctionCache) script::EL_TheSystemScope().ClearFunctionCache();
  std::unique_ptr<Gpp_UserIndicator> indicator;
  try {
    indicator = std::make_unique<Gpp_UserIndicator>(m_graph.get(), request.name);
  } catch (const script::EL_DeserializationError&) {
    ui.ShowMessage(request.name, RuResString(IDS_INDICATOR_LOAD_FAILED).GetText(), platform::ui::NoticeKind::Error);
    return;
  }
  // Its sheet confirms it (and starts its first run); otherwise it goes.
  if (!indicator->editProperties(&m_runState)) return;
  Gpp_PlaceIndicator(*m_graph, std::move(indicator));
  InvalidateChart();
}

void Gpp_ChartView::InsertStrategy() {
  // The present strategy must be free to go (not running, not optimising).
  if (!m_graph->canRemoveStrategy()) return;
  ScriptHostUi& ui = Gpp_ScriptHostUi();
  std::string name;
  if (!ui.ChooseStrategy(name) || name.empty()) return;
  auto strategy = std::make_unique<TradingStrategy>(name, m_graph.get());
  bool loaded = false;
  try {
    loaded = strategy->LoadSignals();
  } catch (const script::EL_DeserializationError&) {
    // A damaged signal file: as one that is missing.
  }
  if (!loaded) {
    ui.ShowMessage(RuResString(IDS_APP_TITLE).GetText(), "Ошибка загрузки стратегии",
                   platform::ui::NoticeKind::Information);
    return;
  }
  if (!strategy->editProperties(&m_runState)) return;
  m_graph->setStrategy(std::move(strategy));
  InvalidateChart();
}

bool Gpp_ChartView::HasOptimisationReport() {
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  return strategy && !strategy->Optimising() && strategy->optimizationGrid();
}
