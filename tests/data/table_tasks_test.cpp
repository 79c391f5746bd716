// The account's table tasks without a server: the columns each recomputes
// from a rates message, the rate subscriptions of their instruments, and
// their cache files, which belong to one login.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_manager.h"
#include "data/tasks/table_tasks.h"
#include "platform/paths/paths.h"
#include "protocol/session_manager.h"
#include "tests/data/task_test_support.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_support.h"

namespace {

using QueryResponse::TICK;
using testsupport::RecordingView;
namespace dt = datatest;

using datatest::Tick;

// Side 1 is a buy and 0 a sell. The fields not set here keep the record's defaults, so a test sets
// the trailing stop or profit it needs itself.
QueryResponse::TRADES Trade(int instrument, int side, int lots, double open) {
  QueryResponse::TRADES t;
  t.INSTRUMENT = instrument;
  t.SIDE = side;
  t.LOTS = lots;
  t.OPENRATE = open;
  return t;
}

// Members are built in the order written and destroyed in reverse, so the subscription counter
// exists before it is installed and outlives its installation. The message loop is stopped in
// TearDown, before the members go.
class TableTasksTest : public ::testing::Test {
 protected:
  void TearDown() override { loop->Stop(); }
  std::unique_ptr<RecordingView> View() { return std::make_unique<RecordingView>(loop); }

  testsupport::ScopedHome home;
  // The instruments differ in what the tests need: 1 is plain with a margin of 1000 a lot, 2 has
  // lots of 1000, converts through 3 and has a margin of 500, and 4 has a lot size of 0.
  dt::ScopedInstruments instruments{{dt::Instrument(1, 0.0001, 100000, 0, false, 1000),
                                     dt::Instrument(2, 0.01, 1000, 3, false, 500), dt::Instrument(3, 0.0001, 100000),
                                     dt::Instrument(4, 0.0001, 0)}};
  std::shared_ptr<dt::CountingSubscriptions> counts = std::make_shared<dt::CountingSubscriptions>();
  dt::ScopedSubscriptions installed{counts};
  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
};

}  // namespace

TEST_F(TableTasksTest, TradesAreValuedAtTheRateTheyWouldCloseAt) {
  TradesTask task;
  const auto view = View();
  // Attached before the delivery, so that the table's arrival already sends the window its first
  // message.
  task.attach(view->handle());
  auto sell = Trade(1, 0, 1, 1.3000);
  // These values make a trailing stop 20 points away from the rate. The old level of 1.3100 is far
  // above the new one, so it has room to fall.
  sell.STATUS = 1;
  sell.TRAIL = 2;
  sell.STOP = 20;
  sell.PEAK = 1.3100;
  auto converted = Trade(2, 1, 1, 110.00);
  // A marker: the ticks below hold no rate for instrument 3, through which this trade converts, so
  // the 7 must survive the recalculation.
  converted.PL = 7;
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Trade(1, 1, 2, 1.2000), sell, converted})));
  ASSERT_EQ(view->Count(), 1u);
  EXPECT_EQ(view->Messages()[0].message, view_msg::kTrades);

  // Bid and ask differ by 3 points, so a trade valued at the wrong side of the rate would fail the
  // checks.
  const auto ticks = dt::TableOf({Tick(1, 1.2010, 1.2013), Tick(2, 110.10, 110.13)});
  task.notifyFreshRates(&ticks, &ticks);
  const auto& trades = *task.currentTable();
  EXPECT_DOUBLE_EQ(trades.at(0).CLOSERATE, 1.2010) << "a buy closes at the bid";
  // 2 lots of 100000 times the rise from 1.2000 to the bid of 1.2010.
  EXPECT_NEAR(trades.at(0).PL, 200, 1e-6);
  EXPECT_DOUBLE_EQ(trades.at(1).CLOSERATE, 1.2013) << "a sell closes at the ask";
  EXPECT_NEAR(trades.at(1).PL, 100000 * (1.3000 - 1.2013), 1e-6);
  // The ask of 1.2013 plus 20 points of 0.0001 is 1.2033, which is below 1.3100 and is therefore
  // taken.
  EXPECT_NEAR(trades.at(1).PEAK, 1.2033, 1e-9) << "the trailing stop follows the rate down";
  EXPECT_DOUBLE_EQ(trades.at(2).PL, 7) << "no rate of its conversion instrument: the profit stays";
  EXPECT_EQ(view->Count(), 1u) << "the window hears of it when the pass ends";
  task.notifyRatesPassEnd();
  EXPECT_EQ(view->Count(), 2u) << "sent again";

  // Instrument 3 is no trade's own instrument here, only the conversion of instrument 2. Its tick
  // alone does not cause the table to be sent.
  const auto others = dt::TableOf({Tick(3, 1.5, 1.6)});
  task.notifyFreshRates(&others, &others);
  task.notifyRatesPassEnd();
  EXPECT_EQ(view->Count(), 2u) << "no tick of its instruments: nothing sent";
  // The view is destroyed before the task, being declared later, so the task must let go of its
  // handle first.
  task.detach(view->handle());
}

