/*
 * Checks both directions of the trading queries without a server. Requests are built and their
 * parameters compared as text, in order, with the count held against the numbered query table.
 * Replies are put together from raw record bytes, wrapped in a table and read back as a result
 * code or trade number, where a missing table or row gives no value. One test switches the process
 * locale, because decimal points must not depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/query_table.h"
#include "protocol/response_commands.h"
#include "tests/support/test_support.h"
#include "trading/core/order_requests.h"
#include "trading/core/trading_queries.h"

using namespace trading;
using Params = std::vector<std::string>;

namespace {

// The levels stay as typed text, so a test can pass a decimal comma or an empty level; trailing is
// left off unless set afterwards.
StopLimitChange Levels(std::string stop, std::string limit) {
  StopLimitChange change;
  change.stop = std::move(stop);
  change.limit = std::move(limit);
  change.expiry = NoExpiryDate();
  return change;
}

// A query reply holding these doubles as its rows.
template <class T>
Npp_TableHolder<T> Doubles(std::initializer_list<double> values) {
  // Each value becomes one row of eight raw bytes. An empty list gives a table without rows, which
  // is a different case from a holder without a table.
  std::string bytes;
  for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  CCommand<ctResponse, cmdTransparent> reply;
  reply.SetRecords(static_cast<std::uint32_t>(values.size()), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return Npp_TableHolder<T>(new Npp_Table<T>(reply));
}

}  // namespace

TEST(TradingQueries, ParametersInOrder) {
  EXPECT_EQ(MakeOrderConfirm(1001)->params(), (Params{"1001"}));
  EXPECT_EQ(MakeQuoteConfirm(57, 0)->params(), (Params{"57", "0"}));
  EXPECT_EQ(MakeTradeIdForOrder(42)->number(), 3004u);
  EXPECT_EQ(MakeGTCCancel("5003")->params(), (Params{"5003"}));

  PendingChange pending;
  pending.orderId = "5003";
  pending.price = "1.2";
  pending.stop = "15";
  pending.limit = "";
  pending.expiry = NoExpiryDate();
  pending.trailingFlags = kTrailingStop;
  pending.group = 3;
  pending.activationPrice = 1.25;
  const auto change = MakeGTCChange(pending);
  EXPECT_EQ(change->params(), (Params{"5003", "1.2", "15", "", "1998-05-22 00:00:00", "2", "1", "3", "1.250000"}));
  // The params string of the query table has one character for each parameter, so its length is
  // the expected count.
  EXPECT_EQ(change->params().size(), std::strlen(FindNumberedQuery(131)->params));

  // Typed levels are rewritten with a point and six decimals: "1,2345" becomes "1.234500" and an
  // empty limit "0.000000". The pending order's texts above go out unchanged. After the expiry,
  // "2" reports the trailing stop; without one it is "0".
  StopLimitChange levels = Levels("1,2345", "");
  levels.trailingStop = true;
  levels.activationPrice = "1,3";
  EXPECT_EQ(MakeSLActChange(9, levels)->params(),
            (Params{"9", "1.234500", "0.000000", "1998-05-22 00:00:00", "2", "1", "0", "1.300000"}));
  EXPECT_EQ(MakeSLTrailChange(1, 0, Levels("", "1.1"))->params(),
            (Params{"1", "0.000000", "1.100000", "0", "1998-05-22 00:00:00", "0", "1", "0"}));
  EXPECT_EQ(MakeSLActChange(9, levels)->params().size(), std::strlen(FindNumberedQuery(129)->params));
  EXPECT_EQ(MakeSLTrailChange(1, 0, levels)->params().size(), std::strlen(FindNumberedQuery(124)->params));
}

TEST(TradingQueries, NumbersIgnoreTheUserLocale) {
  // Russian formatting writes a decimal comma, which would show up in the parameters if the number
  // conversion followed the locale.
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale here";
  EXPECT_EQ(MakeSLActChange(9, Levels("1,0790", "1.1"))->params()[1], "1.079000");
  EXPECT_EQ(MakeSLActChange(9, Levels("1,0790", "1.1"))->params()[2], "1.100000");
  // The record is packed: the field is copied out (a reference may be misaligned).
  EXPECT_EQ(double{OrderRequest::FromTexts(1, kBuy, "1.0853", 1, "1.08", "", 0, 0, NoExpiryDate(), 0, "0", true, "")
                       .record()
                       .stop},
            1.08);
}

TEST(TradingQueries, ResultsReadRowZeroTruncated) {
  // Only the first row counts, and fractions are cut toward zero: 2.7 gives 2 and -2.5 gives -2.
  EXPECT_EQ(ResultOf(Doubles<QueryResponse::ORDER_CONFIRM>({10.0})), 10);
  EXPECT_EQ(ResultOf(Doubles<QueryResponse::QUOTE_CONFIRM>({2.7, 10.0})), 2);
  EXPECT_EQ(ResultOf(Doubles<QueryResponse::SLACT_CHANGE>({-2.5})), -2);
  EXPECT_EQ(ResultOf(Doubles<QueryResponse::GTC_CHANGE>({})), std::nullopt);  // no row: no reply
  EXPECT_EQ(ResultOf(Npp_TableHolder<QueryResponse::GTC_CANCEL>()), std::nullopt);  // no table
  EXPECT_EQ(ResultCode(std::nan("")), std::nullopt);
  EXPECT_EQ(ResultCode(1e300), std::numeric_limits<int>::max());

  // One record of two integers; the trade number is the first, 42.
  const std::int32_t row[2] = {42, 7};
  CCommand<ctResponse, cmdTransparent> reply;
  reply.SetRecords(1, reinterpret_cast<const char*>(row), sizeof row);
  EXPECT_EQ(TradeIdOf(Npp_TableHolder<QueryResponse::TRADEID4ORDERID>(
                new Npp_Table<QueryResponse::TRADEID4ORDERID>(reply))),
            42);
  EXPECT_EQ(TradeIdOf(Npp_TableHolder<QueryResponse::TRADEID4ORDERID>()), std::nullopt);
}
