#pragma once
// The trade records of a strategy's position book: one per fill. Entries
// open or add to a position, exits close entries; both remember what they
// closed or were closed by, so profit figures, report rows and markers can be
// read from them.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/graph_element.h"
#include "data/strategy_order_registry.h"
#include "foundation/ole_date_time.h"
#include "platform/ui/window_handle.h"

class PositionBook;
class StrategyReportWriter;
class StrategyEntry;
class StrategyExit;

// A money/points pair: profit in account money and in pips.
struct ProfitPair {
  double money = 0;
  double points = 0;
  void Clear() { money = points = 0; }
  ProfitPair& operator+=(const ProfitPair& other) {
    money += other.money;
    points += other.points;
    return *this;
  }
};

// Profit of a price difference into account money (x LotFactor) and pips
// (x 1 / pip).
struct MoneyConverter {
  double lotFactor = 1;
  double inversePips = 1;
  ProfitPair Scale(ProfitPair pair) const {
    pair.money *= lotFactor;
    pair.points *= inversePips;
    return pair;
  }
};

class StrategyTradeEvent {
 public:
  StrategyTradeEvent(std::string name, std::string signal, int bar, OleDateTime time, double price, int quantity);
  virtual ~StrategyTradeEvent() = default;
  StrategyTradeEvent(const StrategyTradeEvent&) = delete;
  StrategyTradeEvent& operator=(const StrategyTradeEvent&) = delete;

  // The tooltip: name, signal, price and the quantity (closed quantity of an
  // exit), one a line.
  virtual std::string Text() const = 0;
  // The record's report row; a full row is a trade of its own, otherwise a
  // sub-row of the entry it closed.
  virtual void WriteRow(StrategyReportWriter& writer, bool fullRow) const = 0;
  virtual bool IsLong() const = 0;
  virtual bool IsEntry() const = 0;
  const StrategyEntry* AsEntry() const;
  const StrategyExit* AsExit() const;

  // Drawn from a process-wide counter on first use (the live order registry
  // knows records by it).
  int SerialId() const;

  const std::string& Name() const { return m_name; }
  const std::string& Signal() const { return m_signal; }
  double Price() const { return m_price; }
  // The bar index of the fill (0 = the oldest bar of the chart).
  int Bar() const { return m_bar; }
  const OleDateTime& Time() const { return m_time; }
  int Quantity() const { return m_quantity; }
  int OpenQuantity() const { return m_openQuantity; }
  int NetAfter() const { return m_netAfter; }
  bool LiveOrder() const { return m_liveOrder; }
  const PositionBook* Book() const { return m_book; }
  // Where the record's marker was last drawn (left, top, width, height; the
  // markers' hit test). Drawing and hit tests run on one thread.
  const Gpp_Rect& MarkerRect() const { return m_markerRect; }
  void SetMarkerRect(const Gpp_Rect& rect) const { m_markerRect = rect; }

 protected:
  void WriteCommonCells(StrategyReportWriter& writer) const;

  friend class PositionBook;
  friend class StrategyEntry;
  PositionBook* m_book = nullptr;
  std::string m_name;
  std::string m_signal;
  double m_price;
  int m_bar;
  OleDateTime m_time;
  bool m_liveOrder = false;
  int m_openQuantity;
  int m_quantity;
  int m_netAfter = 0;
  mutable std::atomic<int> m_serialId{0};
  mutable Gpp_Rect m_markerRect;
};

// A part of the real position a live order opened: the strategy order whose
// trade it is, and how much of that trade an entry holds.
struct StrategyHolding {
  int orderId = 0;
  int quantity = 0;
};

class StrategyEntry : public StrategyTradeEvent {
 public:
  StrategyEntry(bool isLong, std::string name, std::string signal, int bar, OleDateTime time, double price,
                int quantity);

  std::string Text() const override;
  void WriteRow(StrategyReportWriter& writer, bool fullRow) const override;
  bool IsLong() const override { return m_long; }
  bool IsEntry() const override { return true; }

  // Net position after adding this entry (long adds, short subtracts).
  int AddToNet(int net);
  // Closes what the exit asks of this entry; the quantity closed (0: no pair
  // is made and no close order is sent).
  int CloseBy(StrategyExit& exit, bool live, bool automatic);
  // Closes all of it on behalf of a record of the other side (a reversal).
  int CloseAll(StrategyTradeEvent& closing, bool live, bool automatic);