// A pass of several rates messages: each message moves the values (a
// trailing stop follows every tick), the window gets the table once, at the
// pass's end, with the last message's values; the account likewise.
TEST_F(TableTasksTest, TheWindowsGetTheRatesOfAPassOnceAtItsEnd) {
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  // Creates the trades task that GetTradesTask returns on the next line, so it has to come first.
  manager.AddBuiltinTasks(platform::ui::kNoWindow);
  TradesTask& task = *manager.GetTradesTask();
  // The test never deletes this task: the raw pointer is handed to the manager, and is not used
  // after Shutdown.
  auto* account = new AccountStateTask(Npp_AccountStatParam());
  manager.AddPermanentTask(account);
  const auto tradesView = View(), accountView = View();
  task.attach(tradesView->handle());
  account->attach(accountView->handle());
  auto sell = Trade(1, 0, 1, 1.3000);
  sell.STATUS = 1;
  sell.TRAIL = 2;
  sell.STOP = 20;
  sell.PEAK = 1.3100;
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({sell})));
  QueryResponse::ACCOUNT_STATE state;
  state.CURRBALANCE = 1000;
  ASSERT_TRUE(dt::Deliver(*account, dt::TableOf({state})));
  // The deliveries above have already sent messages, so the checks below compare with the counts
  // taken here rather than with fixed numbers.
  const std::size_t tradesBefore = tradesView->Count(), accountBefore = accountView->Count();

  // The ask dips to 1.2500 in the middle of the pass and ends at 1.2700.
  for (const double ask : {1.2900, 1.2500, 1.2700}) {
    // The ask alone matters to the sell. Its level goes from 1.3100 to 1.2920, then to 1.2520, and
    // the last message's 1.2720 is refused because a sell's level may not rise.
    const auto ticks = dt::TableOf({Tick(1, ask - 0.0003, ask)});
    manager.BroadcastFreshRates(&ticks, &ticks);
  }
  EXPECT_EQ(tradesView->Count(), tradesBefore) << "nothing sent during the pass";
  EXPECT_EQ(accountView->Count(), accountBefore);
  manager.BroadcastRatesPassEnd();
  EXPECT_EQ(tradesView->Count(), tradesBefore + 1);
  EXPECT_EQ(accountView->Count(), accountBefore + 1);
  const auto& trade = task.currentTable()->at(0);
  EXPECT_DOUBLE_EQ(trade.CLOSERATE, 1.2700) << "the last message's rate";
  EXPECT_NEAR(trade.PEAK, 1.2520, 1e-9) << "the trailing stop followed the dip in the middle";
  EXPECT_NEAR(trade.PL, 100000 * (1.3000 - 1.2700), 1e-6);
  // The trade earns 100000 * 0.0300 = 3000, which on a balance of 1000 makes 4000. This holds only
  // if the account is computed after the trades have taken the last message's rate.
  EXPECT_NEAR(account->currentTable()->at(0).EQUITY, 1000 + 100000 * (1.3000 - 1.2700), 1e-6);

  // No rates came since the last end of pass, so there is no change left to report; a task that
  // did not forget its earlier change would send again.
  manager.BroadcastRatesPassEnd();
  EXPECT_EQ(tradesView->Count(), tradesBefore + 1) << "a pass that changed nothing sends nothing";
  // The windows are detached while the tasks still exist, and the manager is shut down last,
  // before the views go.
  task.detach(tradesView->handle());
  account->detach(accountView->handle());
  manager.Shutdown();
}

