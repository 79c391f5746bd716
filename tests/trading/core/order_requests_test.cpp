/*
 * Checks how order and quote requests are packed into binary records and how their replies become
 * tables. Values given as numbers or as dialog texts go through the request constructors into a
 * record, which is compared field by field or as serialized bytes. Small rules such as order kind,
 * lots and the no-expiry date are tested alone. The reply path runs RequestTable against a
 * scripted session that hands out prepared commands in order and keeps the last status.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "data/typed_requests.h"
#include "platform/text/text.h"
#include "protocol/response_commands.h"
#include "trading/core/order_requests.h"

using namespace trading;

namespace {

// The payload bytes behind the 20-byte header, in hex without blanks.
std::string PayloadHex(const CCommand<>& command, std::size_t* total = nullptr) {
  CIOBufferHolder buffer(command.Serialize());
  // A fatal assertion cannot be used in a function that returns a value, so the null buffer is
  // reported here and the empty string returned below.
  EXPECT_NE(buffer, nullptr);
  if (!buffer) return {};
  // The full size with the header, so a test can check it apart from the payload.
  if (total) *total = buffer->GetUsed();
  const std::string bytes(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetUsed());
  return platform::text::ToHex(bytes.substr(20), false);
}

OrderRequest MarketBuy() {
  return OrderRequest(10, kBuy, 1.2345, LotsOf(150000, 100000), -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 0, true,
                      0);
}

// Answers each request with the next scripted reply (null: no reply).
struct ScriptedSession {
  // A reply handed out leaves the queue and belongs to the caller; the destructor deletes only
  // those never asked for.
  std::deque<CCommand<>*> replies;
  // A start value that no scripted reply uses, so a status that was set can be told from one never
  // touched.
  std::int32_t lastStatus = -99;
  ~ScriptedSession() {
    for (CCommand<>* r : replies) delete r;
  }
  // The command, the time-out and the flag are ignored: only the order of the calls decides the
  // reply.
  CCommand<>* Request(CCommand<>*, int, bool) {
    if (replies.empty()) return nullptr;
    CCommand<>* r = replies.front();
    replies.pop_front();
    return r;
  }
  void SetLastStatus(std::int32_t status) { lastStatus = status; }
  std::int32_t GetLastStatus() const { return lastStatus; }
};

}  // namespace

TEST(OrderRequest, MarketOrderPayload) {
  // No stop/limit travels as -1 in both fields, no expiry as 35937.0, and
  // 150000 units at 100000 a lot are one lot.
  std::size_t total = 0;
  OrderRequest order = MarketBuy();
  EXPECT_EQ(PayloadHex(*order.request(), &total),
            "0a000000018d976e1283c0f33f01000000000000000000f0bf000000000000f0bf000000000000000000208ce14000000000000100"
            "00000000000000");
  EXPECT_EQ(total, 20u + 60u);
  EXPECT_EQ(order.request()->GetCommandId(), cmdOrder);
}

TEST(OrderRequest, FromDialogTexts) {
  const OleDateTime expiry(2026, 12, 31, 0, 0, 0);
  // Decimal comma and point both parse, the text "-1" stays the mark for no limit, and an empty
  // activation price becomes 0.
  const OrderRequest order = OrderRequest::FromTexts(3, kSell, "1,2650", 2, "1.2700", "-1", kPending, 0, expiry,
                                                     kTrailingStop, "7", false, "");
  const OrderRecord r = order.record();
  // The records are packed: multi-byte fields are copied out before they are
  // compared, as a reference to one may be misaligned.
  EXPECT_EQ(double{r.price}, 1.265);
  EXPECT_EQ(double{r.stop}, 1.27);
  EXPECT_EQ(double{r.limit}, -1);
  EXPECT_EQ(r.orderKind, kPending);
  EXPECT_EQ(double{r.expiry}, expiry.GetDays());
  EXPECT_EQ(r.trailingFlags, kTrailingStop);
  EXPECT_EQ(std::int32_t{r.groupNumber}, 7);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(double{r.activationPrice}, 0);

  // An invalid expiry goes out as none, not as garbage.
  OleDateTime broken;
  broken.SetStatus(OleDateTime::invalid);
  EXPECT_EQ(double{OrderRequest(1, kBuy, 1, 1, -1, -1, kMarketOpen, 0, broken, 0, 0, true, 0).record().expiry},
            kNoExpiryOleDate);
}

TEST(OrderRequest, KindsAndLots) {
  struct Case {
    bool pending;
    int tradeToClose;
    bool openOnly;
    OrderKind kind;
  } cases[] = {
      {false, 0, false, kMarketOpen}, {false, 5, false, kMarketClose}, {false, 5, true, kMarketClose},
      {false, 0, true, kMarketOpenOnly}, {true, 0, false, kPending},   {true, 0, true, kPendingOpenOnly},
  };
  // A trade to close wins over the open-only flag: trade 5 with the flag set is still a market
  // close.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseOrderKind(c.pending, c.tradeToClose, c.openOnly), c.kind) << c.pending << c.tradeToClose;
  // Part lots are dropped, not rounded: 1.5 lots give 1 and 0.99999 gives 0. A lot size of 0 gives
  // 0 lots instead of a division by zero.
  EXPECT_EQ(LotsOf(150000, 100000), 1);
  EXPECT_EQ(LotsOf(99999, 100000), 0);
  EXPECT_EQ(LotsOf(500000, 0), 0);
  EXPECT_TRUE(IsBuy(kStrategyBuy));
  EXPECT_FALSE(IsBuy(kStrategySell));
}

TEST(OrderRequest, NoExpiryDate) {
  EXPECT_EQ(NoExpiryDate().Format("%Y-%m-%d %H:%M:%S"), "1998-05-22 00:00:00");
  EXPECT_TRUE(IsNoExpiry(OleDateTime(1998, 5, 22, 0, 0, 0)));
  // The match is exact to the second, so a real expiry on that same day is not taken for none.
  EXPECT_FALSE(IsNoExpiry(OleDateTime(1998, 5, 22, 0, 0, 1)));
}

TEST(QuoteRequest, PayloadIs43Bytes) {
  const QuoteRequest quote(1, 2, "-1", "1,3000", kQuoteOpenOnly, NoExpiryDate(), 0, true, "");
  std::size_t total = 0;
  // request() is not const, hence the cast on a quote that is otherwise only read.
  const std::string hex = PayloadHex(*const_cast<QuoteRequest&>(quote).request(), &total);
  EXPECT_EQ(total, 20u + 43u);
  // The first two arguments lead the payload as 32-bit integers, low byte first.
  EXPECT_EQ(hex.substr(0, 16), "0100000002000000");
  EXPECT_EQ(double{quote.record().stop}, -1);
  EXPECT_EQ(double{quote.record().limit}, 1.3);
  EXPECT_EQ(quote.record().kind, kQuoteOpenOnly);
  EXPECT_EQ(double{quote.record().expiry}, kNoExpiryOleDate);
}

TEST(OrderRequest, RepliesThroughTheSession) {
  // Status -1 in the 16-bit field is -1; a refused reply gives no table but
  // its status; no reply leaves the last status alone.
  ScriptedSession session;
  // Allocated with new because the session passes on ownership of each reply.
  auto* filled = new CCommand<ctResponse, cmdOrder>;
  filled->GetRecord() = OrderStatusRecord{77, 1.2348, static_cast<std::int16_t>(0xFFFF)};
  auto* refused = new CCommand<ctResponse, cmdOrder>;
  refused->GetRecord() = OrderStatusRecord{78, 1.2348, 10};
  // The refusal is this status on the command, 8; the 10 inside the record is a separate value and
  // must not become the last status.
  refused->SetStatus(8);
  session.replies = {filled, refused};
  OrderRequest order = MarketBuy();

  auto table = RequestTable<QueryResponse::ORDER_STATUS>(session, order, 300000);
  ASSERT_TRUE(table.hasRecords());
  EXPECT_EQ((*table.Get())[0].Status, -1);
  EXPECT_EQ((*table.Get())[0].OrderId, 77);

  EXPECT_FALSE(RequestTable<QueryResponse::ORDER_STATUS>(session, order, 300000).hasRecords());
  EXPECT_EQ(session.lastStatus, 8);
  // The script has run out, so this is the case without a reply. The table is null, and the 8 from
  // the refusal before it is still there.
  EXPECT_TRUE(RequestTable<QueryResponse::ORDER_STATUS>(session, order, 300000).IsNull());
  EXPECT_EQ(session.lastStatus, 8);
}
