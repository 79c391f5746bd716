// What a strategy holds: the proof of each trade its orders opened, taken
// once when it is bound and kept with the binding (Gpp_TradeProof); the
// check a close goes through against it; what the strategy holds or may
// hold beyond its book (kept with its screen), and what it kept from the
// last run of the terminal, bound again at start and watched.
#include <algorithm>
#include <thread>
#include <unordered_map>

#include "foundation/localized_text.h"
#include "foundation/ole_date_time.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "trading/core/strategy_order_state.h"
#include "trading/core/trading_queries.h"

namespace trading {
namespace strategy_orders {

CloseCheck CheckClose(const std::vector<TradeProof>& now, const TradeProof& held) {
  CloseCheck check;
  for (const TradeProof& row : now) {
    if (row.trade != held.trade) continue;
    check.row = row;
    check.kind = Gpp_SameTrade(held, row) ? CloseCheck::kHolds : CloseCheck::kReused;
    return check;
  }
  return check;
}

void TradeNotHeld(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const CloseCheck& check) {
  const TradeProof held = fate.held.value_or(TradeProof{fate.tradeToClose});
  // Released before it is told: no later exit of its entry finds it again.
  if (fate.closes > 0) context.registry->releaseTrade(fate.closes);
  const bool told = std::exchange(fate.leftOpenTold, true);
  NotExecuted(key, id, fate, true);
  if (!told) Tell(key, ExitTradeGoneText(held, check.kind == CloseCheck::kReused ? &check.row : nullptr));
}

std::vector<TradeProof> TakenSince(const QuickOrderContext& context, const OrderFate& fate) {
  std::vector<TradeProof> taken;
  for (const auto& [order, trade] : context.registry->heldTrades())
    if (!fate.boundBefore.count(order)) taken.push_back(trade);
  return taken;
}

TradeProof ProofOfOpened(const QuickOrderContext& context, const OrderFate& fate, int trade,
                         const std::vector<TradeProof>* rows) {
  TradeProof proof;
  proof.trade = trade;
  proof.instrument = fate.instrument;
  proof.buy = fate.side != 0;
  proof.lots = fate.lots;
  std::optional<std::vector<TradeProof>> read;
  if (!rows) {
    if (const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context))) read = ProofsOf(*trades);
    rows = read ? &*read : nullptr;
  }
  if (!rows) return proof;
  // Seen as the order made it: its number, instrument and side. (Its lots
  // may be fewer already, a part closed meanwhile.)
  const auto it = std::find_if(rows->begin(), rows->end(), [&proof](const TradeProof& row) {
    return row.trade == proof.trade && row.instrument == proof.instrument && row.buy == proof.buy &&
           row.lots <= proof.lots;
  });
  return it != rows->end() ? *it : proof;
}

