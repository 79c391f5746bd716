#pragma once
// A strategy's simulated trading: every fill as a record, exits matched to
// the entries they close, the net and the current position, open and closed
// profit, and what the strategy words read.
#include <memory>
#include <string>
#include <vector>

#include "strategy/trade_records.h"

class PositionBook {
 public:
  // `name` is the strategy's (live orders carry it).
  PositionBook(int instrument, MoneyConverter converter, std::string name = {});
  ~PositionBook();
  PositionBook(const PositionBook&) = delete;
  PositionBook& operator=(const PositionBook&) = delete;

  // Live fills send orders here (none: nothing is sent).
  void SetOrderSink(StrategyOrderSink* sink) { m_sink = sink; }
  StrategyOrderSink* OrderSink() const { return m_sink; }

  // n = 0: +1 long, -1 short, 0 flat; n > 0: the side of the n-th most
  // recent ended position (0 when there are fewer); n < 0: 0.
  int MarketPosition(int n) const;

  // Entries; a position of the other side is closed by the new entry first.
  void OpenLong(std::unique_ptr<StrategyEntry> entry, bool live, bool automatic);
  void OpenShort(std::unique_ptr<StrategyEntry> entry, bool live, bool automatic);
  // Exits; one with nothing to close is discarded (and counted).
  void ExitLong(std::unique_ptr<StrategyExit> exit, bool live, bool automatic);
  void ExitShort(std::unique_ptr<StrategyExit> exit, bool live, bool automatic);
  // An exit of a side with no position, discarded before its record is made.
  void DiscardExit() { ++m_discarded; }

  // Bars computed without orders (caught up after the data stopped coming):
  // MarkCatchUp before their fills, which are recorded as a back-test's;
  // then SettleCatchUp sends the orders that take the real position the
  // live orders built to the one the book holds now, none when they agree.
  // Real trades of entries closed meanwhile pass to open entries of their
  // side (the entries made since the mark first); what no open entry takes
  // is closed, and what entries made since the mark hold beyond that is
  // opened. Entries of the back-test stay without a real position, as live
  // runs leave them. Returns the ids of the orders submitted (order entry
  // decides which of them go out).
  void MarkCatchUp() { m_catchUpFrom = m_allEntries.size(); }
  std::vector<int> SettleCatchUp(bool automatic);

  // A trade the strategy holds in the real account: the strategy order it
  // is bound to, how much of it, and its side.
  struct Held {
    bool isLong = false;
    StrategyHolding holding;
  };
  // Every trade the live orders hold: the entries' and the spare ones.
  std::vector<Held> LiveHoldings() const;
  // Trades the strategy held before this book was made (a recalculation's
  // earlier book, or the last run of the terminal) pass to its open entries
  // of their side, oldest first, up to what each holds open; what none
  // takes is spare, for CloseSpare (or a catch-up) to close.
  void TakeHoldings(const std::vector<Held>& held);
  bool HasSpare() const { return !m_spare.empty(); }
  const std::vector<Held>& Spare() const { return m_spare; }
  // Closes every spare trade: the ids of the orders submitted.
  std::vector<int> CloseSpare(bool automatic);

  // The open profit at a price, in money: over the whole position, or per
  // contract (averaged over the open entries).
  double OpenProfit(double price, bool perPosition);

  // The first open long, else short, entry of that signal and name.
  const StrategyEntry* FindSignalEntry(const std::string& signal, const std::string& entry);
  // An open entry of the side from that signal (an empty name: any).
  bool HasOpenEntryOf(bool isLong, const std::string& signal);

  // Money and points of every closing pair, scaled.
  ProfitPair Summary() const;
  // LotFactor x the sums of the winning pairs, and of the losing ones (as a
  // positive number).
  double GrossProfit() const;
  double GrossLoss() const;
  long long TradedVolume() const;

  const MoneyConverter& Converter() const { return m_converter; }
  int Instrument() const { return m_instrument; }
  const std::string& StrategyName() const { return m_name; }
  int NetPosition() const { return m_net; }
  const StrategyEntry* CurrentPosition() const { return m_current; }
  // The first entry of every position that ended, oldest first.
  const std::vector<const StrategyEntry*>& PositionsHistory() const { return m_positions; }
  // Exits that left the book flat, oldest first.
  const std::vector<const StrategyExit*>& ExitsHistory() const { return m_exitsHistory; }
  // Every record, in time order.
  const std::vector<const StrategyTradeEvent*>& Events() const { return m_events; }
  const std::vector<const StrategyEntry*>& AllEntries() const { return m_allEntries; }
  int DiscardedExits() const { return m_discarded; }

 private:
  void Open(std::unique_ptr<StrategyEntry> entry, bool live, bool automatic);
  void Exit(std::unique_ptr<StrategyExit> exit, bool live, bool automatic);
  void RegisterEntry(StrategyEntry& entry, bool live, bool automatic);
  void SetCurrent(const StrategyEntry* entry);
  void ApplyExit(const std::vector<StrategyEntry*>& entries, std::unique_ptr<StrategyExit> exit, bool live,
                 bool automatic);
  bool AnyOpen();
  // The latest record, which a close of a spare trade is marked on.
  StrategyTradeEvent* LastEvent();
  int SubmitSpareClose(const Held& held, StrategyTradeEvent* closing, bool automatic);
  // The sums over every closing pair, made again only after new records
  // (pairs are added only with a record), so words read them cheaply.
  void UpdateTotals() const;
  // The side's entries from the first that may be open.
  std::vector<std::unique_ptr<StrategyEntry>>& Side(bool isLong) { return isLong ? m_long : m_short; }
  std::size_t& Cursor(bool isLong) { return isLong ? m_longCursor : m_shortCursor; }
  std::size_t FirstOpen(bool isLong);

  int m_instrument;
  MoneyConverter m_converter;
  std::string m_name;
  StrategyOrderSink* m_sink = nullptr;
  std::vector<const StrategyExit*> m_exitsHistory;
  std::vector<const StrategyEntry*> m_positions;
  const StrategyEntry* m_current = nullptr;
  int m_net = 0;
  std::vector<const StrategyTradeEvent*> m_events;
  std::vector<std::unique_ptr<StrategyEntry>> m_long;
  std::size_t m_longCursor = 0;
  std::vector<std::unique_ptr<StrategyEntry>> m_short;
  std::size_t m_shortCursor = 0;
  std::vector<const StrategyEntry*> m_allEntries;
  std::vector<std::unique_ptr<StrategyExit>> m_allExits;
  int m_discarded = 0;
  std::size_t m_catchUpFrom = 0;  // the first entry made since MarkCatchUp
  std::vector<Held> m_spare;       // trades taken over that no open entry holds
  mutable std::size_t m_totalsAt = static_cast<std::size_t>(-1);
  mutable ProfitPair m_pairSum;
  mutable double m_winning = 0;
  mutable double m_losing = 0;
};
