// What the table tasks share: the trailing level, the profit of a position,
// the rate subscriptions of a table's instruments, the dated queries' cache
// file names; and the data manager's latest-rate lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/table_filter.h"
#include "data/tasks/npp_rate_subscriber.h"
#include "data/tasks/npp_table_task_impl.h"
#include "data/tasks/table_task_dates.h"
#include "protocol/session_manager.h"
#include "tests/data/fake_task.h"
#include "tests/data/task_test_support.h"

namespace {

using QueryResponse::TICK;

using datatest::Instrument;
using datatest::Tick;

// The instrument list is one instance shared by the whole process, so the fixture fills it before
// a test and clears it afterwards. Instrument 1 needs no conversion, 2 converts its profit through
// instrument 3, and 4 does the same with the rate inverted.
class InstrumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientData::instance().Instruments().Replace(
        {Instrument(1, 0.0001, 100000), Instrument(2, 0.01, 100000, 3), Instrument(4, 0.01, 100000, 3, true),
         Instrument(3, 0.0001, 100000)});
  }
  void TearDown() override { ClientData::instance().Instruments().Clear(); }
};

using datatest::CountingSubscriptions;
using datatest::ScopedSubscriptions;

}  // namespace

TEST_F(InstrumentsTest, TrailingLevelsOnlyMoveTheWayOfTheTrade) {
  using npp_trading::TrailLevel;
  // The candidate level is 20 points of 0.0001 behind the rate: 1.3000 - 0.0020 = 1.2980. It lies
  // above the old 1.2970, so it is taken; on the next line the same candidate lies below 1.2990
  // and is refused.
  EXPECT_NEAR(TrailLevel(1, 1, 20, 1.3000, 1.2970), 1.2980, 1e-9) << "a buy's level rises";
  EXPECT_NEAR(TrailLevel(1, 1, 20, 1.3000, 1.2990), 1.2990, 1e-9) << "and never falls";
  // For a sell the distance is added: 1.3000 + 0.0020 = 1.3020 replaces 1.3030, but does not
  // replace the lower 1.3010 of the next line.
  EXPECT_NEAR(TrailLevel(1, 0, 20, 1.3000, 1.3030), 1.3020, 1e-9) << "a sell's level falls";
  EXPECT_NEAR(TrailLevel(1, 0, 20, 1.3000, 1.3010), 1.3010, 1e-9);
  // An old level that is not a number stays so; it is not replaced by the candidate 1.2980.
  EXPECT_TRUE(std::isnan(TrailLevel(1, 1, 20, 1.3, std::numeric_limits<double>::quiet_NaN())));
}

TEST_F(InstrumentsTest, ProfitIsConvertedThroughTheConversionInstrumentsAsk) {
  using npp_trading::PositionProfit;
  Npp_Table<TICK> rates;
  double profit = 0;
  // 2 lots of 100000 times a move of 0.0010 give 200. The result comes back twice, as the return
  // value and through the first argument, and the empty rates table does no harm because
  // instrument 1 has no conversion.
  EXPECT_NEAR(PositionProfit(profit, 1, 1, 2, 1.2000, 1.2010, rates), 200, 1e-6);
  EXPECT_NEAR(profit, 200, 1e-6);
  EXPECT_NEAR(PositionProfit(profit, 1, 0, 2, 1.2000, 1.2010, rates), -200, 1e-6) << "a sell loses";

  // A starting value that no calculation here would give, so that an untouched profit can be told
  // from one reset to 0.
  profit = 7;
  EXPECT_EQ(PositionProfit(profit, 2, 1, 1, 110.00, 110.10, rates), 7) << "no tick to convert with: unchanged";
  rates.pushBack(Tick(3, 1.9, 2.0));
  // The 10000 earned is multiplied by the ask of instrument 3, giving 20000; the bid of 1.9 would
  // give 19000. Instrument 4 divides by the same ask and gets 5000.
  EXPECT_NEAR(PositionProfit(profit, 2, 1, 1, 110.00, 110.10, rates), 100000 * 0.10 * 2.0, 1e-6);
  EXPECT_NEAR(PositionProfit(profit, 4, 1, 1, 110.00, 110.10, rates), 100000 * 0.10 / 2.0, 1e-6) << "inverted";
}

