/*
 * Sets up charts from given bars and a period, one running a script program and one carrying a
 * trading strategy that Place loads, configures and hands to the graph.
 */
#include "strategy/script_chart_host.h"

#include "strategy/trading_strategy.h"

HeadlessIndicatorHost::HeadlessIndicatorHost(std::unique_ptr<script::ELang_Script> program, std::vector<Gpp_Bar> bars,
                                             int period)
    : m_context(std::move(program)) {
  m_chart.SetBars(std::move(bars));
  m_chart.SetPeriod(period);
  m_state = m_chart.Attach(m_context);
  SetDebugAllowed(true);
}

// The worker is stopped here, while the context and the chart it may use still exist.
HeadlessIndicatorHost::~HeadlessIndicatorHost() { StopWorker(); }

HeadlessStrategyChart::HeadlessStrategyChart(std::vector<Gpp_Bar> bars, int period) : m_chart(std::move(bars), period) {}

HeadlessStrategyChart::~HeadlessStrategyChart() = default;

HeadlessStrategyChart::Placing HeadlessStrategyChart::Place(const std::string& name) {
  auto strategy = std::make_unique<TradingStrategy>(name, &m_chart.graph());
  // The strategy is destroyed on either early return; only setStrategy takes it over, and its
  // refusal is also reported as NotConfirmed.
  if (!strategy->LoadSignals()) return Placing::NoStrategy;
  if (!strategy->editProperties(&m_chart.runState())) return Placing::NotConfirmed;
  return m_chart.graph().setStrategy(std::move(strategy)) ? Placing::Placed : Placing::NotConfirmed;
}

TradingStrategy* HeadlessStrategyChart::Strategy() { return dynamic_cast<TradingStrategy*>(m_chart.graph().strategy()); }
