/*
 * Fills the binary records of orders and quote requests and holds the small rules for their
 * expiry, side, kind and lots. Typed texts are parsed first and then take the same constructor as
 * ready values, so both ways give the same record.
 */
#include "trading/core/order_requests.h"

#include "platform/text/text.h"
#include "trading/core/price_text.h"

namespace trading {

const OleDateTime& NoExpiryDate() {
  static const OleDateTime date(kNoExpiryOleDate);
  return date;
}

bool IsNoExpiry(const OleDateTime& expiry) {
  // Exact comparison works because the marker is a whole number of days, which a double holds
  // without rounding. An invalid date is not "no expiry" here, though ExpiryDays sends it as such.
  return expiry.GetStatus() == OleDateTime::valid && expiry.GetDays() == kNoExpiryOleDate;
}

bool IsBuy(int side) { return side == kBuy || side == kStrategyBuy; }

// The order of the tests is the rule: pending wins over a trade to close, and that over open-only.
// With trade 7 and open-only set, a market order gives kMarketClose (1) and a pending one
// kPendingOpenOnly (21).
OrderKind ChooseOrderKind(bool pending, std::int32_t tradeToClose, bool openOnly) {
  if (pending) return openOnly ? kPendingOpenOnly : kPending;
  if (tradeToClose >= 1) return kMarketClose;
  return openOnly ? kMarketOpenOnly : kMarketOpen;
}

std::int32_t LotsOf(long long amount, long long lotUnits) {
  if (lotUnits <= 0) return 0;
  // Division drops the rest: 250000 in lots of 100000 gives 2, and 99999 gives 0. The quotient has
  // to fit 32 bits.
  return static_cast<std::int32_t>(amount / lotUnits);
}

namespace {

// An invalid date travels as no expiry rather than as garbage.
double ExpiryDays(const OleDateTime& expiry) {
  return expiry.GetStatus() == OleDateTime::valid ? expiry.GetDays() : kNoExpiryOleDate;
}

}  // namespace

OrderRequest::OrderRequest(std::int32_t instrument, int side, double price, std::int32_t lots, double stop,
                           double limit, int kind, std::int32_t tradeToClose, const OleDateTime& expiry,
                           int trailingFlags, std::int32_t group, bool active, double activationPrice) {
  OrderRecord& r = m_request.GetRecord();
  // Starts from a default record, so that a field not assigned below has a defined value.
  r = OrderRecord{};
  r.instrumentId = instrument;
  r.side = static_cast<std::uint8_t>(side);
  r.price = price;
  r.lots = lots;
  r.stop = stop;
  r.limit = limit;
  r.orderKind = static_cast<std::uint8_t>(kind);
  r.tradeToClose = tradeToClose;
  r.expiry = ExpiryDays(expiry);
  r.trailingFlags = static_cast<std::uint8_t>(trailingFlags);
  r.groupNumber = group;
  r.active = active ? 1 : 0;
  r.activationPrice = activationPrice;
}

OrderRequest OrderRequest::FromTexts(std::int32_t instrument, int side, std::string_view price, std::int32_t lots,
                                     std::string_view stop, std::string_view limit, int kind,
                                     std::int32_t tradeToClose, const OleDateTime& expiry, int trailingFlags,
                                     std::string_view group, bool active, std::string_view activationPrice) {
  return OrderRequest(instrument, side, ParseDecimal(price), lots, ParseDecimal(stop), ParseDecimal(limit), kind,
                      tradeToClose, expiry, trailingFlags, static_cast<std::int32_t>(platform::text::AtoI(group)),
                      active, ParseDecimal(activationPrice));
}

// Takes neither side nor price: the reply offers a bid and an ask, and the side is chosen when the
// quote is confirmed.
QuoteRequest::QuoteRequest(std::int32_t instrument, std::int32_t lots, std::string_view stop, std::string_view limit,
                           int kind, const OleDateTime& expiry, int trailingFlags, bool active,
                           std::string_view activationPrice) {
  QuoteRequestRecord& r = m_request.GetRecord();
  r = QuoteRequestRecord{};
  r.instrumentId = instrument;
  r.lots = lots;
  r.stop = ParseDecimal(stop);
  r.limit = ParseDecimal(limit);
  r.kind = static_cast<std::uint8_t>(kind);
  r.expiry = ExpiryDays(expiry);
  r.trailingFlags = static_cast<std::uint8_t>(trailingFlags);
  r.active = active ? 1 : 0;
  r.activationPrice = ParseDecimal(activationPrice);
}

}  // namespace trading
