/*
 * Remembers which trade each strategy order opened, which orders have an unknown trade and which
 * serial ids were executed, and decides whether a held trade and a table row are the same one. One
 * lock covers the bindings and the unknown marks together, so that an order is never in both; the
 * executed ids have their own lock, and no method takes both.
 */
#include "data/strategy_order_registry.h"

#include <cmath>

std::string Gpp_StrategyCaption(const std::string& name, const std::string& parameters, const std::string& chart,
                                const std::string& place) {
  std::string caption = name;
  if (!parameters.empty()) caption += " (" + parameters + ")";
  if (!chart.empty()) caption += " — " + chart;
  if (!place.empty()) caption += " — " + place;
  return caption;
}

namespace {

// Two OLE dates of one moment, either of them perhaps kept to the second
// (a book kept over a restart, a screen, the open trades' view), its
// fraction dropped or rounded. Two times that both keep a fraction are one
// moment only when they agree: another trade opened a fraction later, in
// the next second, is not this one. The last digits of the day's fraction
// are noise.
bool KeptWhole(double seconds) { return std::fabs(seconds - std::round(seconds)) < 0.0005; }
bool KeptAsSecond(double whole, double precise) {
  const double second = std::round(whole);
  // The floor accepts a dropped fraction and the round a rounded one: for 10.7 seconds both 10 and
  // 11 match, for 10.3 only 10.
  return second == std::floor(precise + 0.0005) || second == std::round(precise);
}
bool SameMoment(double a, double b) {
  // OLE dates count days, so 86400 turns them into seconds.
  const double sa = a * 86400.0, sb = b * 86400.0;
  if (std::fabs(sa - sb) < 0.0005) return true;
  return (KeptWhole(sa) && KeptAsSecond(sa, sb)) || (KeptWhole(sb) && KeptAsSecond(sb, sa));
}

}  // namespace

bool Gpp_SameTrade(const Gpp_TradeProof& held, const Gpp_TradeProof& row) {
  if (held.trade != row.trade) return false;
  // An instrument of 0 in the held proof means unknown and skips the side check as well.
  if (held.instrument != 0 && (held.instrument != row.instrument || held.buy != row.buy)) return false;
  if (held.openTime != 0 && row.openTime != 0 && !SameMoment(held.openTime, row.openTime)) return false;
  // A row may have shrunk but not grown: held 5 matches a row of 3, not of 7.
  return held.lots == 0 || row.lots <= held.lots;
}

Gpp_StrategyOrderRegistry& Gpp_StrategyOrderRegistry::Global() {
  static Gpp_StrategyOrderRegistry registry;
  return registry;
}

// fetch_add returns the value before the addition, so adding 1 gives each caller its own new id.
int Gpp_StrategyOrderRegistry::newOrderId() { return m_lastId.fetch_add(1) + 1; }

int Gpp_StrategyOrderRegistry::tradeIdOf(int orderId) const {
  if (orderId <= 0) return 0;
  std::lock_guard guard(m_tradesLock);
  const auto it = m_trades.find(orderId);
  return it == m_trades.end() ? 0 : it->second.trade;
}

void Gpp_StrategyOrderRegistry::bindTrade(int orderId, int tradeId) {
  Gpp_TradeProof proof;
  proof.trade = tradeId;
  bindTrade(orderId, proof);
}

void Gpp_StrategyOrderRegistry::bindTrade(int orderId, const Gpp_TradeProof& proof) {
  if (proof.trade == 0) return;
  std::lock_guard guard(m_tradesLock);
  // emplace keeps an existing binding, so a second call cannot move an order to another trade;
  // releaseTrade must come first.
  m_trades.emplace(orderId, proof);
  m_tradeUnknown.erase(orderId);
}

std::optional<Gpp_TradeProof> Gpp_StrategyOrderRegistry::proofOf(int orderId) const {
  std::lock_guard guard(m_tradesLock);
  const auto it = m_trades.find(orderId);
  if (it == m_trades.end()) return std::nullopt;
  return it->second;
}

void Gpp_StrategyOrderRegistry::updateProof(int orderId, const Gpp_TradeProof& proof) {
  std::lock_guard guard(m_tradesLock);
  const auto it = m_trades.find(orderId);
  // A proof for another trade, or for an order released meanwhile, is dropped.
  if (it != m_trades.end() && it->second.trade == proof.trade) it->second = proof;
}

void Gpp_StrategyOrderRegistry::releaseTrade(int orderId) {
  std::lock_guard guard(m_tradesLock);
  m_trades.erase(orderId);
}

void Gpp_StrategyOrderRegistry::markTradeUnknown(int orderId) {
  if (orderId <= 0) return;
  std::lock_guard guard(m_tradesLock);
  // A known trade wins over a late unknown mark.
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
  std::map<int, int> ids;
  for (const auto& [order, proof] : m_trades) ids.emplace(order, proof.trade);
  return ids;
}

std::map<int, Gpp_TradeProof> Gpp_StrategyOrderRegistry::heldTrades() const {
  // Returns a copy, which later bindings do not change.
  std::lock_guard guard(m_tradesLock);
  return m_trades;
}
