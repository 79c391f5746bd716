// How an automatic order is settled when its answer does not tell: looks at
// the server (the open trades through the shared look, and after a loss or
// its time-out the orders journal), spaced by LookSchedule, until its
// outcome is proven or its watch ends; what the looks found, concluded.
#include <algorithm>
#include <cmath>
#include <thread>

#include "foundation/localized_text.h"
#include "foundation/ole_date_time.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "trading/core/strategy_order_state.h"
#include "trading/core/trading_queries.h"

namespace trading {
namespace strategy_orders {

namespace {

// The orders journal's row of an opening order, by its group number. It
// is asked from the moment the order went by the server's clock (a minute
// before the last rate of its instrument then); without a rate, from the
// day before it went.
void LookInJournal(const QuickOrderContext& context, const OrderFate& fate, int readMs, Finding& finding) {
  const double day = 1.0, minute = 1.0 / 1440;
  const double since = std::difftime(std::time(nullptr), fate.sentAt) / 86400;
  const double from = fate.serverSentAt ? *fate.serverSentAt - minute
                                        : OleDateTime::GetCurrentTime().GetDays() - since - day;
  const double to = from + since + day;
  const auto rows = ReadOrdersJournal(*context.session, OleDateTime(from), OleDateTime(to), readMs);
  if (!rows) return;
  for (const QueryResponse::HISTORY& row : *rows) {
    if (row.GID != fate.tag) continue;
    if (row.TRADEID != 0) {
      finding.kind = Finding::kFilled;
      finding.trade = TradeProof{row.TRADEID};
    } else if (platform::text::UpperCase(row.STATUS) == "REFUSED") {
      finding.kind = Finding::kRefused;
      finding.reason = row.REASON;
    }
    return;
  }
}

std::vector<int> Numbers(const std::vector<TradeProof>& trades) {
  std::vector<int> ids;
  for (const TradeProof& t : trades) ids.push_back(t.trade);
  return ids;
}

}  // namespace

Clock::time_point Now(const QuickOrderContext& context) { return context.now ? context.now() : Clock::now(); }

int ReadTradesMs(const QuickOrderContext& context) { return std::min(context.timeoutMs, kReadTradesMs); }

int LookReadMs(const QuickOrderContext& context) { return std::min(context.timeoutMs, kLookReadMs); }

TradeSearch SearchTrades(const QuickOrderContext& context, const OrderFate& fate, const std::vector<TradeProof>& trades) {
  LookedFor looked;
  looked.instrument = fate.instrument;
  looked.buy = fate.side != 0;
  looked.lots = fate.lots;
  looked.group = fate.tag;
  const TradeLook look = LookInOpenTrades(looked, fate.before, trades, TakenSince(context, fate));
  TradeSearch search;
  search.known = true;
  search.trade = look.own;
  search.candidates = look.candidates;
  return search;
}

TradeSearch FindOpenedTrade(const QuickOrderContext& context, const OrderFate& fate) {
  if (fate.serverOrderId != 0) {
    const TradeOfOrder found = LookUpTradeOfOrder(*context.session, fate.serverOrderId, ReadTradesMs(context));
    if (found.answered) {
      TradeSearch search{true, true, std::nullopt, {}};
      if (found.trade) search.trade = ProofOfOpened(context, fate, *found.trade);
      return search;
    }
  }
  const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context));
  return trades ? SearchTrades(context, fate, ProofsOf(*trades)) : TradeSearch{};
}

Finding LookAt(const QuickOrderContext& context, const OrderFate& fate, bool journal, int readMs,
               const std::vector<TradeProof>* rows) {
  Finding finding;
  std::optional<std::vector<TradeProof>> read;
  if (!rows) {
    if (const auto trades = ReadOpenTrades(*context.session, readMs)) read = ProofsOf(*trades);
    rows = read ? &*read : nullptr;
  }
  finding.read = rows != nullptr;
  if (fate.closing) {
    if (!rows) return finding;
    LookedFor looked;
    looked.closes = fate.held.value_or(TradeProof{fate.tradeToClose});
    const TradeLook look = LookInOpenTrades(looked, fate.before, *rows, {});
    if (look.kind == TradeLook::kClosed) {
      finding.kind = Finding::kClosed;
      finding.trade = look.own;
      finding.reused = look.reused;
    }
    return finding;
  }
  if (rows) {
    const TradeSearch search = SearchTrades(context, fate, *rows);
    finding.candidates = Numbers(search.candidates);
    if (search.trade) {
      finding.kind = Finding::kFilled;
      finding.trade = search.trade;
      return finding;
    }
  }
  // An order the server executed names its trade by its own id.
  if (fate.executed && fate.serverOrderId != 0) {
    const TradeOfOrder found = LookUpTradeOfOrder(*context.session, fate.serverOrderId, readMs);
    if (found.trade) {
      finding.kind = Finding::kFilled;
      finding.trade = ProofOfOpened(context, fate, *found.trade, rows);
      return finding;
    }
  }
  if (journal && fate.tag != 0) {
    LookInJournal(context, fate, readMs, finding);
    // The journal names the trade by number only: its proof is the open
    // trades' row, as the order made it.
    if (finding.kind == Finding::kFilled)
      finding.trade = ProofOfOpened(context, fate, finding.trade->trade, rows);
  }
  return finding;
}

