/*
 * Keeps the account of which record closed how much of which entry, and sends the matching close
 * orders when the strategy runs live. An entry is closed through CloseBy() for an exit or
 * CloseAll() for a reversing record; both note the pair, lower the open quantity and then call
 * SubmitClose(), which goes through the book's order sink. The pairs hold plain pointers, so the
 * records must outlive one another. Report rows and profits are worked out from these pairs on
 * demand. The order sink's default answers, for a sink that overrides none of them, stand at the
 * end.
 */
#include "strategy/trade_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/strategy_order_registry.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "strategy/position_book.h"
#include "strategy/strategy_report.h"

using platform::text::FormatC;

namespace {

// Starts at 1 because 0 in m_serialId means that no id has been drawn yet.
std::atomic<int> g_nextSerialId{1};

constexpr unsigned kFirstMonthName = 267;  // "Янв" .. "Дек" follow

}  // namespace

// The open quantity starts equal to the quantity. In an entry it is what remains to be closed; in
// an exit of the total kind it is what remains to be handed out.
StrategyTradeEvent::StrategyTradeEvent(std::string name, std::string signal, int bar, OleDateTime time, double price,
                                       int quantity)
    : m_name(std::move(name)),
      m_signal(std::move(signal)),
      m_price(price),
      m_bar(bar),
      m_time(time),
      m_openQuantity(quantity),
      m_quantity(quantity) {}

// The cast rests on IsEntry() alone, so a class that returns true there must derive from
// StrategyEntry, and one that returns false from StrategyExit.
const StrategyEntry* StrategyTradeEvent::AsEntry() const {
  return IsEntry() ? static_cast<const StrategyEntry*>(this) : nullptr;
}

const StrategyExit* StrategyTradeEvent::AsExit() const {
  return IsEntry() ? nullptr : static_cast<const StrategyExit*>(this);
}

// A failed exchange loads the stored id into `id`, so the losing thread returns the winner's
// number and its own is never used. Ids are therefore unique but may have gaps.
int StrategyTradeEvent::SerialId() const {
  int id = m_serialId.load();
  if (id != 0) return id;
  const int drawn = g_nextSerialId.fetch_add(1);
  // Two threads asking at once keep the first id drawn.
  return m_serialId.compare_exchange_strong(id, drawn) ? drawn : id;
}

void StrategyTradeEvent::WriteCommonCells(StrategyReportWriter& writer) const {
  writer.Cell(2, m_name);
  writer.Cell(3, m_signal);
  const int month = m_time.GetMonth();
  // A month outside 1 to 12 gives an empty name instead of some other resource string; March, for
  // example, reads string 269.
  std::string date = month >= 1 && month <= 12 ? std::string(RuResString(kFirstMonthName + month - 1)) : std::string();
  writer.Cell(4, date + FormatC(" %d", m_time.GetDay()));
  writer.Cell(5, m_time.Format("%H:%M"));
  writer.Cell(6, FormatC("%.*f", 4, std::fabs(m_price)));
}

// ---- entries

StrategyEntry::StrategyEntry(bool isLong, std::string name, std::string signal, int bar, OleDateTime time,
                             double price, int quantity)
    : StrategyTradeEvent(std::move(name), std::move(signal), bar, time, price, quantity), m_long(isLong) {}

std::string StrategyEntry::Text() const {
  return FormatC("%s\n%s\n%g\n%d", m_name.c_str(), m_signal.c_str(), m_price, m_quantity);
}

int StrategyEntry::AddToNet(int net) {
  m_netAfter = m_long ? net + m_quantity : net - m_quantity;
  return m_netAfter;
}

// The points are per unit and not multiplied by the quantity. A short entry at 1.2050 closed at
// 1.2000 for 3 gives d = 0.0050 and money 0.0150, both still price differences until
// MoneyConverter scales them.
ProfitPair StrategyEntry::PairProfit(const StrategyTradeEvent& closing, int quantity) const {
  const double d = m_long ? closing.Price() - m_price : m_price - closing.Price();
  return {quantity * d, d};
}

// With open entries of 3 and 4, a total exit of 5 closes 3 of the first and 2 of the second, which
// stays open with 2. A per-entry exit of 2 takes 2 from each, and a whole-position exit takes all
// 7.
int StrategyEntry::CloseBy(StrategyExit& exit, bool live, bool automatic) {
  if (!m_open) return 0;
  const int q = exit.m_kind == StrategyExit::WholePosition ? m_openQuantity
                                                            : std::min(m_openQuantity, exit.m_openQuantity);
  // A total already handed out closes nothing more: no empty pair, no order.
  if (q <= 0) return 0;
  m_closingPairs.emplace_back(&exit, q);
  exit.AddClosed(*this, q);
  m_openQuantity -= q;
  m_open = m_openQuantity != 0;
  // Only a total is used up from entry to entry; a per-entry exit must keep its figure for the
  // next one.
  if (exit.m_kind == StrategyExit::TotalQuantity) exit.m_openQuantity -= q;
  SubmitClose(exit, q, live, automatic);
  return q;
}

// The pair is noted on this side only, and the closing record's own open quantity is left alone,
// since a reversing entry still has its whole quantity open.
int StrategyEntry::CloseAll(StrategyTradeEvent& closing, bool live, bool automatic) {
  if (!m_open) return 0;
  const int q = m_openQuantity;
  m_closingPairs.emplace_back(&closing, q);
  m_openQuantity = 0;
  m_open = false;
  SubmitClose(closing, q, live, automatic);
  return q;
}

int StrategyEntry::HeldQuantity() const {
  int held = 0;
  for (const StrategyHolding& h : m_holdings) held += h.quantity;
  return held;
}