namespace {

// The open trades as one look indexes them: by number, and by the group
// number they carry.
struct OpenTrades {
  explicit OpenTrades(std::vector<TradeProof> rows) : all(std::move(rows)) {
    for (const TradeProof& row : all) {
      byNumber.emplace(row.trade, &row);
      if (row.group != 0) byGroup[row.group].push_back(&row);
    }
  }
  std::vector<TradeProof> all;
  std::unordered_multimap<int, const TradeProof*> byNumber;
  std::unordered_map<std::int32_t, std::vector<const TradeProof*>> byGroup;
};

CloseCheck CheckKept(const OpenTrades& now, const TradeProof& held) {
  CloseCheck check;
  const auto [from, to] = now.byNumber.equal_range(held.trade);
  for (auto it = from; it != to; ++it) {
    check.row = *it->second;
    check.kind = Gpp_SameTrade(held, *it->second) ? CloseCheck::kHolds : CloseCheck::kReused;
    if (check.kind == CloseCheck::kHolds) break;
  }
  return check;
}

// A kept opening order's trade: the one open trade of its instrument, side
// and lots that carries its group number and no strategy order holds.
std::optional<TradeProof> KeptEntryTrade(const OpenTrades& now, const OrderFate& fate,
                                         const std::unordered_multimap<int, TradeProof>& bound) {
  const auto it = now.byGroup.find(fate.tag);
  if (it == now.byGroup.end()) return std::nullopt;
  std::optional<TradeProof> found;
  for (const TradeProof* row : it->second) {
    if (row->instrument != fate.instrument || row->buy != (fate.side != 0) || row->lots != fate.lots) continue;
    const auto [from, to] = bound.equal_range(row->trade);
    if (std::any_of(from, to, [row](const auto& b) { return Gpp_SameTrade(b.second, *row); })) continue;
    if (found) return std::nullopt;  // two carry it: neither is proven its own
    found = *row;
  }
  return found;
}

std::unordered_multimap<int, TradeProof> BoundByNumber(const QuickOrderContext& context) {
  std::unordered_multimap<int, TradeProof> bound;
  for (const auto& [order, proof] : context.registry->heldTrades()) bound.emplace(proof.trade, proof);
  return bound;
}

// The first look at the kept trades: those the account no longer holds (by
// their proof) are released and told, naming each and the trade now under
// its number.
void CheckKeptTrades(const Key& key, const QuickOrderContext& context,
                     const std::vector<std::pair<int, Gpp_TradeProof>>& checked, const std::set<int>& closing,
                     const OpenTrades& now) {
  std::vector<KeptTradeGone> gone;
  for (const auto& [order, proof] : checked) {
    // A trade whose close was in flight: that close's outcome tells.
    if (closing.count(order)) continue;
    const CloseCheck check = CheckKept(now, proof);
    if (check.kind == CloseCheck::kHolds) {
      context.registry->updateProof(order, check.row);
      continue;
    }
    context.registry->releaseTrade(order);
    gone.push_back({proof, check.kind == CloseCheck::kReused ? std::optional<TradeProof>(check.row) : std::nullopt});
  }
  if (gone.empty()) return;
  TellHeldChanged(key);
  Tell(key, KeptTradesGoneText(gone));
}

// What one look found of the kept orders in flight, told together.
struct KeptNews {
  std::vector<NamedOrder> missing;                 // not found on the first look: watched on
  std::vector<std::pair<NamedOrder, int>> filled;  // an opening order and its trade
  std::vector<NamedOrder> closed;                  // a close whose trade is gone or smaller
  std::vector<KeptTradeGone> gone;                 // a close's trade whose number is now another's
  std::vector<NamedOrder> givenUp;
};

// Settles one kept order on what the look found; nothing found at the end
// of its watch gives it up.
void SettleKept(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const OpenTrades& now,
                const std::unordered_multimap<int, TradeProof>& bound, bool first, bool ended, KeptNews& news) {
  if (fate.closing) {
    const CloseCheck check = CheckKept(now, *fate.held);
    if (check.kind == CloseCheck::kReused) {
      // Its trade is gone (a server restarted with a fresh book); the
      // trade now under its number is not touched.
      if (fate.closes > 0) context.registry->releaseTrade(fate.closes);
      fate.leftOpenTold = true;
      NotExecuted(key, id, fate, true);
      news.gone.push_back({*fate.held, check.row});
      return;
    }
    if (check.kind == CloseCheck::kGone || check.row.lots < fate.held->lots) {
      Executed(key, context, id, fate,
               check.kind == CloseCheck::kGone ? std::nullopt : std::optional<TradeProof>(check.row));
      news.closed.push_back(Named(fate));
      return;
    }
  } else if (const std::optional<TradeProof> trade = KeptEntryTrade(now, fate, bound)) {
    fate.doubtTold = false;
    FoundFilled(key, context, id, fate, *trade);
    news.filled.emplace_back(Named(fate), trade->trade);
    return;
  }
  if (ended) {
    fate.state = OrderFate::kGivenUp;
    fate.leftOpen = fate.closing;
    fate.leftOpenTold = fate.closing;
    SetFate(key, id, fate);
    news.givenUp.push_back(Named(fate));
    return;
  }
  if (first) {
    fate.doubtTold = true;
    SetFate(key, id, fate);
    news.missing.push_back(Named(fate));
  }
}

void TellKeptNews(const Key& key, const KeptNews& news, std::time_t until) {
  using platform::ui::NoticeKind;
  if (!news.filled.empty()) Tell(key, KeptOrdersFilledText(news.filled), NoticeKind::Information);
  if (!news.closed.empty()) Tell(key, KeptClosesSettledText(news.closed), NoticeKind::Information);
  if (!news.gone.empty()) Tell(key, KeptTradesGoneText(news.gone));
  if (!news.missing.empty()) Tell(key, KeptOrdersAwaitedText(news.missing, until));
  if (!news.givenUp.empty()) Tell(key, KeptOrdersGivenUpText(news.givenUp));
}

}  // namespace

