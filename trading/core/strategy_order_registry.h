#pragma once
// The strategies' record of their orders, as far as the order road needs
// it: new strategy order ids, which entries were executed, and the trade
// each strategy order opened. The strategy engine keeps the full record;
// this is the part the trading side calls, one per process.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

class Gpp_StrategyOrderRegistry {
 public:
  static Gpp_StrategyOrderRegistry& Global();

  // A new strategy order id: 1, 2, ...
  int newOrderId();
  // The trade bound to a strategy order; 0 for ids of 0 or less and for
  // orders without a trade.
  int tradeIdOf(int orderId) const;
  void markExecuted(int entryId);
  void bindTrade(int orderId, int tradeId);

  bool isExecuted(int entryId) const;
  std::map<int, int> bindings() const;  // strategy order id -> trade id
  // Forgets everything (tests).
  void clear();

 private:
  mutable std::mutex m_lock;
  int m_lastId = 0;
  std::set<int> m_executed;
  std::map<int, int> m_trades;
};
