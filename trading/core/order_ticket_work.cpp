/*
 * Turns what the order window holds into a request, waits for the answer and records which trade
 * came of it. PressOrderOk checks the texts and builds the request without sending it; DoWork
 * sends, blocks and folds the reply's first row into an Answer. For a strategy's order DoWork also
 * binds the opened trade in the registry, and SettleInLedger reads that binding, so it has to run
 * after DoWork with the same work and answer. FindInOpenTrades compares two snapshots of the open
 * trades for an order whose answer is still awaited.
 */
#include "trading/core/order_ticket_work.h"

#include <algorithm>
#include <cstdlib>

#include "data/typed_requests.h"
#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_requests.h"
#include "trading/core/price_text.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/trade_look.h"
#include "trading/core/trading_queries.h"

namespace trading {

namespace {

// Only these statuses lead to a trade lookup; with another one nothing is bound in the registry or
// taken in the ledger.
bool Executed(int status) {
  return status == order_status::kAccepted || status == order_status::kAcceptedToo || status == order_status::kDone;
}

// The trade a strategy's new position was opened with, bound by the order's
// own id: counting the open trades would take whichever trade came next. An
// answer lost on the way is asked for again; one never learnt is recorded,
// so that the strategy's exit says so instead of sending nothing.
void BindStrategyTrade(SessionManager& session, Gpp_StrategyOrderRegistry* registry, int strategyOrderId,
                       int tradeToClose, int orderId, int status, int timeoutMs) {
  // A hand order has strategyOrderId 0 and a closing order opens no trade to bind, so both leave
  // before a query is spent.
  if (!registry || strategyOrderId == 0 || tradeToClose != 0 || !Executed(status)) return;
  const TradeOfOrder found = LookUpTradeOfOrder(session, orderId, timeoutMs);
  if (!found.trade) {
    // An answer that names no trade leaves the registry as it was; only a missing answer is
    // recorded as unknown.
    if (!found.answered) registry->markTradeUnknown(strategyOrderId);
    return;
  }
  // What proves it the strategy's from now on: its row as it opened.
  TradeProof proof{*found.trade};
  // If this read fails or the trade is no longer listed, the proof keeps the trade's number alone
  // and the binding still happens.
  if (const auto trades = ReadOpenTrades(session, timeoutMs))
    for (const auto& row : *trades)
      if (row.ID == *found.trade) proof = ProofOf(row);
  registry->bindTrade(strategyOrderId, proof);
}

// A blank text passes, since stop, limit and activation may be left empty; ReadOkTexts tests a
// pending order's price separately.
bool NumberOrEmpty(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos || ReadPriceText(text).has_value();
}

}  // namespace

// Works in two passes: the refusals come first and change nothing, and the rewriting starts once
// no refusal can follow. That order is what leaves the texts as typed when OK is refused.
std::optional<OkRefusal> ReadOkTexts(OkTexts& texts) {
  // The row order decides which wrong text is reported when there are several. The price must stay
  // the first row, because the pending check below takes its name from fields[0].
  const struct {
    const std::string& text;
    bool used;
    int control;
    FieldName name;
  } fields[] = {{texts.price, texts.pending, ticket_ctl::kOrderPrice, {"Цена ордера", "Order price"}},
                {texts.stop, texts.stopLimitOn, ticket_ctl::kStop, {"Стоп", "Stop"}},
                {texts.limit, texts.stopLimitOn, ticket_ctl::kLimit, {"Лимит", "Limit"}},
                {texts.activation, texts.activationUsed, ticket_ctl::kActivation, {"Активизировать", "Activate"}}};
  for (const auto& field : fields)
    if (field.used && !NumberOrEmpty(field.text))
      return OkRefusal{WrongPriceText(field.name, field.text), field.control};
  // A blank, "0" or "-1.5" gets through the loop above, so a pending order's price needs this
  // second test.
  if (texts.pending) {
    const auto price = ReadPriceText(texts.price);
    if (!price || *price <= 0) return OkRefusal{WrongPriceText(fields[0].name, texts.price), ticket_ctl::kOrderPrice};
  }
  // A level that reads as zero is no level.
  for (std::string* level : {&texts.stop, &texts.limit})
    if (ReadPriceText(*level) == 0.0) level->clear();
  // A trailing distance is in points, so a whole one is shown without decimals: "15.0" becomes
  // "15" whatever digits is. A fractional distance is shown like a price.
  ShowTypedPrice(texts.price, texts.digits, texts.pending && texts.trailingEntry);
  ShowTypedPrice(texts.stop, texts.digits, texts.trailingStop);
  ShowTypedPrice(texts.limit, texts.digits);
  // The activation price goes out whether used or not: never as a text that
  // is no number.
  if (!ShowTypedPrice(texts.activation, texts.digits)) texts.activation.clear();
  return std::nullopt;
}

std::unique_ptr<Npp_Query> MakeOrderRequest(const OrderWork& work) {
  // Each flag needs its own switch: a trailing choice left set while pending or stop/limit is off
  // adds nothing.
  const int trailing = (work.pending && work.trailingEntry ? kTrailingEntry : 0) +
                       (work.stopLimitOn && work.trailingStop ? kTrailingStop : 0);
  // "-1" stands for switched off. With stop/limit on, a level that was emptied goes out as an
  // empty text instead.
  const std::string stop = work.stopLimitOn ? work.stop : "-1";
  const std::string limit = work.stopLimitOn ? work.limit : "-1";
  const OleDateTime expiry = work.expiryOn ? work.expiry : NoExpiryDate();
  const std::int32_t lots = LotsOf(std::llabs(work.amount), work.lotSize);
  // ReadOkTexts may have emptied this text; the request then carries "0".
  const std::string activation = work.activation.empty() ? "0" : work.activation;
  // A quote request is given neither side nor price: its answer brings both bid and ask, and the
  // side goes out later from ConfirmWork::quoteSide.
  if (work.quote)
    return std::make_unique<QuoteRequest>(work.instrument, lots, stop, limit, work.openOnly ? kQuoteOpenOnly : kQuote,
                                          expiry, trailing, work.active, activation);
  const OrderKind kind = ChooseOrderKind(work.pending, work.tradeToClose, work.openOnly);
  // FromTexts builds in place: the request cannot be moved.
  return std::unique_ptr<Npp_Query>(new OrderRequest(
      OrderRequest::FromTexts(work.instrument, work.sell ? kSell : kBuy, work.price, lots, stop, limit, kind,
                              work.tradeToClose, expiry, trailing, work.group.empty() ? "0" : work.group, work.active,
                              activation)));
}

// The work is taken by value, so the caller's own copy keeps its texts whether OK passes or
// refuses.
std::unique_ptr<Npp_Query> PressOrderOk(OrderWork work, std::string& box) {
  // The digits member is not listed and stays 0, so a price gets the fewest decimals that give its
  // value back: "1.0800" is shown with two.
  OkTexts texts{work.price,   work.stop,         work.limit,         work.activation, work.pending,
                work.stopLimitOn, !work.active && (work.pending || work.stopLimitOn), work.trailingEntry,
                work.trailingStop};
  if (const auto refusal = ReadOkTexts(texts)) {
    box = refusal->box;
    return nullptr;
  }
  work.price = texts.price;
  work.stop = texts.stop;
  work.limit = texts.limit;
  work.activation = texts.activation;
  return MakeOrderRequest(work);
}

// Only row 0 of the reply is read, and hasRecords has to be tested before that access. Fields a
// branch does not set keep their defaults: bid and ask for an order, price for a quote.
OrderTicket::Answer DoWork(SessionManager& session, const OrderWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent, const RequestWatch& watch) {
  OrderTicket::Answer answer;
  const std::unique_ptr<Npp_Query> request = MakeOrderRequest(work);
  if (work.quote) {
    const auto reply = RequestTable<QueryResponse::QUOTE_STATUS>(session, *request, timeoutMs, sent, watch);
    if (!reply.hasRecords()) {
      answer.result = order_status::kNoReply;
      answer.outcome = NoTableOutcome();
      return answer;
    }
    const QueryResponse::QUOTE_STATUS& row = (*reply.Get())[0];
    answer.result = row.Status;
    answer.id = row.QuoteId;
    answer.bid = row.Bid;
    answer.ask = row.Ask;
    return answer;
  }
  const auto reply = RequestTable<QueryResponse::ORDER_STATUS>(session, *request, timeoutMs, sent, watch);
  if (!reply.hasRecords()) {
    answer.result = order_status::kNoReply;
    answer.outcome = NoTableOutcome();
    return answer;
  }
  const QueryResponse::ORDER_STATUS& row = (*reply.Get())[0];
  answer.result = row.Status;
  answer.id = row.OrderId;
  answer.price = row.Price;
  // Runs before the answer is handed back, and each of its queries is given timeoutMs anew, so the
  // worker may block for longer than one time-out.
  BindStrategyTrade(session, registry, work.strategyOrderId, work.tradeToClose, answer.id, answer.result, timeoutMs);
  return answer;
}

OrderTicket::Answer DoWork(SessionManager& session, const ConfirmWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent, const RequestWatch& watch) {
  OrderTicket::Answer answer;
  answer.confirmation = true;
  // The reply is reduced to a result code below, so the id comes from the work.
  answer.id = work.id;
  std::optional<int> result;
  bool replied = false;
  // The two confirmations reply with different table types; each branch reduces its own to the
  // same two values.
  if (work.quote) {
    const auto reply = RequestTable<QueryResponse::QUOTE_CONFIRM>(
        session, *MakeQuoteConfirm(work.id, work.quoteSide), timeoutMs, sent, watch);
    replied = !reply.IsNull();
    result = ResultOf(reply);
  } else {
    const auto reply =
        RequestTable<QueryResponse::ORDER_CONFIRM>(session, *MakeOrderConfirm(work.id), timeoutMs, sent, watch);
    replied = !reply.IsNull();
    result = ResultOf(reply);
  }
  // A reply without rows is an answer that says nothing: -11 as for a refusal.
  answer.result = result.value_or(order_status::kNoReply);
  // The result alone cannot tell a missing reply from an empty one, as both give kNoReply. Settle
  // relies on the outcome for that difference.
  if (!replied) answer.outcome = NoTableOutcome();
  if (!work.quote)
    BindStrategyTrade(session, registry, work.strategyOrderId, work.tradeToClose, work.id, answer.result, timeoutMs);
  return answer;
}

// The sign of the amount is dropped because the side is carried by buy. The lots are worked out as
// in MakeOrderRequest, so they match what was sent.
AwaitedOrder MakeAwaitedOrder(int instrument, bool buy, long long amount, long long lotSize, int tradeToClose) {
  return {instrument, buy, LotsOf(std::llabs(amount), lotSize), tradeToClose};
}

// The kUnknown outcome is what makes Settle leave the order's ledger entry standing.
OrderTicket::Answer LostAnswer(bool confirmation) {
  OrderTicket::Answer answer;
  answer.result = order_status::kNoReply;
  answer.confirmation = confirmation;
  answer.outcome = RequestOutcome::kUnknown;
  return answer;
}

RequestLedger<AwaitedOrder>& OrderLedger() {
  static RequestLedger<AwaitedOrder>& ledger = *new RequestLedger<AwaitedOrder>;  // workers may outlive main
  return ledger;
}

namespace {

TradeProof ProofOf(const TicketTrade& trade) {
  TradeProof proof;
  proof.trade = trade.id;
  proof.instrument = trade.instrument;
  proof.buy = trade.buy;
  proof.lots = trade.lots;
  return proof;
}

std::vector<TradeProof> ProofsOf(const std::vector<TicketTrade>& trades) {
  std::vector<TradeProof> proofs;
  for (const TicketTrade& t : trades) proofs.push_back(ProofOf(t));
  return proofs;
}

}  // namespace

TradesFinding FindInOpenTrades(const AwaitedOrder& order, const std::vector<TicketTrade>& before,
                               const std::vector<TicketTrade>& now, const std::set<int>& taken) {
  LookedFor looked;
  looked.instrument = order.instrument;
  looked.buy = order.buy;
  looked.lots = order.lots;
  // The window's order names its trade by number only; and a hand order
  // carries no group number that proves a trade its own.
  if (order.tradeToClose != 0) looked.closes = TradeProof{order.tradeToClose};
  std::vector<TradeProof> others;
  for (const int trade : taken) others.push_back(TradeProof{trade});
  const TradeLook look = LookInOpenTrades(looked, ProofsOf(before), ProofsOf(now), others);
  TradesFinding finding;
  switch (look.kind) {
    // The number comes from the order itself: an order closing trade 57 gives trades {57}.
    case TradeLook::kClosed:
      finding.kind = TradesFinding::kClosed;
      finding.trades = {order.tradeToClose};
      break;
    case TradeLook::kCandidates:
      finding.kind = TradesFinding::kCandidates;
      for (const TradeProof& t : look.candidates) finding.trades.push_back(t.trade);
      break;
    default:
      break;
  }
  return finding;
}

namespace {

// Reads the registry for a strategy's order, so BindStrategyTrade must have finished. Where the
// trade is known, Take comes before Resolve: the entry is then not gone while its trade is still
// unclaimed.
void Settle(SessionManager& session, bool opens, int strategyOrderId, const OrderTicket::Answer& answer,
            std::uint64_t key, std::uint64_t logon, Gpp_StrategyOrderRegistry* registry, int timeoutMs) {
  if (key == 0) return;
  RequestLedger<AwaitedOrder>& ledger = OrderLedger();
  if (answer.outcome == RequestOutcome::kUnknown) return;
  // The answer came: the order is no other's unanswered rival any more,
  // whether or not its trade is learnt (a trade not learnt stays a
  // candidate of the others, of unknown owner).
  if (answer.outcome != RequestOutcome::kAnswer || !opens || !Executed(answer.result)) return ledger.Resolve(key);
  if (strategyOrderId != 0) {
    // Bound by the order's id already, or marked unknown.
    if (const int trade = registry ? registry->tradeIdOf(strategyOrderId) : 0; trade != 0) ledger.Take(logon, trade);
    return ledger.Resolve(key);
  }
  // A hand order has no binding to read, so the server is asked here, which may block for another
  // timeoutMs.
  const TradeOfOrder found = LookUpTradeOfOrder(session, answer.id, timeoutMs);
  if (found.trade) ledger.Take(logon, *found.trade);
  ledger.Resolve(key);
}

}  // namespace

void SettleInLedger(SessionManager& session, const OrderWork& work, const OrderTicket::Answer& answer,
                    std::uint64_t key, std::uint64_t logon, Gpp_StrategyOrderRegistry* registry, int timeoutMs) {
  // A quote request only brings prices, and an accepted pending order has no trade yet, so neither
  // claims one.
  const bool opens = !work.quote && !work.pending && work.tradeToClose == 0;
  Settle(session, opens, work.strategyOrderId, answer, key, logon, registry, timeoutMs);
}

void SettleInLedger(SessionManager& session, const ConfirmWork& work, const OrderTicket::Answer& answer,
                    std::uint64_t key, std::uint64_t logon, Gpp_StrategyOrderRegistry* registry, int timeoutMs) {
  Settle(session, work.tradeToClose == 0, work.strategyOrderId, answer, key, logon, registry, timeoutMs);
}

// The work runs on another thread, so whatever it captures must stay alive until it has finished.
void RunTicketWorker(std::function<void()> work) { RunOneShot("Order", std::move(work)); }

}  // namespace trading