TEST_F(TableTasksTest, ActiveTrailingEntryOrdersTrailTheOtherWay) {
  GTCOrdersTask task{Npp_GTCOrdersParam()};
  const auto view = View();
  task.attach(view->handle());
  // For these orders PRICE holds the trailing distance in points, here 20, and PEAK the level that
  // moves.
  const auto order = [](int side, const char* status, int trail, double peak) {
    QueryResponse::GTC o;
    o.INSTRUMENT = 1;
    o.SIDE = side;
    o.STATUS = status;
    o.TRAIL = trail;
    o.PRICE = 20;
    o.PEAK = peak;
    return o;
  };
  // The first two rows must move. The others each miss one condition: the status "Waiting", a
  // TRAIL of 2, and an empty status. Status "Active" and "A" both count as active, and TRAIL 1 and
  // 3 both trail.
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({order(1, "Active", 1, 1.3050), order(0, "A", 3, 1.2900),
                                             order(1, "Waiting", 1, 1.3050), order(1, "A", 2, 1.3050),
                                             order(1, "", 1, 1.3050)})));
  const auto ticks = dt::TableOf({Tick(1, 1.2997, 1.3000)});
  task.notifyFreshRates(&ticks, &ticks);
  const auto& orders = *task.currentTable();
  // 1.3000 + 0.0020 = 1.3020, below the old 1.3050. The sell entry takes the bid: 1.2997 - 0.0020
  // = 1.2977, above the old 1.2900.
  EXPECT_NEAR(orders.at(0).PEAK, 1.3020, 1e-9) << "a buy entry at the ask, its level only falls";
  EXPECT_NEAR(orders.at(1).PEAK, 1.2977, 1e-9) << "a sell entry at the bid, its level only rises";
  for (std::uint32_t i = 2; i < 5; ++i) EXPECT_DOUBLE_EQ(orders.at(i).PEAK, 1.3050) << "order " << i;
  task.notifyRatesPassEnd();
  EXPECT_EQ(view->Count(), 2u);
  // The levels computed from these ticks equal the stored ones, so no row changes and the end of
  // the pass has nothing to send.
  task.notifyFreshRates(&ticks, &ticks);
  task.notifyRatesPassEnd();
  EXPECT_EQ(view->Count(), 2u) << "the same rates move nothing: nothing sent";
  task.detach(view->handle());
}

TEST_F(TableTasksTest, PositionsFollowTheirRateAndOnlyATrailingStopMovesItsPeak) {
  PositionReviewTask task{Npp_PositionReviewParam()};
  // The volume of 200000 is 2 lots of instrument 1. The stop distance SLRATE is 10 points, and the
  // -1 in LIMITEDLOSS is a marker that shows whether the field was computed.
  const auto position = [](const char* side, int instrument, int trail) {
    QueryResponse::POSITION_REVIEW p;
    p.BUYSELL = side;
    p.INSTRUMENT = instrument;
    p.TOTALVOLUME = 200000;
    p.AVERAGERATE = 1.2000;
    p.REALIZEDPL = 50;
    p.STATUS = 1;
    p.TRAIL = trail;
    p.SLRATE = 10;
    p.PEAK = 1.1990;
    p.LIMITEDLOSS = -1;
    return p;
  };
  // TRAIL 1 is a stop that stays, 2 one that trails and 0 none. No window is attached in this
  // test; the columns are computed all the same.
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({position(" BUY ", 1, 1), position("BUY", 1, 2),
                                             position("SELL", 1, 0), position("BUY", 4, 0)})));
  const auto ticks = dt::TableOf({Tick(1, 1.2010, 1.2013), Tick(4, 1.5, 1.6)});
  task.notifyFreshRates(&ticks, &ticks);
  const auto& p = *task.currentTable();
  EXPECT_DOUBLE_EQ(p.at(0).CURRENTRATE, 1.2010) << "long at the bid (blanks around BUY do not count)";
  EXPECT_NEAR(p.at(0).UNREALIZEDPL, 200, 1e-6);
  // The unrealized 200 plus the realized 50 set above.
  EXPECT_NEAR(p.at(0).TOTALPL, 250, 1e-6);
  // 2 lots times the distance from the bid of 1.2010 to the stop level of 1.1990 gives 400.
  EXPECT_NEAR(p.at(0).LIMITEDLOSS, 2 * 100000 * (1.2010 - 1.1990), 1e-6) << "from the stop level";
  EXPECT_DOUBLE_EQ(p.at(0).PEAK, 1.1990) << "a stop that does not trail stays";
  EXPECT_NEAR(p.at(1).PEAK, 1.2000, 1e-9) << "trailing: raised to 1.2010 - 10 points";
  EXPECT_DOUBLE_EQ(p.at(2).CURRENTRATE, 1.2013) << "short at the ask";
  EXPECT_NEAR(p.at(2).UNREALIZEDPL, -2 * 100000 * (1.2013 - 1.2000), 1e-6);
  EXPECT_DOUBLE_EQ(p.at(2).LIMITEDLOSS, -1) << "no trailing stop: no limited loss";
  // Instrument 4 has a lot size of 0, so its volume cannot be divided into lots. The profit stays
  // 0 although the rate moved from 1.2000 to 1.5.
  EXPECT_DOUBLE_EQ(p.at(3).UNREALIZEDPL, 0) << "an instrument without a lot size counts no lots";
}

