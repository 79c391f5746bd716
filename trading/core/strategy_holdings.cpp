// What a strategy holds: the proof of each trade its orders opened, taken
// once when it is bound and kept with the binding (Gpp_TradeProof); the
// check a close goes through against it; and the trades a strategy kept
// from the last run of the terminal, bound again at start.
#include <algorithm>
#include <thread>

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

// An adopted order still awaited: its trade, by its group number, bound
// and told; else told, and left to be looked for before the strategy's
// later orders.
void CheckAwaited(const Key& key, const QuickOrderContext& context, int id, const std::vector<TradeProof>& now) {
  std::optional<OrderFate> fate = FateOf(key, id);
  if (!fate || !fate->late) return;
  const TradeSearch search = SearchTrades(context, *fate, now);
  if (!search.trade) {
    Tell(key, KeptOrderMissingText(Named(*fate)));
    return;
  }
  std::optional<OrderFate> claimed = ClaimLate(key, id);
  if (!claimed) return;
  Executed(key, context, id, *claimed, search.trade);
  Tell(key, KeptOrderFilledText(Named(*claimed), search.trade->trade));
}

// Looks for the adopted trades in the open trades, as soon as they can be
// read (within one order time-out): those not there are released and told.
void CheckAdopted(const Key& key, const QuickOrderContext& context, const std::vector<std::pair<int, TradeProof>>& adopted) {
  LookSchedule schedule(Now(context));
  schedule.Lost(Now(context));
  const Clock::time_point until = Now(context) + std::chrono::milliseconds(context.timeoutMs);
  std::optional<std::vector<TradeProof>> now;
  while (!platform::ui::ShutdownBegun()) {
    if (schedule.Due(Now(context))) {
      schedule.Looked(Now(context));
      if (const auto trades = ReadOpenTrades(*context.session, kLookReadMs)) {
        now = ProofsOf(*trades);
        break;
      }
    }
    if (Now(context) >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Not read: the close's own check decides when an exit comes.
  if (!now) return;
  std::vector<TradeProof> gone;
  for (const auto& [order, proof] : adopted) {
    if (proof.trade == 0) {
      CheckAwaited(key, context, order, *now);
      continue;
    }
    const CloseCheck check = CheckClose(*now, proof);
    if (check.kind == CloseCheck::kHolds) {
      context.registry->updateProof(order, check.row);
      continue;
    }
    context.registry->releaseTrade(order);
    gone.push_back(proof);
  }
  if (gone.empty()) return;
  TellHeldChanged(key);
  Tell(key, KeptTradesGoneText(gone));
}

}  // namespace

}  // namespace strategy_orders

using namespace strategy_orders;

std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request, const std::vector<Gpp_TradeProof>& kept,
                                 const QuickOrderContext& context) {
  Gpp_StrategyOrderRegistry& registry = *context.registry;
  const Key key = KeyOf(context, request);
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    LineOf(key, Caption(request));
  }
  std::vector<int> ids;
  std::vector<std::pair<int, TradeProof>> adopted;
  for (const Gpp_TradeProof& proof : kept) {
    if (proof.trade == 0) {
      // An order awaited: as one taken as not filled, looked for by its
      // group number.
      OrderFate fate;
      fate.state = OrderFate::kNotExecuted;
      fate.late = true;
      fate.tag = proof.group;
      fate.instrument = proof.instrument;
      fate.side = proof.buy ? 1 : 0;
      fate.lots = proof.lots;
      const int id = registry.newOrderId();
      SetFate(key, id, fate);
      ids.push_back(id);
      adopted.emplace_back(id, proof);
      continue;
    }
    // A screen loaded twice, or a copy of it: the trade is the first one's.
    const auto held = registry.heldTrades();
    const bool elsewhere = std::any_of(held.begin(), held.end(), [&proof](const auto& binding) {
      return Gpp_SameTrade(binding.second, proof) || Gpp_SameTrade(proof, binding.second);
    });
    if (elsewhere) {
      Tell(key, KeptTradeHeldElsewhereText(proof));
      ids.push_back(0);
      continue;
    }
    const int id = registry.newOrderId();
    registry.bindTrade(id, proof);
    ids.push_back(id);
    adopted.emplace_back(id, proof);
  }
  if (adopted.empty() || !context.session) return ids;
  RunOneShot(request.strategyName, [key, context, adopted] { CheckAdopted(key, context, adopted); }, &InFlight());
  return ids;
}

std::optional<Gpp_TradeProof> AwaitedTradeOf(const Gpp_StrategyOrderRegistry* registry, int strategyOrderId) {
  std::lock_guard<std::mutex> guard(LinesLock());
  for (const auto& [key, line] : Lines()) {
    if (std::get<0>(key) != registry) continue;
    const auto it = line.fates.find(strategyOrderId);
    if (it == line.fates.end()) continue;
    const OrderFate& fate = it->second;
    const bool awaited = fate.state == OrderFate::kPending || fate.state == OrderFate::kUnknown || fate.late;
    if (fate.closing || fate.tag == 0 || !awaited) continue;
    TradeProof order;
    order.instrument = fate.instrument;
    order.buy = fate.side != 0;
    order.lots = fate.lots;
    order.group = fate.tag;
    return order;
  }
  return std::nullopt;
}

}  // namespace trading
