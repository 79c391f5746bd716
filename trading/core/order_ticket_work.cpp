#include "trading/core/order_ticket_work.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_requests.h"
#include "trading/core/price_text.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/trading_queries.h"

namespace trading {

namespace {

bool Executed(int status) {
  return status == order_status::kAccepted || status == order_status::kAcceptedToo || status == order_status::kDone;
}

// The trade a strategy's new position was opened with, bound by the order's
// own id: counting the open trades would take whichever trade came next. An
// answer lost on the way is asked for again; one never learnt is recorded,
// so that the strategy's exit says so instead of sending nothing.
void BindStrategyTrade(SessionManager& session, Gpp_StrategyOrderRegistry* registry, int strategyOrderId,
                       int tradeToClose, int orderId, int status, int timeoutMs) {
  if (!registry || strategyOrderId == 0 || tradeToClose != 0 || !Executed(status)) return;
  const TradeOfOrder found = LookUpTradeOfOrder(session, orderId, timeoutMs);
  if (found.trade) registry->bindTrade(strategyOrderId, *found.trade);
  else if (!found.answered) registry->markTradeUnknown(strategyOrderId);
}

// A leading number that is zero, read as "%f" reads one but in the "C"
// format whatever the user's locale, a decimal comma counting as a point:
// the locale's "%f" would read "0.85" as 0 under a comma locale and clear
// a real level.
bool ReadsAsZero(const std::string& text) {
  std::string typed(text);
  std::replace(typed.begin(), typed.end(), ',', '.');
  const char* begin = typed.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (*begin == '+') ++begin;
  const char* end = typed.c_str() + typed.size();
  float value = 1;
  const auto read = std::from_chars(begin, end, value);
  return read.ptr != begin && read.ec == std::errc() && value == 0;
}

constexpr unsigned kWrongPrice = 468;

}  // namespace

void NormaliseOkText(std::string& text, bool level) {
  if (level && ReadsAsZero(text)) text.clear();
  if (!text.empty()) NormalizePriceText(text, kPriceScale);
}

std::optional<std::string> OrderRefusal(bool pending, std::string_view priceText) {
  if (pending && ParseDecimal(priceText) <= 0) return RuResString(kWrongPrice).GetText();
  return std::nullopt;
}

std::unique_ptr<Npp_Query> MakeOrderRequest(const OrderWork& work) {
  const int trailing = (work.pending && work.trailingEntry ? kTrailingEntry : 0) +
                       (work.stopLimitOn && work.trailingStop ? kTrailingStop : 0);
  const std::string stop = work.stopLimitOn ? work.stop : "-1";
  const std::string limit = work.stopLimitOn ? work.limit : "-1";
  const OleDateTime expiry = work.expiryOn ? work.expiry : NoExpiryDate();
  const std::int32_t lots = LotsOf(std::llabs(work.amount), work.lotSize);
  const std::string activation = work.activation.empty() ? "0" : work.activation;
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

std::unique_ptr<Npp_Query> PressOrderOk(OrderWork work, std::string& box) {
  for (std::string* text : {&work.activation, &work.price}) NormaliseOkText(*text, false);
  for (std::string* text : {&work.stop, &work.limit}) NormaliseOkText(*text, true);
  if (const auto refusal = OrderRefusal(work.pending, work.price)) {
    box = *refusal;
    return nullptr;
  }
  return MakeOrderRequest(work);
}

OrderTicket::Answer DoWork(SessionManager& session, const OrderWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent) {
  OrderTicket::Answer answer;
  const std::unique_ptr<Npp_Query> request = MakeOrderRequest(work);
  if (work.quote) {
    const auto reply = RequestTable<QueryResponse::QUOTE_STATUS>(session, *request, timeoutMs, sent);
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
  const auto reply = RequestTable<QueryResponse::ORDER_STATUS>(session, *request, timeoutMs, sent);
  if (!reply.hasRecords()) {
    answer.result = order_status::kNoReply;
    answer.outcome = NoTableOutcome();
    return answer;
  }
  const QueryResponse::ORDER_STATUS& row = (*reply.Get())[0];
  answer.result = row.Status;
  answer.id = row.OrderId;
  answer.price = row.Price;
  BindStrategyTrade(session, registry, work.strategyOrderId, work.tradeToClose, answer.id, answer.result, timeoutMs);
  return answer;
}

OrderTicket::Answer DoWork(SessionManager& session, const ConfirmWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent) {
  OrderTicket::Answer answer;
  answer.confirmation = true;
  answer.id = work.id;
  std::optional<int> result;
  bool replied = false;
  if (work.quote) {
    const auto reply = RequestTable<QueryResponse::QUOTE_CONFIRM>(
        session, *MakeQuoteConfirm(work.id, work.quoteSide), timeoutMs, sent);
    replied = !reply.IsNull();
    result = ResultOf(reply);
  } else {
    const auto reply =
        RequestTable<QueryResponse::ORDER_CONFIRM>(session, *MakeOrderConfirm(work.id), timeoutMs, sent);
    replied = !reply.IsNull();
    result = ResultOf(reply);
  }
  // A reply without rows is an answer that says nothing: -11 as for a refusal.
  answer.result = result.value_or(order_status::kNoReply);
  if (!replied) answer.outcome = NoTableOutcome();
  if (!work.quote)
    BindStrategyTrade(session, registry, work.strategyOrderId, work.tradeToClose, work.id, answer.result, timeoutMs);
  return answer;
}

void RunTicketWorker(std::function<void()> work) { RunOneShot("Order", std::move(work)); }

}  // namespace trading
