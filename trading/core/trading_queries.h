#pragma once
// The seven numbered trading queries with their parameters in sending
// order, and the reading of their replies: a caller reads only row 0, and
// no table, a refused reply or a table without rows is no reply at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/npp_query.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "foundation/ole_date_time.h"

class SessionManager;

namespace trading {

// Confirms a requoted or accepted order (89).
std::unique_ptr<OrderConfirmQuery> MakeOrderConfirm(int orderId);
// Takes an offered quote on one side, 1 buy or 0 sell (111).
std::unique_ptr<QuoteConfirmQuery> MakeQuoteConfirm(int quoteId, int side);
// The trade a market order opened (3004).
std::unique_ptr<TradeIdForOrderQuery> MakeTradeIdForOrder(int orderId);

// A pending order's new values: the texts as the user left them (a
// trailing distance is a whole number of points).
struct PendingChange {
  std::string orderId;  // as the pending-orders table shows it
  std::string price;
  std::string stop;
  std::string limit;
  OleDateTime expiry;   // NoExpiryDate for none
  int trailingFlags = 0;
  bool active = true;
  int group = 0;
  double activationPrice = 0;
};
std::unique_ptr<GTCChangeQuery> MakeGTCChange(const PendingChange& change);  // 131
std::unique_ptr<GTCCancelQuery> MakeGTCCancel(std::string_view orderId);      // 121

// New stop and limit levels, typed texts (a decimal comma is a point; an
// empty text is 0).
struct StopLimitChange {
  std::string stop;
  std::string limit;
  OleDateTime expiry;  // NoExpiryDate for none
  bool trailingStop = false;
  bool active = true;
  int group = 0;
  std::string activationPrice;  // only for one trade
};
// The levels of a whole position, named by instrument and side (124).
std::unique_ptr<SLTrailChangeQuery> MakeSLTrailChange(int instrument, int side, const StopLimitChange& change);
// The levels of one trade (129).
std::unique_ptr<SLActChangeQuery> MakeSLActChange(int tradeId, const StopLimitChange& change);

// A result double as a code, truncated (2.7 is 2); nullopt for a value
// that is no number, clamped to the int range otherwise.
std::optional<int> ResultCode(double value);

// Row 0 of a one-double reply as a status or result code; nullopt when
// there is no row to read.
template <class T>
std::optional<int> ResultOf(const Npp_TableHolder<T>& table) {
  if (!table.hasRecords()) return std::nullopt;
  return ResultCode((*table.Get())[0].Value);
}

// The trade id of row 0 of a 3004 reply: the row's first int32 (the record
// calls it OrderId; the server puts the trade there and the order after
// it); nullopt when there is no row.
std::optional<int> TradeIdOf(const Npp_TableHolder<QueryResponse::TRADEID4ORDERID>& table);

// ---- read-only look-ups whose answer may be lost on the way
//
// A reply that came damaged, a wait that another request's damaged frame
// woke, or a connection that closed: the server holds the answer still, so
// the question is asked again (three times in all). A request that could
// not be sent, that the server refused or left unanswered for the whole
// time-out is not.

// The trade an order opened (3004): `answered` once the server's reply was
// read; `trade` is empty then when the order opened no trade.
struct TradeOfOrder {
  bool answered = false;
  std::optional<int> trade;
};
TradeOfOrder LookUpTradeOfOrder(SessionManager& session, int orderId, int timeoutMs);

// The account's open trades (122) as the server holds them now; nullopt
// when they could not be read.
std::optional<std::vector<QueryResponse::TRADES>> ReadOpenTrades(SessionManager& session, int timeoutMs);
// The orders journal (79) of the orders placed from `from` to `to`, as the
// server holds it now; nullopt when it could not be read.
std::optional<std::vector<QueryResponse::HISTORY>> ReadOrdersJournal(SessionManager& session, const OleDateTime& from,
                                                                     const OleDateTime& to, int timeoutMs);

}  // namespace trading