TEST_F(InstrumentsTest, SubscriptionsFollowTheTableWhileAWindowIsAttached) {
  const auto counts = std::make_shared<CountingSubscriptions>();
  ScopedSubscriptions installed(counts);
  datatest::FakeLog log;
  datatest::FakeTask owner(1, log);
  Npp_RateSubscriber<QueryResponse::TRADES> subscriber(owner);
  Npp_Table<QueryResponse::TRADES> first, second;
  QueryResponse::TRADES trade;
  trade.INSTRUMENT = 1;
  first.pushBack(trade);
  trade.INSTRUMENT = 3;
  second.pushBack(trade);

  // A publish is counted even though no subscription changed. The five table calls of this test,
  // four replaces and one release, therefore end at five publishes.
  subscriber.replaceTable(&first);
  EXPECT_EQ(counts->counts[1], 0) << "no window attached: nothing subscribed";
  EXPECT_EQ(counts->publishes, 1);

  owner.attach(5);
  subscriber.replaceTable(&first);
  EXPECT_EQ(counts->counts[1], 1);
  // The swap gives back the count of instrument 1 and takes one for instrument 3, so the counts
  // follow the table last given.
  subscriber.replaceTable(&second);
  EXPECT_EQ(counts->counts[1], 0);
  EXPECT_EQ(counts->counts[3], 1);
  owner.detach(5);
  subscriber.replaceTable(&first);
  EXPECT_EQ(counts->counts[3], 0) << "the old set is released";
  EXPECT_EQ(counts->counts[1], 0) << "and nothing new is held without a window";
  // The replace before this took nothing, as no window was attached. A release that lowered the
  // count anyway would leave -1 here.
  subscriber.releaseTable();
  EXPECT_EQ(counts->counts[1], 0) << "released only while held";
  EXPECT_EQ(counts->publishes, 5);
}

// What a record needs may change while its set is held: an instrument list
// that came after the start names a conversion instrument the first
// subscription did not know of. The set released is the one subscribed, so
// no count falls below 0 and hides the conversion's next subscription.
TEST_F(InstrumentsTest, TheSetReleasedIsTheOneSubscribed) {
  // Stands for a record whose needs change while it is held: ratesOf answers with one id until
  // conversion is set, then with two. A conversion of 0 means none.
  struct Converting : Npp_RateSubscriber<QueryResponse::TRADES> {
    using Npp_RateSubscriber::Npp_RateSubscriber;
    void ratesOf(int id, std::vector<int>& ids) const override {
      ids.push_back(id);
      if (conversion) ids.push_back(conversion);
    }
    int conversion = 0;
  };
  const auto counts = std::make_shared<CountingSubscriptions>();
  ScopedSubscriptions installed(counts);
  datatest::FakeLog log;
  datatest::FakeTask owner(1, log);
  owner.attach(5);
  Converting subscriber(owner);
  Npp_Table<QueryResponse::TRADES> table;
  QueryResponse::TRADES trade;
  trade.INSTRUMENT = 5;
  table.pushBack(trade);

  subscriber.replaceTable(&table);
  subscriber.conversion = 2;  // the list came
  // The first call subscribed {5}, and ratesOf now gives {5, 2}. Releasing what ratesOf says now
  // would take instrument 2 to -1, and subscribing would bring it back to 0 instead of the 1
  // expected below.
  subscriber.replaceTable(&table);
  EXPECT_EQ(counts->Count(5), 1);
  EXPECT_EQ(counts->Count(2), 1) << "the conversion is held";
  subscriber.releaseTable();
  EXPECT_EQ(counts->Count(5), 0);
  EXPECT_EQ(counts->Count(2), 0);
}