void WatchKept(const Key& key, const QuickOrderContext& context, const Slot& slot) {
  LookSchedule schedule(Now(context));
  schedule.Lost(Now(context));  // the first look at once
  // Trades alone are looked for within one order time-out: not read by
  // then, a close's own check decides when an exit comes.
  const Clock::time_point checksUntil = Now(context) + std::chrono::milliseconds(context.timeoutMs);
  bool first = true;
  bool ended = false;
  while (!platform::ui::ShutdownBegun()) {
    std::vector<std::pair<int, OrderFate>> open;
    {
      std::lock_guard<std::mutex> guard(LinesLock());
      Line& line = Lines()[key];
      for (const int id : slot.watched)
        if (const auto it = line.fates.find(id); it != line.fates.end() && it->second.state == OrderFate::kInFlight)
          open.emplace_back(id, it->second);
    }
    const Clock::time_point now = Now(context);
    if (open.empty() && (!first || now >= checksUntil)) return;
    if (!open.empty() && now >= open.front().second.watchEnd && !std::exchange(ended, true)) schedule.Lost(now);
    if (schedule.Due(now)) {
      schedule.Looked(now);
      if (const auto trades = ReadOpenTrades(*context.session, LookReadMs(context))) {
        const OpenTrades rows(ProofsOf(*trades));
        if (first) {
          std::set<int> closing;
          for (const auto& [id, fate] : open)
            if (fate.closing) closing.insert(fate.closes);
          CheckKeptTrades(key, context, slot.checked, closing, rows);
        }
        const auto bound = BoundByNumber(context);
        KeptNews news;
        for (auto& [id, fate] : open) SettleKept(key, context, id, fate, rows, bound, first, ended, news);
        TellKeptNews(key, news, open.empty() ? 0 : open.front().second.watchUntil);
        first = false;
        Advance(key);
        continue;
      }
    }
    const Clock::duration wait =
        std::min(schedule.Next() - now, Clock::duration(std::chrono::milliseconds(kWatchTickMs)));
    std::this_thread::sleep_for(std::max(wait, Clock::duration(std::chrono::milliseconds(10))));
  }
}

}  // namespace strategy_orders

using namespace strategy_orders;

