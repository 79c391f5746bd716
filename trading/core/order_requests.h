#pragma once
// Market and pending orders and quote requests: the two trading commands
// with fixed binary payloads (cmdOrder, cmdQuote), built from values (the
// automatic strategy orders) or from the order dialog's texts, and the
// status codes their replies carry.
#include <cstdint>
#include <string_view>

#include "data/npp_query.h"
#include "foundation/ole_date_time.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"

namespace trading {

// The expiry sent for an order without a good-till date, 1998-05-22
// 00:00:00; a stored expiry equal to it means none.
inline constexpr double kNoExpiryOleDate = 35937.0;
const OleDateTime& NoExpiryDate();
bool IsNoExpiry(const OleDateTime& expiry);

// Sides as the order dialog sends them; automatic strategy orders send
// kStrategyBuy and kStrategySell.
enum Side : std::uint8_t { kSell = 0, kBuy = 1, kStrategySell = 2, kStrategyBuy = 3 };
bool IsBuy(int side);

// Order kinds.
enum OrderKind : std::uint8_t {
  kMarketOpen = 0,       // opens or adds
  kMarketClose = 1,      // closes the trade named
  kMarketOpenOnly = 3,
  kQuote = 4,            // the kind field of a quote request
  kQuoteOpenOnly = 5,
  kPending = 20,
  kPendingOpenOnly = 21,
};
// The kind the dialog chooses: market or pending, a trade to close, the
// open-only switch.
OrderKind ChooseOrderKind(bool pending, std::int32_t tradeToClose, bool openOnly);

// Trailing flags: bit 0 the price is a trailing distance in points, bit 1
// the stop is.
inline constexpr std::uint8_t kTrailingEntry = 1;
inline constexpr std::uint8_t kTrailingStop = 2;

// Status codes of the order and quote replies and of the confirmations.
namespace order_status {
inline constexpr int kNoReply = kNoAnswerStatus;  // the client's own: no reply, or a refused one
inline constexpr int kNoSuchTrade = -1;
inline constexpr int kBadAccountOrLots = -2;
inline constexpr int kBadInstrument = -3;
inline constexpr int kMarketClosed = -4;
inline constexpr int kAccepted = 1;
inline constexpr int kRequote = 2;
inline constexpr int kQuoted = 3;
inline constexpr int kAcceptedToo = 4;
inline constexpr int kDone = 10;
inline constexpr int kMarginShort = 13;
inline constexpr int kTooClose = 14;
inline constexpr int kTimedOut = 15;
}  // namespace order_status

// Lots of an amount in currency units: whole lots of `lotUnits`, the rest
// dropped; 0 for a lot size that is not positive.
std::int32_t LotsOf(long long amount, long long lotUnits);

class OrderRequest : public Npp_Query {
 public:
  OrderRequest(std::int32_t instrument, int side, double price, std::int32_t lots, double stop, double limit,
               int kind, std::int32_t tradeToClose, const OleDateTime& expiry, int trailingFlags,
               std::int32_t group, bool active, double activationPrice);
  // The order dialog's texts: price, stop, limit and activation price as
  // decimal texts (ParseDecimal: "-1" gives -1, an empty text 0), the group
  // number as a whole number.
  static OrderRequest FromTexts(std::int32_t instrument, int side, std::string_view price, std::int32_t lots,
                                std::string_view stop, std::string_view limit, int kind, std::int32_t tradeToClose,
                                const OleDateTime& expiry, int trailingFlags, std::string_view group, bool active,
                                std::string_view activationPrice);

  CCommand<>* request() override { return &m_request; }
  const OrderRecord& record() const { return m_request.GetRecord(); }

 private:
  CCommand<ctRequest, cmdOrder> m_request;
};

class QuoteRequest : public Npp_Query {
 public:
  QuoteRequest(std::int32_t instrument, std::int32_t lots, std::string_view stop, std::string_view limit, int kind,
               const OleDateTime& expiry, int trailingFlags, bool active, std::string_view activationPrice);

  CCommand<>* request() override { return &m_request; }
  const QuoteRequestRecord& record() const { return m_request.GetRecord(); }

 private:
  CCommand<ctRequest, cmdQuote> m_request;
};

}  // namespace trading
