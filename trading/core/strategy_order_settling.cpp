// How an automatic order is settled when its reply does not tell: looks at
// the server (the open trades through the shared look, and after a loss the
// orders journal), spaced by LookSchedule; what a look found, concluded;
// orders in doubt and orders taken as not filled looked for again.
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
    const TradeOfOrder found = LookUpTradeOfOrder(*context.session, fate.serverOrderId, context.timeoutMs);
    if (found.answered) {
      TradeSearch search{true, true, std::nullopt, {}};
      if (found.trade) search.trade = ProofOfOpened(context, fate, *found.trade);
      return search;
    }
  }
  const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context));
  return trades ? SearchTrades(context, fate, ProofsOf(*trades)) : TradeSearch{};
}

Finding LookAt(const QuickOrderContext& context, const OrderFate& fate, bool journal, int readMs) {
  Finding finding;
  const auto trades = ReadOpenTrades(*context.session, readMs);
  finding.read = trades.has_value();
  const std::vector<TradeProof> now = trades ? ProofsOf(*trades) : std::vector<TradeProof>{};
  if (fate.closing) {
    if (!trades) return finding;
    LookedFor looked;
    looked.closes = fate.held.value_or(TradeProof{fate.tradeToClose});
    const TradeLook look = LookInOpenTrades(looked, fate.before, now, {});
    if (look.kind == TradeLook::kClosed) {
      finding.kind = Finding::kClosed;
      finding.trade = look.own;
      finding.reused = look.reused;
    }
    return finding;
  }
  if (trades) {
    const TradeSearch search = SearchTrades(context, fate, now);
    finding.candidates = Numbers(search.candidates);
    if (search.trade) {
      finding.kind = Finding::kFilled;
      finding.trade = search.trade;
      return finding;
    }
  }
  if (journal && fate.tag != 0) {
    LookInJournal(context, fate, readMs, finding);
    // The journal names the trade by number only: its proof is the open
    // trades' row, as the order made it.
    if (finding.kind == Finding::kFilled)
      finding.trade = ProofOfOpened(context, fate, finding.trade->trade, trades ? &now : nullptr);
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
  m_found = LookAt(m_context, m_fate, m_lost, kLookReadMs);
  return m_found.kind != Finding::kNothing;
}

// A look that found it; else, when the reply can no longer come, looks on
// until its time-out; then a last look, the journal too. A line that
// dropped is no answer either: the looks go on across the reconnect (they
// read nothing while the session is logged off), and only the program's end
// cuts them short.
Finding Waiting::Finish(RequestFailure why) {
  if (m_found.kind != Finding::kNothing) return m_found;
  if (why != RequestFailure::kTimedOut) {
    Lost();
    while (!platform::ui::ShutdownBegun()) {
      const Clock::time_point now = Now(m_context);
      if (now >= m_fate.due) break;
      const auto wait = std::min({m_schedule.Next() - now, m_fate.due - now,
                                  Clock::duration(std::chrono::milliseconds(kWatchTickMs))});
      std::this_thread::sleep_for(std::max(wait, Clock::duration(std::chrono::milliseconds(10))));
      if (Tick()) return m_found;
    }
  }
  m_found = LookAt(m_context, m_fate, true, ReadTradesMs(m_context));
  return m_found;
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
  if (!finding.read) {
    // Nothing can be learnt now: in doubt until a later look.
    fate.state = OrderFate::kUnknown;
    SetFate(key, id, fate);
    TellDoubt(key, id, fate);
    return;
  }
  if (!fate.closing && !finding.candidates.empty()) {
    // Never bound on a likeness alone: what depends on it waits.
    const bool same = fate.candidates == finding.candidates;
    fate.state = OrderFate::kUnknown;
    fate.candidates = finding.candidates;
    fate.doubtTold = true;
    SetFate(key, id, fate);
    if (!same) Tell(key, CandidatesText(Named(fate), finding.candidates));
    return;
  }
  // Its time-out ran out and the server shows nothing of it.
  fate.late = !fate.closing && fate.tag != 0;
  const bool told = fate.closing && std::exchange(fate.leftOpenTold, true);
  NotExecuted(key, id, fate);
  if (!told) Tell(key, fate.closing ? CloseStillOpenText(Named(fate)) : NotFilledAtTimeOutText(Named(fate)));
}

namespace {

// Asks the server what became of an order in doubt, and records it.
void Resolve(const Key& key, const QuickOrderContext& context, int id) {
  std::optional<OrderFate> stored = FateOf(key, id);
  if (!stored) return;
  OrderFate fate = *stored;
  if (fate.state == OrderFate::kTradeUnknown) {
    // Executed: only a trade found, or the server saying it opened none,
    // settles it.
    const TradeSearch search = FindOpenedTrade(context, fate);
    if (search.trade || search.byOrder) {
      if (search.trade) context.registry->bindTrade(id, *search.trade);
      fate.state = OrderFate::kExecuted;
      SetFate(key, id, fate);
      if (search.trade && SendHeldExits(key, context, id, *search.trade))
        Tell(key, FoundFilledText(Named(fate), search.trade->trade, true), platform::ui::NoticeKind::Information);
    }
    return;
  }
  if (fate.state == OrderFate::kUnknown)
    Conclude(key, context, id, fate, LookAt(context, fate, true, ReadTradesMs(context)));
}

}  // namespace

std::optional<OrderFate> ClaimLate(const Key& key, int id) {
  std::lock_guard<std::mutex> guard(LinesLock());
  Line& line = Lines()[key];
  const auto it = line.fates.find(id);
  if (it == line.fates.end() || !it->second.late) return std::nullopt;
  it->second.late = false;
  line.late.erase(id);
  return it->second;
}

namespace {

// Looks for the late orders' trades among `trades`; each found is bound,
// what was held behind it sent, and told.
void FindLate(const Key& key, const QuickOrderContext& context, const std::set<int>& late,
              const std::vector<TradeProof>& trades) {
  for (const int id : late) {
    const std::optional<OrderFate> fate = FateOf(key, id);
    if (!fate || !fate->late) continue;
    const TradeSearch search = SearchTrades(context, *fate, trades);
    if (!search.trade) continue;
    std::optional<OrderFate> claimed = ClaimLate(key, id);
    if (claimed) FoundFilled(key, context, id, *claimed, *search.trade, true);
  }
}

}  // namespace

void ResolveDoubts(const Key& key, const QuickOrderContext& context) {
  std::set<int> doubtful, late;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    doubtful = Lines()[key].doubtful;
    late = Lines()[key].late;
  }
  for (const int id : doubtful) Resolve(key, context, id);
  if (late.empty()) return;
  if (const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context)))
    FindLate(key, context, late, ProofsOf(*trades));
}

void WatchLate(const Key& key, const QuickOrderContext& context, int id) {
  LookSchedule schedule(Now(context));
  const Clock::time_point until = Now(context) + std::chrono::milliseconds(context.timeoutMs);
  while (!platform::ui::ShutdownBegun()) {
    const std::optional<OrderFate> fate = FateOf(key, id);
    if (!fate || !fate->late) return;
    const Clock::time_point now = Now(context);
    if (now >= until) return;
    if (schedule.Due(now)) {
      schedule.Looked(now);
      if (const auto trades = ReadOpenTrades(*context.session, kLookReadMs))
        FindLate(key, context, {id}, ProofsOf(*trades));
      continue;
    }
    const auto wait = std::min({schedule.Next() - now, until - now,
                                Clock::duration(std::chrono::milliseconds(kWatchTickMs))});
    std::this_thread::sleep_for(std::max(wait, Clock::duration(std::chrono::milliseconds(10))));
  }
}

}  // namespace strategy_orders
}  // namespace trading