  bool IsOpen() const { return m_open; }
  // The records that closed parts of this entry, with the quantities.
  const std::vector<std::pair<const StrategyTradeEvent*, int>>& ClosingPairs() const { return m_closingPairs; }
  int OrderId() const { return m_orderId; }
  // The real position behind this entry: what its live order opened (or a
  // catch-up handed it), less what live orders closed since. Empty for an
  // entry no live order opened.
  const std::vector<StrategyHolding>& Holdings() const { return m_holdings; }
  int HeldQuantity() const;
  // Profit of one closing pair: (q x d, d), d the price difference in the
  // entry's favour.
  ProfitPair PairProfit(const StrategyTradeEvent& closing, int quantity) const;

 private:
  void SubmitClose(StrategyTradeEvent& closing, int quantity, bool live, bool automatic);

  friend class PositionBook;
  bool m_long;
  bool m_open = true;
  std::vector<std::pair<const StrategyTradeEvent*, int>> m_closingPairs;
  int m_orderId = 0;
  std::vector<StrategyHolding> m_holdings;
};

class StrategyExit : public StrategyTradeEvent {
 public:
  // The quantity's sign gives the kind: 0 the whole position, negative a
  // total over the entries, positive that many from each entry.
  StrategyExit(bool closesLong, std::string label, std::string signal, int bar, OleDateTime time, double price,
               int quantity, std::string fromEntry);

  enum Kind { WholePosition = 0, TotalQuantity = 1, PerEntry = 2 };

  std::string Text() const override;
  void WriteRow(StrategyReportWriter& writer, bool fullRow) const override;
  bool IsLong() const override { return m_long; }
  bool IsEntry() const override { return false; }

  // Net position after closing `closed` more (a long exit subtracts).
  int ApplyToNet(int net, int closed);
  void AddClosed(const StrategyEntry& entry, int quantity);

  Kind ExitKind() const { return m_kind; }
  const std::vector<std::pair<const StrategyEntry*, int>>& ClosedPairs() const { return m_closedPairs; }
  int ClosedQuantity() const { return m_closedQuantity; }
  const std::string& FromEntry() const { return m_fromEntry; }

 private:
  friend class StrategyEntry;
  bool m_long;
  Kind m_kind;
  std::vector<std::pair<const StrategyEntry*, int>> m_closedPairs;
  int m_closedQuantity = 0;
  std::string m_fromEntry;
};

// What live fills send: a position opened for an entry, or a part of an
// entry's position closed by another record.
struct StrategyOrderRequest {
  std::string strategy;
  int instrument = 0;
  int side = 0;  // 1 buy, 0 sell
  int quantity = 0;
  int serialId = 0;
  // The chart's instrument and period ("EUR/USD M1"), as notices name it.
  std::string chart;
  // The chart window of the strategy (told when an automatic order ran).
  platform::ui::WindowHandle owner = platform::ui::kNoWindow;
  // The strategy's input values ("5, 20"), as notices name it beside its name.
  std::string parameters;
  // Where its chart stands ("экран «Основной»"), as notices name it.
  std::string place;
};

// Where live orders go (order entry); the book sends nothing without one.
class StrategyOrderSink {
 public:
  virtual ~StrategyOrderSink() = default;
  // `closes` is the order id of the position closed, -1 for a new one.
  // Returns the new order's id.
  virtual int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) = 0;
  // Tells the trader `text` at once, in a notice captioned as the
  // strategy's order notices (Gpp_StrategyCaption of `request`), given how
  // many of the orders `ids` went out (or are going) and how many wait for
  // the outcome of an earlier order of the strategy; once it is known for
  // each of those whether it goes, `rest`, given how many of them went.
  // An empty text tells nothing. This one counts them all as gone.
  virtual void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                               std::function<std::string(int went, int waiting)> text,
                               std::function<std::string(int went, int of)> rest);
  // What the strategy held or had in flight when the terminal last closed,
  // each trade bound to a strategy order id of its own for the book's
  // holdings (0: not taken), its orders in flight watched again; none when
  // order entry cannot take them (they stay kept). This one cannot.
  virtual std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request, const std::vector<Gpp_HeldOrder>& kept);
  // The trade a strategy order holds, as order entry proves it; none while
  // it is not known. This one knows none.
  virtual std::optional<Gpp_TradeProof> HeldTradeOf(int orderId);
  // What the strategy holds or may hold beyond its book's trades: its
  // opening orders in flight, the trades of its closes in flight or queued,
  // the trades its closes left open (Gpp_HeldOrder::orderId: the strategy
  // order each belongs to). This one knows none.
  virtual std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request);
  // The account the orders go to (0 while not known): what the strategy
  // keeps is taken back only for the account it was written under.
  virtual std::int32_t AccountNumber();
};
