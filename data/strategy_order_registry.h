#pragma once
// The process's record of the strategies' real orders: new strategy order
// ids (one counter for every strategy: the first id is 2), the trade each
// strategy order opened (bound once) or that it could not be learnt, and
// which trade records had their order accepted by the server (by the
// record's serial id). Order entry writes it from its threads while
// strategies read it on theirs: each map has its own lock and the counter is
// atomic.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

// How the trader's notices about a strategy's orders are captioned: its
// name, its input values and its chart ("MA_CROSSOVER (5, 20) — EUR/USD M1").
std::string Gpp_StrategyCaption(const std::string& name, const std::string& parameters, const std::string& chart);

class Gpp_StrategyOrderRegistry {
 public:
  // The program's registry, for the whole process.
  static Gpp_StrategyOrderRegistry& Global();

  // A new strategy order id: 2, 3, ... (never reused).
  int newOrderId();
  // The trade bound to a strategy order; 0 for ids of 0 or less and for
  // orders without a trade.
  int tradeIdOf(int orderId) const;
  // The first trade bound to an order stays; a trade id of 0 is ignored.
  void bindTrade(int orderId, int tradeId);
  // An executed order whose trade could not be learnt (the server's answer
  // was lost every time it was asked): its exit cannot be sent, and says so
  // instead of sending nothing without a word. Forgotten once a trade is
  // bound to it.
  void markTradeUnknown(int orderId);
  bool isTradeUnknown(int orderId) const;
  void markExecuted(int serialId);
  // False for unknown ids.
  bool isExecuted(int serialId) const;
  std::map<int, int> bindings() const;  // strategy order id -> trade id

 private:
  mutable std::mutex m_tradesLock;
  std::map<int, int> m_trades;
  std::set<int> m_tradeUnknown;
  mutable std::mutex m_executedLock;
  std::set<int> m_executed;
  std::atomic<int> m_lastId{1};
};