std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request, const std::vector<Gpp_HeldOrder>& kept,
                                 const QuickOrderContext& context) {
  Gpp_StrategyOrderRegistry& registry = *context.registry;
  const Key key = KeyOf(context, request);
  const int multiplier = context.lotMultiplier ? context.lotMultiplier() : 1;
  const Clock::time_point now = Now(context);
  const std::time_t wallNow = std::time(nullptr);
  const auto watch = std::chrono::milliseconds(2 * static_cast<long long>(context.timeoutMs));
  // Each trade bound once: a screen loaded twice, or a copy of it, leaves
  // the trade to the first.
  auto bound = BoundByNumber(context);
  std::vector<int> ids;
  ids.reserve(kept.size());
  auto slot = std::make_shared<Slot>();
  std::vector<std::pair<int, OrderFate>> fates;
  std::vector<Gpp_TradeProof> elsewhere;
  const auto inFlight = [&](OrderFate fate) {
    fate.state = OrderFate::kInFlight;
    fate.due = now;
    fate.watchEnd = now + watch;
    fate.watchUntil = wallNow + static_cast<std::time_t>(2 * static_cast<long long>(context.timeoutMs) / 1000);
    const int id = registry.newOrderId();
    fates.emplace_back(id, fate);
    slot->watched.push_back(id);
    return id;
  };
  for (const Gpp_HeldOrder& record : kept) {
    const Gpp_TradeProof& proof = record.proof;
    if (proof.trade == 0) {
      // An opening order in flight, known by its group number.
      if (proof.group == 0 || proof.instrument == 0 || proof.lots <= 0) {
        ids.push_back(0);
        continue;
      }
      OrderFate fate;
      fate.tag = proof.group;
      fate.instrument = proof.instrument;
      fate.side = proof.buy ? 1 : 0;
      fate.lots = proof.lots;
      fate.quantity = record.quantity;
      fate.sentAt = record.sent;
      ids.push_back(inFlight(fate));
      continue;
    }
    // A trade is known by its proof, its open time with it: without it
    // the number could be any trade's.
    if (proof.openTime == 0 || proof.instrument == 0 || proof.lots <= 0) {
      ids.push_back(0);
      continue;
    }
    const auto [from, to] = bound.equal_range(proof.trade);
    if (std::any_of(from, to, [&proof](const auto& b) {
          return Gpp_SameTrade(b.second, proof) || Gpp_SameTrade(proof, b.second);
        })) {
      elsewhere.push_back(proof);
      ids.push_back(0);
      continue;
    }
    const int id = registry.newOrderId();
    registry.bindTrade(id, proof);
    bound.emplace(proof.trade, proof);
    ids.push_back(id);
    slot->checked.emplace_back(id, proof);
    if (record.closing > 0) {
      // Its close in flight: the trade stays the strategy's until that is
      // proven.
      OrderFate close;
      close.closing = true;
      close.closes = id;
      close.held = proof;
      close.tradeToClose = proof.trade;
      close.instrument = proof.instrument;
      close.side = proof.buy ? 0 : 1;
      close.quantity = record.closing;
      close.lots = std::min(proof.lots, record.closing * multiplier);
      close.sentAt = record.sent;
      inFlight(close);
    }
  }
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    Line& line = LineOf(key, Caption(request));
    line.context = context;
    for (auto& [id, fate] : fates) line.fates[id] = fate;
  }
  if (!elsewhere.empty()) Tell(key, KeptTradesHeldElsewhereText(elsewhere));
  if (!fates.empty()) TellHeldChanged(key);
  if (!slot->Kept() || !context.session) return ids;
  slot->job.context = context;
  slot->job.request = request;
  QueueSlot(slot);
  return ids;
}

std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request, const QuickOrderContext& context) {
  std::vector<Gpp_HeldOrder> held;
  const Gpp_StrategyOrderRegistry* registry = context.registry;
  const auto add = [&held](int orderId, const TradeProof& proof, int quantity, int closing, std::time_t sent) {
    Gpp_HeldOrder record;
    record.orderId = orderId;
    record.proof = proof;
    record.quantity = quantity;
    record.closing = closing;
    record.sent = sent;
    held.push_back(record);
  };
  std::lock_guard<std::mutex> guard(LinesLock());
  for (const auto& [key, line] : Lines()) {
    if (std::get<0>(key) != registry || std::get<1>(key) != request.strategyName || std::get<3>(key) != request.owner)
      continue;
    std::set<int> recorded;
    for (const auto& [id, fate] : line.fates) {
      if (!Holds(fate)) continue;
      if (!fate.closing) {
        if (fate.tag == 0) continue;
        TradeProof awaited;
        awaited.instrument = fate.instrument;
        awaited.buy = fate.side != 0;
        awaited.lots = fate.lots;
        awaited.group = fate.tag;
        add(id, awaited, fate.quantity, 0, fate.sentAt);
      } else if (fate.held) {
        // A close in flight takes its lots from the trade only once it is
        // proven; one that left its trade open leaves it to the strategy.
        const bool flying = fate.state == OrderFate::kInFlight;
        add(fate.closes, *fate.held, flying ? 0 : fate.quantity, flying ? fate.quantity : 0, fate.sentAt);
      }
      recorded.insert(id);
    }
    // The closes queued, or on their way out: their trades are the
    // strategy's until they are proven closed; and a trade an entry is
    // taking over.
    for (const auto& slot : line.jobs) {
      const Job& job = slot->job;
      if (slot->takes && slot->running && !recorded.count(job.strategyOrderId)) {
        add(job.strategyOrderId, *slot->takes, job.request.quantity, 0, 0);
        continue;
      }
      if (slot->Kept() || job.closeId < 0 || job.again || recorded.count(job.strategyOrderId)) continue;
      if (const auto proof = registry->proofOf(job.closeId))
        add(job.closeId, *proof, slot->running ? 0 : job.request.quantity, slot->running ? job.request.quantity : 0,
            0);
    }
  }
  return held;
}

}  // namespace trading
