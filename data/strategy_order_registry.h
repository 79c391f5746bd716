#pragma once
// The process's record of the strategies' real orders: new strategy order
// ids (one counter for every strategy: the first id is 2), the trade each
// strategy order opened (bound once, with what proves it the same trade
// from then on) or that it could not be learnt, and which trade records had
// their order accepted by the server (by the record's serial id). Order
// entry writes it from its threads while strategies read it on theirs: each
// map has its own lock and the counter is atomic.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// How the trader's notices about a strategy's orders are captioned: its
// name, its input values, its chart and where that chart stands
// ("MA_CROSSOVER (5, 20) — EUR/USD M1 — экран «Основной»").
std::string Gpp_StrategyCaption(const std::string& name, const std::string& parameters, const std::string& chart,
                                const std::string& place = {});

// One open trade as it was seen: what tells it from every other trade, also
// from one a server restarted with a fresh book gave the same number.
struct Gpp_TradeProof {
  int trade = 0;
  int instrument = 0;  // 0 while not known (then neither is the side)
  bool buy = false;
  int lots = 0;          // 0 while not known
  double openTime = 0;   // OLE date; 0 while not known
  // The group number it carried when seen. No proof once it is bound: the
  // trader may change it (a stop set with the field emptied, a position's
  // stop writing one number on every trade of the position).
  std::int32_t group = 0;
};

// What a strategy holds or may hold in the account beyond what its book
// shows, as order entry knows it and as the strategy keeps it with its
// screen: a trade (proof.trade set), or an opening order whose outcome is
// not proven yet (proof.trade 0, proof.group the group number it went
// with).
struct Gpp_HeldOrder {
  Gpp_TradeProof proof;
  int quantity = 0;  // strategy lots the strategy holds of it
  // Strategy lots of the trade that a close sent and not yet proven takes
  // (the trade stays the strategy's until its close is proven).
  int closing = 0;
  // When the awaited order (the opening order, else the close) went out;
  // 0 when not known.
  std::time_t sent = 0;
  // In order entry's answers: the strategy order that holds it.
  int orderId = 0;
};

// Whether the open trade `row` is the trade `held`: the same number, and as
// far as `held` knows them the same instrument and side, the same open time
// (to the second, however the fraction was kept) and no more lots (a trade grows no lots; a part of it
// closed leaves the same trade smaller).
bool Gpp_SameTrade(const Gpp_TradeProof& held, const Gpp_TradeProof& row);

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
  void bindTrade(int orderId, const Gpp_TradeProof& proof);
  // What proves the order's trade its own, as far as it is known.
  std::optional<Gpp_TradeProof> proofOf(int orderId) const;
  // The order's trade seen again (its open time first learnt, or fewer lots
  // after a part of it was closed); nothing for another trade's number.
  void updateProof(int orderId, const Gpp_TradeProof& proof);
  // The order's trade is no longer its own to close (it is gone): its exit
  // finds no trade.
  void releaseTrade(int orderId);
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
  std::map<int, Gpp_TradeProof> heldTrades() const;  // strategy order id -> its trade

 private:
  mutable std::mutex m_tradesLock;
  std::map<int, Gpp_TradeProof> m_trades;
  std::set<int> m_tradeUnknown;
  mutable std::mutex m_executedLock;
  std::set<int> m_executed;
  std::atomic<int> m_lastId{1};
};