TEST_F(TableTasksTest, TheAccountIsRevaluedFromTheOpenTrades) {
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  manager.AddBuiltinTasks(platform::ui::kNoWindow);
  auto* account = new AccountStateTask(Npp_AccountStatParam());
  manager.AddPermanentTask(account);
  // Both records start with 1 and 2 in the two funds columns, so a record whose funds are left
  // alone can be told from one recomputed.
  const auto state = [](double debt) {
    QueryResponse::ACCOUNT_STATE a;
    a.CURRBALANCE = 1000;
    a.DEBT = debt;
    a.PRIZE = 10;
    a.SELFFUNDS = 1;
    a.CLUBFUNDS = 2;
    return a;
  };
  ASSERT_TRUE(dt::Deliver(*account, dt::TableOf({state(0), state(100)})));
  const auto ticks = dt::TableOf({Tick(1, 1.2, 1.2)});
  // The trades task exists but has received no table. The account then leaves its columns as
  // delivered instead of counting the profit as 0.
  account->notifyFreshRates(&ticks, &ticks);
  EXPECT_DOUBLE_EQ(account->currentTable()->at(0).EQUITY, 0) << "no trades table yet: nothing computed";

  // The profits are set by hand and hold, because the rates below go to the account task alone and
  // the trades are not revalued.
  auto first = Trade(1, 1, 2, 1.2), second = Trade(2, 0, 3, 110);
  first.PL = 150;
  second.PL = -50;
  ASSERT_TRUE(dt::Deliver(*manager.GetTradesTask(), dt::TableOf({first, second})));
  account->notifyFreshRates(&ticks, &ticks);
  const auto& a = *account->currentTable();
  // The balance of 1000 plus the trades' 150 - 50 = 100, which is also the REVALUE.
  EXPECT_DOUBLE_EQ(a.at(0).EQUITY, 1100);
  EXPECT_DOUBLE_EQ(a.at(0).REVALUE, 100);
  EXPECT_DOUBLE_EQ(a.at(0).USEDMARGIN, 2 * 1000 + 3 * 500);
  // 1100 less the used 3500 gives -2400: the usable margin may be negative and is not cut off at
  // 0.
  EXPECT_DOUBLE_EQ(a.at(0).USABLEMARGIN, 1100 - 3500);
  EXPECT_DOUBLE_EQ(a.at(0).SELFFUNDS, 1) << "no debt: the funds stay";
  EXPECT_DOUBLE_EQ(a.at(0).CLUBFUNDS, 2);
  // With a debt of 100 the funds are divided: 110 + 890 / 4 = 332.5 here, and the remaining 767.5
  // of the equity in SELFFUNDS.
  EXPECT_DOUBLE_EQ(a.at(1).CLUBFUNDS, 100 + 10 + (1100 - 200 - 10) / 4.0);
  EXPECT_DOUBLE_EQ(a.at(1).SELFFUNDS, 1100 - a.at(1).CLUBFUNDS);
  manager.Shutdown();
}

TEST_F(TableTasksTest, SubscriptionsAreHeldOnlyWhileAWindowShowsTheTable) {
  const auto view = View();
  auto trades = std::make_unique<TradesTask>();
  auto orders = std::make_unique<GTCOrdersTask>(Npp_GTCOrdersParam());
  auto positions = std::make_unique<PositionReviewTask>(Npp_PositionReviewParam());
  QueryResponse::GTC order;
  order.INSTRUMENT = 3;
  QueryResponse::POSITION_REVIEW position;
  position.INSTRUMENT = 2;
  // The counts are brought up to date by a delivery, so the test delivers again after it attaches
  // or detaches the window.
  const auto deliverAll = [&] {
    EXPECT_TRUE(dt::Deliver(*trades, dt::TableOf({Trade(1, 1, 1, 1.2), Trade(2, 1, 1, 110)})));
    EXPECT_TRUE(dt::Deliver(*orders, dt::TableOf({order})));
    EXPECT_TRUE(dt::Deliver(*positions, dt::TableOf({position})));
  };
  for (SchedulerTask* task : std::initializer_list<SchedulerTask*>{trades.get(), orders.get(), positions.get()})
    task->attach(view->handle());
  deliverAll();
  EXPECT_EQ(counts->Count(1), 1);
  EXPECT_EQ(counts->Count(2), 2) << "the trade's and the position's instrument";
  // The trade and the position in instrument 2 each need 3 for their conversion, and the pending
  // order is in 3 itself: three holders, three counts.
  EXPECT_EQ(counts->Count(3), 3) << "the order's, and the conversion instrument of the trade and the position";

  for (SchedulerTask* task : std::initializer_list<SchedulerTask*>{trades.get(), orders.get(), positions.get()})
    task->detach(view->handle());
  deliverAll();
  EXPECT_EQ(counts->Count(1), 0) << "no window: nothing held after the next reply";
  EXPECT_EQ(counts->Count(2), 0);
  EXPECT_EQ(counts->Count(3), 0);

  for (SchedulerTask* task : std::initializer_list<SchedulerTask*>{trades.get(), orders.get(), positions.get()})
    task->attach(view->handle());
  deliverAll();
  // The tasks are destroyed with the window still attached. Instrument 3 goes from 3 to 2 with the
  // orders and to 1 with the positions; the trade's conversion holds the last one.
  orders.reset();
  positions.reset();
  EXPECT_EQ(counts->Count(3), 1) << "the pending orders and positions release theirs when they go";
  trades.reset();
  EXPECT_EQ(counts->Count(1), 1) << "the open trades keep theirs counted";
}

