#include "data/strategy_order_registry.h"

std::string Gpp_StrategyCaption(const std::string& name, const std::string& parameters, const std::string& chart) {
  std::string caption = name;
  if (!parameters.empty()) caption += " (" + parameters + ")";
  if (!chart.empty()) caption += " — " + chart;
  return caption;
}

Gpp_StrategyOrderRegistry& Gpp_StrategyOrderRegistry::Global() {
  static Gpp_StrategyOrderRegistry registry;
  return registry;
}

int Gpp_StrategyOrderRegistry::newOrderId() { return m_lastId.fetch_add(1) + 1; }

int Gpp_StrategyOrderRegistry::tradeIdOf(int orderId) const {
  if (orderId <= 0) return 0;
  std::lock_guard guard(m_tradesLock);
  const auto it = m_trades.find(orderId);
  return it == m_trades.end() ? 0 : it->second;
}

void Gpp_StrategyOrderRegistry::bindTrade(int orderId, int tradeId) {
  if (tradeId == 0) return;
  std::lock_guard guard(m_tradesLock);
  m_trades.emplace(orderId, tradeId);
  m_tradeUnknown.erase(orderId);
}

void Gpp_StrategyOrderRegistry::markTradeUnknown(int orderId) {
  if (orderId <= 0) return;
  std::lock_guard guard(m_tradesLock);
  if (m_trades.count(orderId) == 0) m_tradeUnknown.insert(orderId);
}

bool Gpp_StrategyOrderRegistry::isTradeUnknown(int orderId) const {
  std::lock_guard guard(m_tradesLock);
  return m_tradeUnknown.count(orderId) != 0;
}

void Gpp_StrategyOrderRegistry::markExecuted(int serialId) {
  std::lock_guard guard(m_executedLock);
  m_executed.insert(serialId);
}

bool Gpp_StrategyOrderRegistry::isExecuted(int serialId) const {
  std::lock_guard guard(m_executedLock);
  return m_executed.count(serialId) != 0;
}

std::map<int, int> Gpp_StrategyOrderRegistry::bindings() const {
  std::lock_guard guard(m_tradesLock);
  return m_trades;
}
