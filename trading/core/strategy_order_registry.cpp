/*
 * Keeps, under one mutex, the order ids handed out, the trade bound to each order and the entries
 * marked executed, so threads can share one registry.
 */
#include "trading/core/strategy_order_registry.h"

Gpp_StrategyOrderRegistry& Gpp_StrategyOrderRegistry::Global() {
  static Gpp_StrategyOrderRegistry registry;
  return registry;
}

int Gpp_StrategyOrderRegistry::newOrderId() {
  std::lock_guard<std::mutex> guard(m_lock);
  return ++m_lastId;
}

// Zero means no trade: the id is not positive or nothing is bound to it.
int Gpp_StrategyOrderRegistry::tradeIdOf(int orderId) const {
  if (orderId <= 0) return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_trades.find(orderId);
  return it == m_trades.end() ? 0 : it->second;
}

void Gpp_StrategyOrderRegistry::markExecuted(int entryId) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_executed.insert(entryId);
}

// Binding again replaces the trade: 7 to 120, then 7 to 130, leaves 130.
void Gpp_StrategyOrderRegistry::bindTrade(int orderId, int tradeId) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_trades[orderId] = tradeId;
}

bool Gpp_StrategyOrderRegistry::isExecuted(int entryId) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_executed.count(entryId) != 0;
}

// A copy, so callers iterate without holding the lock.
std::map<int, int> Gpp_StrategyOrderRegistry::bindings() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_trades;
}

// Numbering restarts too: the next id is 1, so ids kept from before would name new orders.
void Gpp_StrategyOrderRegistry::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lastId = 0;
  m_executed.clear();
  m_trades.clear();
}