TEST_F(TableTasksTest, CacheFilesBelongToOneLogin) {
  const auto trades = dt::TableOf({Trade(1, 1, 2, 1.2), Trade(3, 0, 1, 1.5)});
  {
    dt::ScopedCacheLogin login("");
    TradesTask task;
    ASSERT_TRUE(dt::Deliver(task, trades));
  }
  EXPECT_FALSE(std::filesystem::exists(platform::paths::CacheFolder() / "TRADES.xml")) << "no login: no file";
  {
    // The login has to be set before the task is built, since a new task already holds the data of
    // its cache file, as the last part of this test shows.
    dt::ScopedCacheLogin login("alice");
    TradesTask task;
    EXPECT_FALSE(task.hasData());
    ASSERT_TRUE(dt::Deliver(task, trades));
  }
  EXPECT_TRUE(std::filesystem::exists(platform::paths::CacheFolder() / "ACCOUNTS" / "alice" / "TRADES.xml"));
  {
    // A fresh task under another login must come up empty although alice's file is on the disk by
    // now.
    dt::ScopedCacheLogin login("bob");
    TradesTask task;
    EXPECT_FALSE(task.hasData()) << "another account sees nothing of alice's trades";
  }
  dt::ScopedCacheLogin login("alice");
  TradesTask task;
  // Nothing was delivered to this task: its two trades can come only from the file written under
  // the same login.
  ASSERT_TRUE(task.hasData());
  EXPECT_EQ(task.currentTable()->size(), 2u);

  Npp_AccountStatParam tillToday, fixed;
  tillToday.filter().Period().SetFrom(OleDateTime(2009, 1, 5, 0, 0, 0));
  fixed.filter().Period().SetFrom(OleDateTime(2009, 1, 5, 0, 0, 0));
  fixed.filter().Period().SetTo(false, OleDateTime(2009, 2, 1, 0, 0, 0));
  // With the first argument true the date given does not enter the name, so the file is found
  // again on another day. With false, as above, the end date is part of the name.
  tillToday.filter().Period().SetTo(true, OleDateTime::GetCurrentTime());
  EXPECT_EQ(AccountStateTask(tillToday).cacheFileName(), "ACCOUNT_20090105_today.xml");
  EXPECT_EQ(AccountStateTask(fixed).cacheFileName(), "ACCOUNT_20090105_20090201.xml");
}

TEST(LoginFolderName, NoLoginNamesAPathOrAnotherFolder) {
  // Bytes outside the plain set become % and two hex digits. For ".." escaping the first dot is
  // enough to stop it meaning the parent folder. A % is escaped too, so the login "a%2Fb" gives
  // "a%252Fb" and does not share the folder of "a/b". Cyrillic letters are escaped by their UTF-8
  // bytes, two for each letter.
  const std::pair<const char*, const char*> cases[] = {
      {"1001", "1001"},        {"demo.user", "demo.user"}, {"..", "%2E."},
      {"a/b", "a%2Fb"},        {"a\\b", "a%5Cb"},          {"Ива", "%D0%98%D0%B2%D0%B0"},
      {"x y", "x%20y"},        {"a%b", "a%25b"}};
  for (const auto& [login, folder] : cases) EXPECT_EQ(LoginFolderName(login), folder) << login;
}