void StrategyEntry::SubmitClose(StrategyTradeEvent& closing, int quantity, bool live, bool automatic) {
  if (!live || !m_book || !m_book->OrderSink()) return;
  StrategyOrderRequest request;
  request.strategy = m_book->StrategyName();
  request.instrument = m_book->Instrument();
  // The order goes against the entry: closing a long sells (0), closing a short buys (1).
  request.side = m_long ? 0 : 1;
  request.serialId = closing.SerialId();
  closing.m_liveOrder = true;
  if (m_holdings.empty()) {
    // No live order opened it: order entry finds no trade to close and
    // sends nothing, but the order is drawn all the same.
    request.quantity = quantity;
    m_book->OrderSink()->SubmitStrategyOrder(request, automatic, m_orderId);
    return;
  }
  // One order per trade closed, oldest first.
  for (int left = quantity; left > 0 && !m_holdings.empty();) {
    // Closing 4 against holdings of 2 and 3 sends two orders of 2 and leaves 1 in the second
    // holding. The loop also ends when the holdings run out, so no more is sent than they contain.
    // The erase must stay last, as it invalidates `held`.
    StrategyHolding& held = m_holdings.front();
    request.quantity = std::min(left, held.quantity);
    m_book->OrderSink()->SubmitStrategyOrder(request, automatic, held.orderId);
    left -= request.quantity;
    held.quantity -= request.quantity;
    if (held.quantity == 0) m_holdings.erase(m_holdings.begin());
  }
}

void StrategyEntry::WriteRow(StrategyReportWriter& writer, bool fullRow) const {
  if (fullRow) writer.Cell(0, FormatC("%d", writer.RowNumber()));
  writer.Cell(1, m_long ? LocalizedText("ПОКУПКА", "BUY") : LocalizedText("ПРОДАЖА", "SELL"));
  WriteCommonCells(writer);
  // An entry that closed another by reversal is written here as that entry's sub-row. Returning
  // now keeps its own closings out of the row, so the nesting stops at one level.
  if (!fullRow) return;
  writer.Cell(7, FormatC("%d", m_quantity));
  ProfitPair total;
  int i = 0;
  for (const auto& [closing, q] : m_closingPairs) {
    writer.BeginSubRow(i);
    closing->WriteRow(writer, false);
    writer.IntCell(q, false);
    const ProfitPair pair = PairProfit(*closing, q);
    const ProfitPair scaled = writer.Converter().Scale(pair);
    writer.MoneyCells(scaled.money, scaled.points, false);
    writer.EndSubRow(i);
    // Unscaled pairs are summed and the total is scaled once at the end. Closing 2 at +0.0010 and
    // 1 at +0.0030 gives money 0.0050 and points 0.0040, because points ignore quantity.
    total += pair;
    ++i;
  }
  const ProfitPair scaled = writer.Converter().Scale(total);
  writer.MoneyCells(scaled.money, scaled.points, false);
}

// ---- exits

StrategyExit::StrategyExit(bool closesLong, std::string label, std::string signal, int bar, OleDateTime time,
                           double price, int quantity, std::string fromEntry)
    : StrategyTradeEvent(std::move(label), std::move(signal), bar, time, price, std::abs(quantity)),
      m_long(closesLong),
      m_kind(quantity == 0 ? WholePosition : quantity < 0 ? TotalQuantity : PerEntry),
      m_fromEntry(std::move(fromEntry)) {}

// Shows what has been closed so far, not what was asked for: the requested quantity of a
// whole-position exit is 0.
std::string StrategyExit::Text() const {
  return FormatC("%s\n%s\n%g\n%d", m_name.c_str(), m_signal.c_str(), m_price, m_closedQuantity);
}

// Each call overwrites m_netAfter, so the caller passes the result back in as the next `net`: a
// long exit closing 3 and then 2 from a net of 5 gives 2, then 0.
int StrategyExit::ApplyToNet(int net, int closed) {
  m_netAfter = m_long ? net - closed : net + closed;
  return m_netAfter;
}

void StrategyExit::AddClosed(const StrategyEntry& entry, int quantity) {
  m_closedPairs.emplace_back(&entry, quantity);
  m_closedQuantity += quantity;
}

void StrategyExit::WriteRow(StrategyReportWriter& writer, bool) const {
  writer.Cell(1, LocalizedText("ВЫХОД", "EXIT"));
  WriteCommonCells(writer);
}

void StrategyOrderSink::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                        std::function<std::string(int went, int waiting)> text,
                                        std::function<std::string(int went, int of)>) {
  // `text` is called exactly once, before this method returns, so it must hold a callable; the
  // second callback is ignored because nothing is counted as waiting.
  const std::string told = text(static_cast<int>(ids.size()), 0);
  if (told.empty()) return;
  platform::ui::PostNotice(Gpp_StrategyCaption(request.strategy, request.parameters, request.chart, request.place),
                           told, platform::ui::NoticeKind::Warning);
}

// The list is empty rather than one 0 per kept trade, so a caller must check its size before
// matching ids to trades.
std::vector<int> StrategyOrderSink::AdoptHeldTrades(const StrategyOrderRequest&, const std::vector<Gpp_HeldOrder>&) {
  return {};
}

std::optional<Gpp_TradeProof> StrategyOrderSink::HeldTradeOf(int) { return std::nullopt; }

std::vector<Gpp_HeldOrder> StrategyOrderSink::OrdersInFlight(const StrategyOrderRequest&) { return {}; }

std::int32_t StrategyOrderSink::AccountNumber() { return 0; }
