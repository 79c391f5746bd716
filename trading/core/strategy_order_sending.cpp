// Sending one automatic strategy order and what its answer makes of it:
// the open trades read first (a close goes only for a trade the account
// still holds as the strategy's), the order with its group number, a
// requote confirmed without asking, the looks while the answer is awaited,
// and the watch that goes on when it does not come.
#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_order_state.h"
#include "trading/core/trading_queries.h"

namespace trading {
namespace strategy_orders {

namespace {

// A fresh group number for an opening order (OrderFate::tag), far above the
// numbers a trader types: two orders of this or another terminal drawing
// the same one is not to be expected.
std::int32_t NewOwnerTag() {
  static std::mutex lock;
  static std::mt19937 draw{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return std::uniform_int_distribution<std::int32_t>(1 << 30, std::numeric_limits<std::int32_t>::max())(draw);
}

// An order (or its confirmation) sent and waited for under a watch: what
// the server did is looked for while it waits (Waiting::Tick), and a look
// that finds it ends the wait as its time-out would (Waiting::Finish).
template <class T>
Npp_TableHolder<T> RequestWatched(const QuickOrderContext& context, Npp_Query& query, Waiting& waiting,
                                  const std::function<void()>& sent = {}) {
  RequestWatch watch;
  watch.maybeLost = [&waiting] { waiting.Lost(); };
  watch.settled = [&waiting] { return waiting.Tick(); };
  watch.everyMs = kWatchTickMs;
  SessionManager& session = *context.session;
  return ToTable<T>(session, session.Request(query.request(), context.timeoutMs, Npp_BypassesLogon<T>, sent, watch));
}

// What to tell of an order that gave no table and is not in doubt: never
// sent, or refused by the server.
std::string NoTableText(SessionManager& session) {
  if (SessionManager::LastRequestFailure() == RequestFailure::kNotSent) return NotSentText(false);
  return LocalizedText("Не могу выполнить ордер. ", "Can't place order. ") + OrderRefusalText(session.GetLastStatus());
}

// A close answered "no such trade": whether the open trades, read now (or,
// when they cannot be, just before it went), still hold its trade.
bool StillHoldsItsTrade(const QuickOrderContext& context, const OrderFate& fate) {
  const TradeProof held = fate.held.value_or(TradeProof{fate.tradeToClose});
  if (const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context)))
    return CheckClose(ProofsOf(*trades), held).kind == CloseCheck::kHolds;
  return fate.before && CheckClose(*fate.before, held).kind == CloseCheck::kHolds;
}

// An order without its outcome watched until it is proven or its watch
// ends; the program's end leaves it in flight.
void WatchOn(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, Waiting& waiting,
             RequestFailure why) {
  if (const std::optional<Finding> finding = waiting.Finish(why)) Conclude(key, context, id, fate, *finding);
}

// Records an answered order by its status.
void Answered(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, int status,
              Waiting& waiting) {
  switch (status) {
    case order_status::kAccepted:
    case order_status::kAcceptedToo:
    case order_status::kDone: {
      if (fate.closing) {
        Executed(key, context, id, fate, std::nullopt);
        if (fate.doubtTold) Tell(key, FoundClosedText(Named(fate)), platform::ui::NoticeKind::Information);
        return;
      }
      const TradeSearch search = FindOpenedTrade(context, fate);
      if (search.trade) {
        FoundFilled(key, context, id, fate, *search.trade);
        return;
      }
      if (search.byOrder) {
        Executed(key, context, id, fate, std::nullopt);
        return;
      }
      // Executed all the same, its trade not known yet: looked for until
      // it is found or the watch ends; its exit waits meanwhile.
      fate.executed = true;
      fate.doubtTold = true;
      SetFate(key, id, fate);
      context.registry->markExecuted(fate.serial);
      Tell(key, TradeUnknownText(Named(fate), fate.watchUntil));
      TellWindow(key);
      Advance(key);
      WatchOn(key, context, id, fate, waiting, RequestFailure::kTimedOut);
      return;
    }
    case order_status::kNoSuchTrade:
      if (fate.closing) {
        // The trade a close names is gone: nothing of it is left to close.
        // One the account still holds is not taken as gone on that word
        // alone: it stays open, the strategy's.
        if (StillHoldsItsTrade(context, fate)) {
          fate.leftOpenNote = GoneButOpenText(fate.tradeToClose);
          NotExecuted(key, id, fate);
          return;
        }
        // Gone indeed (closed by its stop, or by hand): nothing is left to
        // close, and the answer is told as every refusal is.
        if (fate.closes > 0) context.registry->releaseTrade(fate.closes);
        NotExecuted(key, id, fate, true);
        Tell(key, FoundRefusedText(Named(fate), LocalizedText("брокер ответил, что такой сделки нет, и среди открытых "
                                                              "позиций ее уже нет",
                                                              "the broker answered that there is no such trade, and "
                                                              "it is no longer among the open trades")));
        return;
      }
      // An opening order refused so is a refusal like any other.
      [[fallthrough]];
    default: {
      NotExecuted(key, id, fate);
      const std::string result = OrderResultText(status);
      Tell(key, fate.doubtTold ? FoundRefusedText(Named(fate), result)
                               : LocalizedText("Ошибка выполнения ордера. ", "Order execution fault. ") + result);
    }
  }
}

}  // namespace

void Executed(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate,
              const std::optional<TradeProof>& trade) {
  fate.state = OrderFate::kFilled;
  fate.leftOpen = fate.leftOpenTold = false;
  fate.executed = false;
  if (!fate.closing && trade) {
    context.registry->bindTrade(id, *trade);
  } else if (fate.closing && fate.closes > 0 && fate.held) {
    // A part of the trade closed: the same trade, smaller, is the entry's
    // still.
    TradeProof left = trade.value_or(*fate.held);
    if (!trade) left.lots = fate.held->lots - fate.lots;
    if (left.lots > 0) context.registry->updateProof(fate.closes, left);
  }
  SetFate(key, id, fate);
  context.registry->markExecuted(fate.serial);
  TellWindow(key);
}

void NotExecuted(const Key& key, int id, OrderFate& fate, bool tradeGone) {
  fate.state = OrderFate::kNotFilled;
  fate.leftOpen = fate.closing && !tradeGone && fate.held;
  SetFate(key, id, fate);
}

void FoundFilled(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const TradeProof& trade) {
  const bool told = fate.doubtTold;
  Executed(key, context, id, fate, trade);
  if (told) Tell(key, FoundFilledText(Named(fate), trade.trade), platform::ui::NoticeKind::Information);
}

// A new order, or a close sent again (a close names its trade, so it can
// never close anything twice).
void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate) {
  SessionManager& session = *context.session;
  const bool buy = fate.side != 0;
  fate.state = OrderFate::kInFlight;
  fate.serverOrderId = 0;
  fate.candidates.clear();
  fate.boundBefore.clear();
  fate.before.reset();
  fate.doubtTold = fate.heldTold = fate.executed = false;
  if (!fate.closing) fate.tag = NewOwnerTag();
  // What tells this order's trade from the others should its answer be lost.
  for (const auto& [order, trade] : context.registry->bindings()) fate.boundBefore.insert(order);
  if (const auto trades = ReadOpenTrades(session, ReadTradesMs(context))) {
    fate.before = ProofsOf(*trades);
    // A close goes only for the strategy's own trade, as its proof tells
    // it: one gone, or whose number is now another trade's, is not closed.
    if (fate.closing) {
      const CloseCheck check = CheckClose(*fate.before, fate.held.value_or(TradeProof{fate.tradeToClose}));
      if (check.kind != CloseCheck::kHolds) {
        TradeNotHeld(key, context, id, fate, check);
        return;
      }
      // Its open time learnt, or a part closed elsewhere: what is left of
      // it is closed.
      if (fate.closes > 0 && fate.held) context.registry->updateProof(fate.closes, check.row);
      fate.held = check.row;
      fate.lots = std::min(fate.lots, check.row.lots);
    }
  }
  // The market as the order leaves, not as it was before that reading.
  double bid = 0, ask = 0;
  if (!context.bidAsk || !context.bidAsk(fate.instrument, bid, ask)) bid = ask = 0;
  fate.serverSentAt = context.serverTime ? context.serverTime(fate.instrument) : std::nullopt;
  fate.sentAt = std::time(nullptr);
  fate.due = Now(context) + std::chrono::milliseconds(context.timeoutMs);
  fate.watchEnd = fate.due + std::chrono::milliseconds(context.timeoutMs);
  fate.watchUntil = fate.sentAt + 2 * static_cast<std::time_t>(context.timeoutMs) / 1000;
  SetFate(key, id, fate);
  OrderRequest order(fate.instrument, buy ? kStrategyBuy : kStrategySell, buy ? ask : bid, fate.lots, -1, -1,
                     fate.closing ? kMarketClose : kMarketOpen, fate.tradeToClose, NoExpiryDate(), 0, fate.tag, true,
                     0);
  Waiting waiting(key, context, id, fate);
  const auto reply = RequestWatched<QueryResponse::ORDER_STATUS>(
      context, order, waiting, [&context, id] { NoteProgress(context.registry, id, true, false); });
  if (!reply.hasRecords()) {
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (IsUnknownOutcome(why)) {
      WatchOn(key, context, id, fate, waiting, why);
      return;
    }
    const std::string text = NoTableText(session);
    NotExecuted(key, id, fate);
    Tell(key, text);
    return;
  }
  fate.serverOrderId = (*reply.Get())[0].OrderId;
  int status = (*reply.Get())[0].Status;
  if (status == order_status::kRequote) {
    const auto confirmed =
        RequestWatched<QueryResponse::ORDER_CONFIRM>(context, *MakeOrderConfirm(fate.serverOrderId), waiting);
    const std::optional<int> result = ResultOf(confirmed);
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (!result && IsUnknownOutcome(why)) {
      WatchOn(key, context, id, fate, waiting, why);
      return;
    }
    if (!result && why == RequestFailure::kNotSent) {
      NotExecuted(key, id, fate);
      Tell(key, NotSentText(true));
      return;
    }
    status = result.value_or(order_status::kNoReply);
  }
  Answered(key, context, id, fate, status, waiting);
}

}  // namespace strategy_orders
}  // namespace trading