TEST(TableTaskDates, CacheFileNamesAndQueryDatesComeFromThePeriod) {
  // With the last argument true the end date is left out of the file name: the 9th is given here,
  // yet the name ends in "today".
  const DatePeriodFilter tillToday(OleDateTime(2009, 1, 5, 0, 0, 0), OleDateTime(2009, 1, 9, 0, 0, 0), true);
  EXPECT_EQ(PeriodCacheFileName("ACCOUNT", tillToday), "ACCOUNT_20090105_today.xml");
  const DatePeriodFilter fixed(OleDateTime(2009, 1, 5, 0, 0, 0), OleDateTime(2009, 1, 9, 0, 0, 0), false);
  EXPECT_EQ(PeriodCacheFileName("SETTLED", fixed), "SETTLED_20090105_20090109.xml");
  GenericQuery query(73);
  query.AddParam(0);
  // The period is appended after the parameters already there, so the 0 has to be added first. The
  // end date, given as midnight, is sent as 23:59:59 so that the query covers the whole last day.
  AddPeriodParams(query, fixed);
  EXPECT_EQ(query.params(), (std::vector<std::string>{"0", "2009-01-05 00:00:00", "2009-01-09 23:59:59"}));
}

// The cumulative rates table as the rates task offers it.
class TableRates : public LatestRates {
 public:
  // Returns false for an instrument without a row and leaves tick as it was; otherwise copies the
  // row out.
  bool latestTick(int id, TICK& tick) const override {
    std::uint32_t index = 0;
    if (!table.findInstrument(id, index)) return false;
    tick = table.at(index);
    return true;
  }
  // Changes the prices of an existing row in place and adds none, so an instrument that never had
  // a tick stays unknown.
  bool setLatestPrices(int id, double bid, double ask) override {
    std::uint32_t index = 0;
    if (!table.findInstrument(id, index)) return false;
    table.at(index).Bid = bid;
    table.at(index).Ask = ask;
    return true;
  }
  Npp_Table<TICK> table;
};

TEST_F(InstrumentsTest, LatestRateLookups) {
  const auto counts = std::make_shared<CountingSubscriptions>();
  ScopedSubscriptions installed(counts);
  // Instrument 1 counts as subscribed and instrument 3 does not, which lets the test see GetBidAsk
  // answer in both cases.
  counts->Subscribe(1, false);
  // Declared before the manager, which is given its address, so it is destroyed after it.
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  double bid = 0, ask = 0;
  EXPECT_FALSE(manager.GetBidAsk(1, bid, ask)) << "no rates task";

  TableRates rates;
  rates.table.pushBack(Tick(1, 1.23456, 1.23489));
  rates.table.pushBack(Tick(3, 1.5, 1.6));
  manager.SetLatestRates(&rates);
  ASSERT_TRUE(manager.GetBidAsk(1, bid, ask));
  EXPECT_DOUBLE_EQ(bid, 1.23456);
  std::string bidText, askText;
  ASSERT_TRUE(manager.FormatBidAsk(1, bidText, askText));
  // Rounded to four decimals, not cut: 1.23456 becomes 1.2346, where cutting would give 1.2345.
  EXPECT_EQ(bidText, "1.2346");
  EXPECT_EQ(askText, "1.2349");
  EXPECT_FALSE(manager.GetBidAsk(2, bid, ask)) << "never had a tick";
  ASSERT_TRUE(manager.GetBidAsk(3, bid, ask)) << "not subscribed, the server cannot be asked: the last prices stand";
  EXPECT_DOUBLE_EQ(ask, 1.6);
  // The lookup of readers that must not wait reads the table alone.
  rates.table.at(1).Bid = 1.7;
  // The row changed above has index 1, which holds instrument 3. Its new bid must be seen at once,
  // without a subscription.
  ASSERT_TRUE(manager.GetKnownBidAsk(3, bid, ask));
  EXPECT_DOUBLE_EQ(bid, 1.7);
  EXPECT_FALSE(manager.GetKnownBidAsk(2, bid, ask));
  // The table object was declared after the manager and is destroyed before it, so the pointer is
  // taken back first. Lookups then fail as they did before a table was set.
  manager.SetLatestRates(nullptr);
  EXPECT_FALSE(manager.GetKnownBidAsk(3, bid, ask));
}
