/*
 * Builds the trading requests and reads the replies to the look-ups among them. The Make functions
 * only fill a query's parameters, in the order of the AddParam calls, and leave the sending to the
 * caller. The look-ups send their own query through AskReading, which repeats it when the answer
 * was lost, and then turn the table into plain values, keeping an unread reply apart from one with
 * no rows.
 */
#include "trading/core/trading_queries.h"

#include <cmath>
#include <limits>

#include "data/typed_requests.h"
#include "protocol/session_manager.h"
#include "trading/core/price_text.h"

namespace trading {

std::unique_ptr<OrderConfirmQuery> MakeOrderConfirm(int orderId) {
  auto query = std::make_unique<OrderConfirmQuery>();
  query->AddParam(orderId);
  return query;
}

std::unique_ptr<QuoteConfirmQuery> MakeQuoteConfirm(int quoteId, int side) {
  auto query = std::make_unique<QuoteConfirmQuery>();
  query->AddParam(quoteId).AddParam(side);
  return query;
}

std::unique_ptr<TradeIdForOrderQuery> MakeTradeIdForOrder(int orderId) {
  auto query = std::make_unique<TradeIdForOrderQuery>();
  query->AddParam(orderId);
  return query;
}

// Price, stop and limit go out as the texts they are, unlike in the two stop/limit changes below,
// which pass them through ParseDecimal first.
std::unique_ptr<GTCChangeQuery> MakeGTCChange(const PendingChange& change) {
  auto query = std::make_unique<GTCChangeQuery>();
  query->AddParam(change.orderId)
      .AddParam(change.price)
      .AddParam(change.stop)
      .AddParam(change.limit)
      .AddParam(change.expiry)
      .AddParam(change.trailingFlags)
      .AddParam(change.active ? 1 : 0)
      .AddParam(change.group)
      .AddParam(change.activationPrice);
  return query;
}

std::unique_ptr<GTCCancelQuery> MakeGTCCancel(std::string_view orderId) {
  auto query = std::make_unique<GTCCancelQuery>();
  query->AddParam(orderId);
  return query;
}

// The side follows the levels, and change.activationPrice is left out: only MakeSLActChange sends
// it.
std::unique_ptr<SLTrailChangeQuery> MakeSLTrailChange(int instrument, int side, const StopLimitChange& change) {
  auto query = std::make_unique<SLTrailChangeQuery>();
  query->AddParam(instrument)
      .AddParam(ParseDecimal(change.stop))
      .AddParam(ParseDecimal(change.limit))
      .AddParam(side)
      .AddParam(change.expiry)
      .AddParam(change.trailingStop ? 2 : 0)
      .AddParam(change.active ? 1 : 0)
      .AddParam(change.group);
  return query;
}

std::unique_ptr<SLActChangeQuery> MakeSLActChange(int tradeId, const StopLimitChange& change) {
  auto query = std::make_unique<SLActChangeQuery>();
  query->AddParam(tradeId)
      .AddParam(ParseDecimal(change.stop))
      .AddParam(ParseDecimal(change.limit))
      .AddParam(change.expiry)
      .AddParam(change.trailingStop ? 2 : 0)
      .AddParam(change.active ? 1 : 0)
      .AddParam(change.group)
      .AddParam(ParseDecimal(change.activationPrice));
  return query;
}

std::optional<int> ResultCode(double value) {
  // NaN must go first: it compares false with both limits and would reach the cast.
  if (std::isnan(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  // Clamping comes before the cast, because converting a double outside the int range is
  // undefined; infinities end at the limits too, and -2.7 becomes -2.
  if (truncated <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (truncated >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(truncated);
}

std::optional<int> TradeIdOf(const Npp_TableHolder<QueryResponse::TRADEID4ORDERID>& table) {
  if (!table.hasRecords()) return std::nullopt;
  return (*table.Get())[0].OrderId;
}

namespace {

constexpr int kLookUpAttempts = 3;

// Asks until a reply is read, or the failure is not one of an answer lost
// on its way (a server that did not answer within the whole time-out is not
// asked again); the last table (null when none came).
template <class T>
Npp_TableHolder<T> AskReading(SessionManager& session, Npp_Query& query, int timeoutMs) {
  // Each attempt gets the full timeoutMs, so a call may last longer than that. The same query is
  // sent again, so use this for look-ups only: a request that changes something could be carried
  // out twice.
  for (int attempt = 1;; ++attempt) {
    Npp_TableHolder<T> table = RequestTable<T>(session, query, timeoutMs);
    // Read right after the request, since it tells of the last one made.
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (!table.IsNull() || attempt == kLookUpAttempts ||
        (why != RequestFailure::kDamaged && why != RequestFailure::kClosed))
      return table;
  }
}

}  // namespace

TradeOfOrder LookUpTradeOfOrder(SessionManager& session, int orderId, int timeoutMs) {
  const auto query = MakeTradeIdForOrder(orderId);
  const auto table = AskReading<QueryResponse::TRADEID4ORDERID>(session, *query, timeoutMs);
  TradeOfOrder found;
  // A table without rows counts as answered with no trade; a null table is not answered at all.
  found.answered = !table.IsNull();
  found.trade = TradeIdOf(table);
  return found;
}

namespace {

// Every row of a table read, or nullopt when it could not be read.
template <class T>
std::optional<std::vector<T>> ReadRows(SessionManager& session, Npp_Query& query, int timeoutMs) {
  const auto table = AskReading<T>(session, query, timeoutMs);
  // An empty table is not a failure: it gives an empty vector.
  if (table.IsNull()) return std::nullopt;
  std::vector<T> rows;
  for (std::uint32_t i = 0; i < table.Get()->size(); ++i) rows.push_back((*table.Get())[i]);
  return rows;
}

}  // namespace

std::optional<std::vector<QueryResponse::TRADES>> ReadOpenTrades(SessionManager& session, int timeoutMs) {
  TradesQuery query;
  return ReadRows<QueryResponse::TRADES>(session, query, timeoutMs);
}

std::optional<std::vector<QueryResponse::HISTORY>> ReadOrdersJournal(SessionManager& session, const OleDateTime& from,
                                                                     const OleDateTime& to, int timeoutMs) {
  OrdersHistoryQuery query;
  query.AddParam(0).AddParam(from).AddParam(to);
  return ReadRows<QueryResponse::HISTORY>(session, query, timeoutMs);
}

}  // namespace trading