Waiting::Waiting(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate)
    : m_key(key), m_context(context), m_id(id), m_fate(fate), m_schedule(Now(context)) {}

void Waiting::Lost() {
  if (m_lost) return;
  m_lost = true;
  m_lostAt = Now(m_context);
  m_schedule.Lost(m_lostAt);
}

bool Waiting::Tick() {
  const Clock::time_point now = Now(m_context);
  if (m_schedule.Due(now)) {
    m_schedule.Looked(now);
    if (Look()) return true;
  }
  if (m_lost && now - m_lostAt >= std::chrono::milliseconds(kDoubtToldAfterMs)) TellDoubt(m_key, m_id, m_fate);
  return false;
}

bool Waiting::Look() {
  // After a sign of a loss, or once its answer is overdue, the orders
  // journal too.
  const bool journal = m_lost || Now(m_context) >= m_fate.due;
  m_found = LookAt(m_context, m_fate, journal, LookReadMs(m_context));
  if (m_found.read && m_found.kind == Finding::kNothing) m_fate.candidates = m_found.candidates;
  return m_found.kind != Finding::kNothing;
}

// A look that found it; else looks on the schedule through the watch (also
// across a dropped line and a reconnect: they read nothing while the
// session is logged off), its answer's time-out told once; past the watch's
// end, the first look that reads the tables (the journal too) decides.
std::optional<Finding> Waiting::Finish(RequestFailure why) {
  if (m_found.kind != Finding::kNothing) return m_found;
  if (why != RequestFailure::kTimedOut) Lost();
  while (!platform::ui::ShutdownBegun()) {
    const Clock::time_point now = Now(m_context);
    // Its answer overdue: a look at once, and what it did not settle told.
    if (now >= m_fate.due && !std::exchange(m_overdue, true)) {
      m_schedule.Looked(now);
      if (Look()) return m_found;
      TellDoubt(m_key, m_id, m_fate);
    }
    // A look at once when the watch ends.
    if (now >= m_fate.watchEnd && !std::exchange(m_ended, true)) m_schedule.Lost(now);
    if (now >= m_fate.watchEnd && m_schedule.Due(now)) {
      m_schedule.Looked(now);
      m_found = LookAt(m_context, m_fate, true, ReadTradesMs(m_context));
      if (m_found.read && m_found.kind == Finding::kNothing) m_fate.candidates = m_found.candidates;
      if (m_found.read || m_found.kind != Finding::kNothing) return m_found;
      continue;
    }
    Clock::duration wait = std::min(m_schedule.Next() - now, Clock::duration(std::chrono::milliseconds(kWatchTickMs)));
    if (now < m_fate.due) wait = std::min(wait, m_fate.due - now);
    if (now < m_fate.watchEnd) wait = std::min(wait, m_fate.watchEnd - now);
    std::this_thread::sleep_for(std::max(wait, Clock::duration(std::chrono::milliseconds(10))));
    if (Now(m_context) < m_fate.watchEnd && Tick()) return m_found;
  }
  return std::nullopt;
}

void Conclude(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const Finding& finding) {
  switch (finding.kind) {
    case Finding::kFilled:
      FoundFilled(key, context, id, fate, *finding.trade);
      return;
    case Finding::kClosed:
      if (finding.reused) {
        // The strategy's trade is gone (a server restarted with a fresh
        // book); whether this close took it is not known, and the trade now
        // under its number is not touched.
        const TradeProof held = fate.held.value_or(TradeProof{fate.tradeToClose});
        if (fate.closes > 0) context.registry->releaseTrade(fate.closes);
        fate.leftOpenTold = true;
        NotExecuted(key, id, fate, true);
        Tell(key, FoundGoneText(Named(fate), held, *finding.reused));
        return;
      }
      Executed(key, context, id, fate, finding.trade);
      if (fate.doubtTold) Tell(key, FoundClosedText(Named(fate)), platform::ui::NoticeKind::Information);
      return;
    case Finding::kRefused: {
      NotExecuted(key, id, fate);
      std::string why =
          LocalizedText("в журнале ордеров сервера он отклонен", "the server's orders journal shows it refused");
      if (!finding.reason.empty()) why += " (" + finding.reason + ")";
      Tell(key, FoundRefusedText(Named(fate), why));
      return;
    }
    case Finding::kNothing:
      break;
  }
  // Watched to its end, the server's tables read, and nothing of it there:
  // given up. A close's trade is still open, the strategy's.
  fate.state = OrderFate::kGivenUp;
  fate.leftOpen = fate.closing && fate.held.has_value();
  // A close sent again for a trade already told open says nothing new.
  const bool toldOpen = fate.closing && std::exchange(fate.leftOpenTold, true);
  if (!fate.closing && fate.executed) context.registry->markTradeUnknown(id);
  SetFate(key, id, fate);
  if (fate.closing) {
    if (!toldOpen) Tell(key, CloseGivenUpText(Named(fate)));
  }
  else if (fate.executed) Tell(key, TradeGivenUpText(Named(fate)));
  else Tell(key, GivenUpText(Named(fate), fate.candidates));
}

}  // namespace strategy_orders
}  // namespace trading
