// The chart view's script commands: placing a user indicator or a trading
// strategy on the chart, each chosen and confirmed through the script
// hosts' interface (strategy/script_host_ui.h).
#include <memory>

#include "chart/period_text.h"
#include "chart/ui/chart_view.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "script/el_exceptions.h"
#include "script/el_system_scope.h"
#include "shell/core/startup_notices.h"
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
  // Its back-test would run on the boxes, not on the period's bars: the
  // chart type switch refuses a box type to a strategy, and so a strategy
  // is refused a box chart.
  if (m_source.hasDerived()) {
    RefuseStrategyOnBoxChart();
    return;
  }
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

namespace {

std::string StrategyOnBoxChartText() {
  return LocalizedText("Нельзя переключиться на этот тип графиков при активной стратегии",
                       "You can't switch to the chart type while strategy is active");
}

}  // namespace

bool Gpp_ChartView::HasRunningStrategy() {
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  return strategy && !strategy->dormant();
}

void Gpp_ChartView::RefuseStrategyOnBoxChart() {
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText() + " Error", StrategyOnBoxChartText(),
                           platform::ui::NoticeKind::Error);
}

void Gpp_ChartView::CheckLoadedStrategy() {
  // Indicators whose files did not load are told the same way; each stays
  // on the chart, saved as it was read.
  for (Gpp_UserIndicator* indicator : Gpp_IndicatorsOf(*m_graph))
    if (indicator->notLoaded()) shell::AddStartupNotice(indicator->notLoadedText());
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  if (!strategy) return;
  // Told with whatever else the screen's start found, in one box once the
  // screen is shown; the strategy stays on the chart, saved as it was read.
  if (strategy->dormancy() == TradingStrategy::Dormancy::NotLoaded) {
    shell::AddStartupNotice(strategy->notLoadedText());
    return;
  }
  if (!m_source.hasDerived()) return;
  strategy->setDormancy(TradingStrategy::Dormancy::BoxChart);
  shell::AddStartupNotice(platform::text::FormatC(
      LocalizedText("%s. Стратегия %s не запущена на графике \"%s\": она запустится, когда тип графика станет "
                    "линией, барами или свечами.",
                    "%s. Strategy %s is not run on the chart \"%s\": it runs once the chart is a line, bars or "
                    "candles.")
          .c_str(),
      StrategyOnBoxChartText().c_str(), strategy->Name().c_str(),
      (instrumentName(m_params.m_instrument) + " " + Gpp_PeriodLongText(m_params.m_period)).c_str()));
}

void Gpp_ChartView::WakeStrategyOffBoxes() {
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  if (strategy && strategy->dormancy() == TradingStrategy::Dormancy::BoxChart)
    strategy->setDormancy(TradingStrategy::Dormancy::None);
}

bool Gpp_ChartView::HasOptimisationReport() {
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  return strategy && !strategy->Optimising() && strategy->optimizationGrid();
}
