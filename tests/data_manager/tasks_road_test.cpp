// The tasks against the local dealing server: pushed rates reaching the
// rates view, a server event forcing exactly its tasks, the table caches of
// one run feeding the views of the next run before any traffic, rates that
// resume after the server dropped the connection, and the text tasks with
// their stores.
#include <algorithm>
#include <filesystem>
#include <set>

#include "data/chat_session.h"
#include "data/client_data.h"
#include "data/tasks/chart_task.h"
#include "chart/bars/bar_series.h"
#include "data/tasks/news_tasks.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/table_tasks.h"
#include "platform/paths/paths.h"
#include "tests/data/task_test_support.h"
#include "tests/data_manager/road_fixture.h"

using namespace roadtest;
using testsupport::RecordingView;
namespace dt = datatest;
namespace ui = platform::ui;

namespace {

const char* kTasksData = R"(
instrument 3 GBP/USD pips=0.0001 bid=1.2650 ask=1.2654
instrument 7 AUD/USD pips=0.0001 bid=0.7000 ask=0.7003
instrument 12 NZD/USD pips=0.0001 bid=0.6000 ask=0.6003
row 122 ID=5001 INSTRUMENT=1 SIDE=1 LOTS=1 OPENRATE=1.2 OPENTIME="2009-03-02 10:15:00"
row 122 ID=5002 INSTRUMENT=3 SIDE=0 LOTS=2 OPENRATE=1.3 OPENTIME="2009-03-02 11:15:00"
row 119 ID=601 INSTRUMENT=1 SIDE=1 LOTS=1 PRICE=1.1 STATUS=Active
row 125 INSTRUMENT=1 BUYSELL=BUY TOTALVOLUME=100000 AVERAGERATE=1.2
row 133 ACCOUNT=123456 CURRBALANCE=10000
row 79 ID=701 INSTRUMENT=1 BUYSELL=B LOTS=1
row 79 ID=702 INSTRUMENT=1 BUYSELL=S LOTS=1
row 79 ID=703 INSTRUMENT=3 BUYSELL=S LOTS=1
row 3001 id=1 contents="Маржин-колл" time="2009-03-05 10:15:00"
row 3001 id=2 contents="Second message" time="2009-03-05 10:16:00"
row 21 Id=1 Hd="Markets open higher" St=1 Date="2009-03-05 08:00:00"
row 22 params=12 Id=1 HdId=12 Body="Line one<br>Line two"
row 2003 b=11 nick=ann message="hello" time="2009-03-05 10:00:00"
row 2003 b=12 nick=bob message="hi" time="2009-03-05 10:00:05"
row 2004 user=77 nick=ann colour=FF8000
)";

double Pips(int) { return 0.0001; }

// The ids and bids of the rates tables a view was sent.
struct RatesSeen {
  std::mutex lock;
  std::vector<std::vector<std::pair<int, double>>> tables;
};

class TasksRoad : public Road {
 protected:
  TasksRoad() : Road(kTasksData) {}
  void SetUp() override {
    Road::SetUp();
    QueryResponse::SetPipSizeLookup(&Pips);
    ChatSession::Global().setChatUserId(77);
  }
  void TearDown() override {
    Road::TearDown();
    ClientData::instance().Instruments().SetAwaited(false);
    ChatSession::Global().setChatUserId(0);
    QueryResponse::SetPipSizeLookup(nullptr);
  }

  std::unique_ptr<RecordingView> Plain() { return std::make_unique<RecordingView>(loop); }
  std::unique_ptr<RecordingView> RatesView(const std::shared_ptr<RatesSeen>& seen) {
    return std::make_unique<RecordingView>(loop, [seen](ui::UINT, ui::LPARAM lparam) {
      const auto& table = *view_msg::TableOf<QueryResponse::TICK>(lparam);
      std::vector<std::pair<int, double>> prices;
      for (const auto& t : table) prices.emplace_back(t.InstrumentId, t.Bid);
      std::lock_guard guard(seen->lock);
      seen->tables.push_back(prices);
      return static_cast<int>(prices.size());
    });
  }
  // Rows of whatever table kind the message carries (the account's, the
  // trades' ... all are Npp_Table; the row count is read through the
  // settled table's layout-independent size()).
  template <class T>
  static int Rows(ui::UINT, ui::LPARAM lparam) {
    return static_cast<int>(view_msg::TableOf<T>(lparam)->size());
  }
  template <class T>
  std::unique_ptr<RecordingView> TableView() {
    return std::make_unique<RecordingView>(loop, &TasksRoad::Rows<T>);
  }
  // Query numbers the dealer received, per number.
  std::map<std::uint32_t, int> QueryCounts() const {
    std::map<std::uint32_t, int> counts;
    for (const auto& r : server.Requests())
      if (r.queryNumber != 0) ++counts[r.queryNumber];
    return counts;
  }
  std::vector<std::string> ParamsOfLast(std::uint32_t number) const {
    std::vector<std::string> params;
    for (const auto& r : server.Requests())
      if (r.queryNumber == number) params = r.params;
    return params;
  }

  std::shared_ptr<dt::CountingSubscriptions> counts = std::make_shared<dt::CountingSubscriptions>();
  dt::ScopedSubscriptions installed{counts};
};

template <class P>
ViewTaskKey Key(int kind) {
  return ViewTaskKey(P(), kind);
}

}  // namespace

TEST_F(TasksRoad, PushedRatesReachTheRatesViewInIdOrderWithTheLatestPrices) {
  server.SetProfileValue("1001", "SEND_RATE_INSTRUMENT", "0");  // the answer to the request carries no tick
  manager.SetIdleWaitMs(600000);  // what arrives wakes the thread, nothing else
  const auto mainWindow = Plain();
  const auto seen = std::make_shared<RatesSeen>();
  const auto rates = RatesView(seen);
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(rates->handle(), Key<Npp_RatesParam>(task_kind::kRates));
  manager.Start();
  ASSERT_TRUE(rates->WaitForCount(1)) << "the answer to the rates request";

  server.PushTicks({{12, 0.6001, 0.6004}, {3, 1.2651, 1.2655}, {7, 0.7001, 0.7004}});
  server.PushTicks({{3, 1.2700, 1.2703}});
  ASSERT_TRUE(rates->WaitForCount(3));
  std::lock_guard guard(seen->lock);
  const auto& last = seen->tables.back();
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].first, 3);
  EXPECT_EQ(last[1].first, 7);
  EXPECT_EQ(last[2].first, 12);
  EXPECT_NEAR(last[0].second, 1.2700, 1e-9) << "the later price of 3";
  EXPECT_NEAR(last[2].second, 0.6001, 1e-9);
  EXPECT_EQ(Commands(cmdRates), 1) << "asked once";
}

// A start that got no instrument list awaits the one asked for again: rates
// read without it would have no prices. The stream is asked for all the
// same, its messages taken as the line's life (the watchdog stays quiet)
// and dropped; once the list came it is asked for again, and its answer
// carries every price.
TEST_F(TasksRoad, RatesReadWithoutTheAwaitedInstrumentListAreDroppedAndAskedAgain) {
  // The dealer's market stands still, so the answer carries the data's price
  // however long the test takes.
  server.SetChartNow(OleDateTime(2026, 12, 16, 12, 0, 0).GetDays());
  InstrumentList& instruments = ClientData::instance().Instruments();
  instruments.SetAwaited(true);
  manager.SetReconnector([] { return false; });
  const auto mainWindow = Plain();
  const auto seen = std::make_shared<RatesSeen>();
  const auto rates = RatesView(seen);
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(rates->handle(), Key<Npp_RatesParam>(task_kind::kRates));
  ASSERT_TRUE(PassUntil([&] { return Commands(cmdRates) == 1; }));
  clock->AdvanceSeconds(100);
  server.PushTicks({{3, 1.2651, 1.2655}});
  for (int i = 0; i < 5; ++i) manager.Run();
  clock->AdvanceSeconds(30);
  manager.Run();
  EXPECT_EQ(manager.ReconnectCount(), 0u) << "the rates showed the line alive";
  EXPECT_EQ(rates->Count(), 0u) << "nothing unpriced reached the view";
  EXPECT_EQ(Commands(cmdRates), 1);

  instruments.SetAwaited(false);
  ASSERT_TRUE(PassUntil([&] { return rates->Count() > 0; }));
  EXPECT_EQ(Commands(cmdRates), 2) << "asked again on the same connection";
  std::lock_guard guard(seen->lock);
  const auto& first = seen->tables.front();
  ASSERT_EQ(first.size(), 4u) << "the answer holds every instrument";
  EXPECT_NEAR(first[0].second, 1.2345, 1e-9) << "priced";
}

TEST_F(TasksRoad, AnEventOfType3AsksForTheTradesAndTheOrdersHistoryOnceEach) {
  const auto mainWindow = Plain(), trades = TableView<QueryResponse::TRADES>(),
             history = TableView<QueryResponse::HISTORY>(), settled = TableView<QueryResponse::SETTLED>(),
             orders = TableView<QueryResponse::GTC>();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(trades->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  manager.Attach(history->handle(), Key<Npp_OrdersHistoryParam>(task_kind::kOrdersHistory));
  manager.Attach(settled->handle(), SettledKey());
  manager.Attach(orders->handle(), Key<Npp_GTCOrdersParam>(task_kind::kPendingOrders));
  ASSERT_TRUE(PassUntil([&] { return trades->Count() >= 2 && history->Count() && settled->Count() && orders->Count(); }));
  for (int i = 0; i < 3; ++i) manager.Run();
  const auto before = QueryCounts();
  EXPECT_EQ(trades->Messages().back().rows, 2);
  EXPECT_EQ(history->Messages().back().rows, 3);
  EXPECT_EQ(ParamsOfLast(79).at(0), "0");

  server.PushSysEvent(3, 0);
  ASSERT_TRUE(PassUntil([&] { return QueryCounts()[122] == before.at(122) + 1 && QueryCounts()[79] == before.at(79) + 1; }));
  for (int i = 0; i < 3; ++i) manager.Run();
  auto after = QueryCounts();
  EXPECT_EQ(after[122], before.at(122) + 1);
  EXPECT_EQ(after[79], before.at(79) + 1);
  EXPECT_EQ(after[73], before.at(73)) << "the settled trades are not asked";
  EXPECT_EQ(after[119], before.at(119)) << "nor the pending orders";

  server.PushSysEvent(7, 0);  // no task reacts to this type
  server.PushSysEvent(3, 0);  // a marker that the type-7 event was taken before it
  ASSERT_TRUE(PassUntil([&] { return QueryCounts()[122] == after[122] + 1; }));
  for (int i = 0; i < 3; ++i) manager.Run();
  const auto last = QueryCounts();
  for (const auto& [number, count] : last)
    EXPECT_EQ(count, after[number] + (number == 122 || number == 79 ? 1 : 0)) << "query " << number;
}

TEST_F(TasksRoad, ARefreshOfTheTradingTablesAsksEachOfThemOnceAndNothingElse) {
  // What follows a lost answer: every trading table is asked again, so the
  // views show what the server now holds, and the other tasks stay quiet.
  const auto mainWindow = Plain(), trades = TableView<QueryResponse::TRADES>(),
             history = TableView<QueryResponse::HISTORY>(), settled = TableView<QueryResponse::SETTLED>(),
             orders = TableView<QueryResponse::GTC>(), account = TableView<QueryResponse::ACCOUNT_STATE>(),
             positions = TableView<QueryResponse::POSITION_REVIEW>();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(trades->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  manager.Attach(history->handle(), Key<Npp_OrdersHistoryParam>(task_kind::kOrdersHistory));
  manager.Attach(settled->handle(), SettledKey());
  manager.Attach(orders->handle(), Key<Npp_GTCOrdersParam>(task_kind::kPendingOrders));
  manager.Attach(account->handle(), Key<Npp_AccountStatParam>(task_kind::kAccount));
  manager.Attach(positions->handle(), Key<Npp_PositionReviewParam>(task_kind::kPositionReview));
  ASSERT_TRUE(PassUntil([&] {
    return trades->Count() && history->Count() && settled->Count() && orders->Count() && account->Count() &&
           positions->Count();
  }));
  for (int i = 0; i < 3; ++i) manager.Run();
  const auto before = QueryCounts();

  manager.RefreshTradingTables();
  const std::uint32_t asked[] = {122, 79, 73, 119, 133, 125};
  ASSERT_TRUE(PassUntil([&] {
    const auto now = QueryCounts();
    for (std::uint32_t number : asked)
      if (now.count(number) == 0 || now.at(number) == before.at(number)) return false;
    return true;
  }));
  for (int i = 0; i < 3; ++i) manager.Run();
  for (const auto& [number, count] : QueryCounts()) {
    const bool trading = std::find(std::begin(asked), std::end(asked), number) != std::end(asked);
    EXPECT_EQ(count, before.count(number) ? before.at(number) + (trading ? 1 : 0) : 0) << "query " << number;
  }
}

TEST_F(TasksRoad, LostFramesMakeTheTradingTablesAskAgainAtMostOnceASecondAndLessWhileTheyGoOn) {
  // A frame lost on the trading connection may have carried an answer or a
  // pushed event (a new trade's): the trading tables are asked again at the
  // next pass, so the views show the server's book within seconds. A burst
  // of damaged pushes asks them once, and once more a second later.
  const auto mainWindow = Plain(), trades = TableView<QueryResponse::TRADES>(),
             account = TableView<QueryResponse::ACCOUNT_STATE>(), orders = TableView<QueryResponse::GTC>();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(trades->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  manager.Attach(account->handle(), Key<Npp_AccountStatParam>(task_kind::kAccount));
  manager.Attach(orders->handle(), Key<Npp_GTCOrdersParam>(task_kind::kPendingOrders));
  ASSERT_TRUE(PassUntil([&] { return trades->Count() && account->Count() && orders->Count() && Commands(cmdRates); }));
  for (int i = 0; i < 3; ++i) manager.Run();
  const auto asked = [&](const std::map<std::uint32_t, int>& before, int more) {
    const auto now = QueryCounts();
    for (const std::uint32_t number : {122u, 133u, 119u})
      if (now.at(number) != before.at(number) + more) return false;
    return true;
  };
  const auto damagedPushes = [&](int n) {
    dealer::ReplyFault fault;
    fault.commandId = cmdRates;
    fault.kind = dealer::ReplyFault::Mode;
    fault.count = n;
    server.AddFault(fault);
    const std::uint64_t lost = session.LostFrames();
    for (int i = 0; i < n; ++i) server.PushTicks({{3, 1.2651, 1.2655}});
    return lost + static_cast<std::uint64_t>(n);
  };
  const auto before = QueryCounts();
  EXPECT_EQ(manager.CatchUpCount(), 0u);

  const std::uint64_t lost = damagedPushes(1);
  ASSERT_TRUE(PassUntil([&] { return session.LostFrames() == lost && asked(before, 1); }));
  EXPECT_EQ(manager.CatchUpCount(), 1u);

  // Within the second: counted, not asked yet.
  const std::uint64_t burst = damagedPushes(5);
  ASSERT_TRUE(PassUntil([&] { return session.LostFrames() == burst; }));
  for (int i = 0; i < 5; ++i) manager.Run();
  EXPECT_TRUE(asked(before, 1));
  EXPECT_EQ(manager.CatchUpCount(), 1u);
  clock->AdvanceMs(DataManager::kCatchUpEveryMs);
  ASSERT_TRUE(PassUntil([&] { return asked(before, 2); }));
  for (int i = 0; i < 5; ++i) manager.Run();
  EXPECT_TRUE(asked(before, 2)) << "the burst asked once";
  EXPECT_EQ(manager.CatchUpCount(), 2u);

  // Losses that go on space the catch-ups further apart: the spacing
  // doubled to 2 s with the catch-up just made, then 4 s, 8 s ... up to
  // 30 s; a second inside the spacing asks nothing.
  int catchUps = 2;
  for (const int spacing : {2000, 4000, 8000, 16000, 30000, 30000}) {
    SCOPED_TRACE(spacing);
    const std::uint64_t more = damagedPushes(1);
    ASSERT_TRUE(PassUntil([&] { return session.LostFrames() == more; }));
    clock->AdvanceMs(spacing - 1);
    for (int i = 0; i < 3; ++i) manager.Run();
    EXPECT_EQ(manager.CatchUpCount(), static_cast<std::uint64_t>(catchUps)) << "not before its spacing";
    clock->AdvanceMs(1);
    ASSERT_TRUE(PassUntil([&] { return manager.CatchUpCount() == static_cast<std::uint64_t>(catchUps + 1); }));
    ++catchUps;
  }
  // A quiet spell (no loss for twice the spacing) brings it back to a
  // second: the next loss is caught up with at once, the one after it a
  // second later.
  clock->AdvanceMs(2 * DataManager::kCatchUpMostMs);
  for (int i = 0; i < 3; ++i) manager.Run();
  const std::uint64_t quiet = damagedPushes(1);
  ASSERT_TRUE(PassUntil([&] { return session.LostFrames() == quiet && manager.CatchUpCount() == catchUps + 1u; }));
  damagedPushes(1);
  clock->AdvanceMs(DataManager::kCatchUpEveryMs);
  ASSERT_TRUE(PassUntil([&] { return manager.CatchUpCount() == catchUps + 2u; }));
}

// Rates that come only damaged: each loss has the trading tables asked
// again, and their replies are dispatched, yet no sound rates message comes.
// Once that has gone on for longer than the watchdog's limit it is silence:
// the watchdog reconnects; a moment before, it does not.
TEST_F(TasksRoad, RatesThatComeOnlyDamagedForLongerThanTheLimitAreSilence) {
  manager.SetReconnector([this] { return reconnector.Reconnect(session); });
  manager.SetReconnectLimitMs(30000);
  const auto mainWindow = Plain(), trades = TableView<QueryResponse::TRADES>();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(trades->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  ASSERT_TRUE(PassUntil([&] { return trades->Count() && Commands(cmdRates); }));
  for (int i = 0; i < 3; ++i) manager.Run();
  const auto damagedPush = [&] {
    dealer::ReplyFault fault;
    fault.commandId = cmdRates;
    fault.kind = dealer::ReplyFault::Mode;
    server.AddFault(fault);
    const std::uint64_t lost = session.LostFrames() + 1;
    server.PushTicks({{3, 1.2651, 1.2655}});
    return PassUntil([&] { return session.LostFrames() == lost; });
  };
  ASSERT_TRUE(damagedPush());
  for (int i = 0; i < 3; ++i) manager.Run();
  for (int second = 5; second <= 30; second += 5) {
    clock->AdvanceMs(5000);
    ASSERT_TRUE(damagedPush()) << second;
    for (int i = 0; i < 3; ++i) manager.Run();
  }
  EXPECT_GT(manager.CatchUpCount(), 2u) << "the tables were asked and answered meanwhile";
  EXPECT_EQ(manager.ReconnectCount(), 0u) << "not before the limit";
  // The damaged frame just taken counted for nothing: a millisecond more
  // is past the limit. (A frame pushed now would race the reconnect.)
  clock->AdvanceMs(1);
  ASSERT_TRUE(PassUntil([&] { return manager.ReconnectCount() == 1; }));
  EXPECT_TRUE(session.IsConnected());
}

// The data connection carries no push to show it works: a look-up of its
// whose reply comes damaged each time (asked again twice, then told) while
// the rates flow on the trading connection. Once its replies have come only
// damaged for longer than the watchdog's limit, it is closed and the next
// look-up sets up a new one, whose reply comes whole; the trading
// connection is left as it is. A reply that comes whole in between ends
// such a run.
TEST_F(TasksRoad, ADataConnectionThatDeliversOnlyDamageIsSetUpAnew) {
  manager.SetReconnectLimitMs(30000);
  manager.AddPermanentTask(new RatesTask());
  ASSERT_TRUE(PassUntil([&] { return Commands(cmdRates) == 1; }));
  const auto lookUp = [&](std::uint32_t number) {
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(number);
    return std::unique_ptr<CCommand<>>(session.Request(&query, kTimeout, false));
  };
  const auto damage = [&](int requests) {
    dealer::ReplyFault fault;
    fault.commandId = cmdTransparent;
    fault.queryNumber = 133;
    fault.kind = dealer::ReplyFault::Mode;
    fault.count = 3 * requests;  // each asked twice again
    server.AddFault(fault);
  };
  const auto step = [&](std::uint32_t number) {
    server.PushTicks({{1, 1.2346, 1.2349}});  // the trading connection works
    const bool whole = lookUp(number) != nullptr;
    for (int i = 0; i < 3; ++i) manager.Run();
    return whole;
  };
  ASSERT_TRUE(lookUp(133)) << "the data connection is set up";
  for (int i = 0; i < 3; ++i) manager.Run();
  const ServerConnection::Ptr trading = session.GetConnection(SessionManager::kTradingSlot);
  const int first = session.GetConnection(SessionManager::kDataSlot)->GetConnectionNumber();

  damage(7);
  EXPECT_FALSE(step(133));
  for (int second = 5; second <= 30; second += 5) {
    clock->AdvanceMs(5000);
    EXPECT_FALSE(step(133)) << second;
  }
  EXPECT_EQ(manager.DataRenewals(), 0u) << "not before the limit";
  clock->AdvanceMs(1);
  ASSERT_TRUE(PassUntil([&] { return manager.DataRenewals() == 1; }));
  EXPECT_FALSE(session.GetConnection(SessionManager::kDataSlot)) << "closed";
  ASSERT_TRUE(lookUp(133)) << "a new one carries the look-up";
  EXPECT_NE(session.GetConnection(SessionManager::kDataSlot)->GetConnectionNumber(), first);
  EXPECT_EQ(session.GetConnection(SessionManager::kTradingSlot), trading) << "the trading connection stays";
  EXPECT_EQ(manager.ReconnectCount(), 0u);
  for (int i = 0; i < 3; ++i) manager.Run();

  // Damaged look-ups again, with one whole reply among them.
  damage(6);
  EXPECT_FALSE(step(133));
  for (int second = 5; second <= 30; second += 5) {
    clock->AdvanceMs(5000);
    EXPECT_EQ(step(second == 15 ? 79 : 133), second == 15) << second;
  }
  clock->AdvanceMs(1);
  for (int i = 0; i < 3; ++i) manager.Run();
  EXPECT_EQ(manager.DataRenewals(), 1u) << "a whole reply ended the run";
}

TEST_F(TasksRoad, TheCachesOfARunFeedTheViewsOfAnOfflineRunBeforeAnyTraffic) {
  struct Shown {
    int kind;
    std::unique_ptr<Npp_TaskParams> params;
    std::unique_ptr<RecordingView> online, offline;
    int rows;
  };
  std::vector<Shown> shown;
  const auto add = [&](int kind, std::unique_ptr<Npp_TaskParams> params, RecordingView::RowsOf rows, int count) {
    shown.push_back({kind, std::move(params), std::make_unique<RecordingView>(loop, rows),
                     std::make_unique<RecordingView>(loop, rows), count});
  };
  add(task_kind::kTrades, std::make_unique<Npp_TradesParam>(), &Rows<QueryResponse::TRADES>, 2);
  add(task_kind::kPendingOrders, std::make_unique<Npp_GTCOrdersParam>(), &Rows<QueryResponse::GTC>, 1);
  add(task_kind::kPositionReview, std::make_unique<Npp_PositionReviewParam>(), &Rows<QueryResponse::POSITION_REVIEW>, 1);
  add(task_kind::kAccount, std::make_unique<Npp_AccountStatParam>(), &Rows<QueryResponse::ACCOUNT_STATE>, 1);
  add(task_kind::kOrdersHistory, std::make_unique<Npp_OrdersHistoryParam>(), &Rows<QueryResponse::HISTORY>, 3);
  add(task_kind::kSettled, std::make_unique<Npp_SettledParams>(), &Rows<QueryResponse::SETTLED>, 2);

  const auto mainWindow = Plain();
  manager.AddBuiltinTasks(mainWindow->handle());
  for (Shown& s : shown) manager.Attach(s.online->handle(), ViewTaskKey(*s.params, s.kind));
  ASSERT_TRUE(PassUntil([&] {
    for (const Shown& s : shown)
      if (s.online->Count() == 0 || s.online->Messages().back().rows != s.rows) return false;
    return true;
  }));
  manager.Shutdown();  // the tasks write their caches
  const auto folder = AccountCacheFolder();
  ASSERT_TRUE(folder);
  for (const char* file : {"TRADES.xml", "ORDERS.xml"})
    EXPECT_TRUE(std::filesystem::exists(*folder / file)) << file;

  const int requests = static_cast<int>(server.Requests().size());
  SessionManager offline;  // never connected
  {
    DataManager next(clock, &offline);
    next.AddBuiltinTasks(mainWindow->handle());
    for (Shown& s : shown) next.Attach(s.offline->handle(), ViewTaskKey(*s.params, s.kind));
    next.Run();
    for (const Shown& s : shown) {
      ASSERT_EQ(s.offline->Count(), 1u) << "kind " << s.kind;
      EXPECT_EQ(s.offline->Messages()[0].wparam, 1u);
      EXPECT_EQ(s.offline->Messages()[0].rows, s.rows) << "kind " << s.kind;
    }
    next.Shutdown();
  }
  EXPECT_EQ(static_cast<int>(server.Requests().size()), requests) << "no traffic";

  SetCacheLogin("1002");  // another account
  DataManager other(clock, &offline);
  other.AddBuiltinTasks(mainWindow->handle());
  const auto view = TableView<QueryResponse::TRADES>();
  other.Attach(view->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  other.Run();
  EXPECT_EQ(view->Count(), 0u) << "no trades of the other account";
  other.Shutdown();
}

TEST_F(TasksRoad, RatesResumeAtOnceAfterTheDealerDroppedTheConnection) {
  server.SetProfileValue("1001", "SEND_RATE_INSTRUMENT", "0");
  manager.SetIdleWaitMs(600000);  // a new connection's logon wakes the thread
  manager.SetReconnector([this] { return reconnector.Reconnect(session); });
  const auto mainWindow = Plain();
  const auto seen = std::make_shared<RatesSeen>();
  const auto rates = RatesView(seen);
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(rates->handle(), Key<Npp_RatesParam>(task_kind::kRates));
  manager.Start();
  ASSERT_TRUE(rates->WaitForCount(1));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));

  // No silence to wait for: the closed connection is taken up again at once.
  server.DropConnections();
  ASSERT_TRUE(server.WaitForLog("connection 1: closed", kTimeout));
  const auto reconnected = [&] {
    for (const auto& m : mainWindow->Messages())
      if (m.message == view_msg::kConnectionChanged && m.wparam == 1) return true;
    return false;
  };
  for (int i = 0; i < 100 && !reconnected(); ++i) ASSERT_TRUE(manager.WaitForPass(kTimeout));
  EXPECT_TRUE(reconnected());
  ASSERT_TRUE(rates->WaitForCount(2, kTimeout)) << "the rates were asked for on the new connection";
  EXPECT_EQ(Commands(cmdRates), 2);
  server.PushTicks({{7, 0.7001, 0.7004}});
  ASSERT_TRUE(rates->WaitForCount(3, kTimeout)) << "and flow again";

  // A new session made without the watchdog (the user's reconnect) is asked
  // as well.
  session.Disconnect();
  ASSERT_TRUE(session.SetServer(reconnector.address, reconnector.port, kTimeout));
  ASSERT_TRUE(session.Logon("1001", "secret", 0, nullptr));
  ASSERT_TRUE(rates->WaitForCount(4, kTimeout));
  EXPECT_EQ(Commands(cmdRates), 3);
  manager.RefreshAll();
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  EXPECT_EQ(Commands(cmdRates), 3) << "a refresh does not ask again";
}

TEST_F(TasksRoad, SystemMessagesNewsStoriesAndChatReachTheirViewsAndStores) {
  const auto mainWindow = Plain(), messages = Plain(), news = Plain(), story = Plain(), chat = Plain(),
             users = TableView<QueryResponse::CHAT_USER>();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(messages->handle(), Key<Npp_SysMsgParams>(task_kind::kSysMessages));
  manager.Attach(news->handle(), Key<Npp_NewsParams>(task_kind::kNews));
  manager.Attach(story->handle(), ViewTaskKey(Npp_NewsStoryParams(12), task_kind::kNewsStory));
  manager.Attach(chat->handle(), ViewTaskKey(Npp_ChatParam(5), task_kind::kChatMessages));
  manager.Attach(users->handle(), ViewTaskKey(Npp_ChatUsersParam(5), task_kind::kChatUsers));
  ASSERT_TRUE(PassUntil([&] {
    return mainWindow->Count() == 2 && messages->Count() && news->Count() && story->Count() && chat->Count() &&
           users->Count();
  }));
  EXPECT_EQ(mainWindow->Messages()[0].message, view_msg::kSysMessage) << "each new message is announced";
  EXPECT_EQ(story->Messages()[0].message, view_msg::kNewsStory);
  EXPECT_EQ(story->Messages()[0].wparam, 12u);
  EXPECT_EQ(users->Messages()[0].rows, 1);
  EXPECT_EQ(ParamsOfLast(2003), (std::vector<std::string>{"77", "5", "0"}));
  EXPECT_EQ(ParamsOfLast(2004), (std::vector<std::string>{"77", "5"}));

  server.PushSysEvent(21, 5);  // a message in room 5
  ASSERT_TRUE(PassUntil([&] { return chat->Count() == 2; }));
  EXPECT_EQ(ParamsOfLast(2003), (std::vector<std::string>{"77", "5", "12"})) << "only what follows the last";
  server.PushSysEvent(28, 0);  // a new system message
  ASSERT_TRUE(PassUntil([&] { return messages->Count() == 2; }));
  EXPECT_EQ(ParamsOfLast(3001), (std::vector<std::string>{"2"}));
  EXPECT_EQ(mainWindow->Count(), 2u) << "nothing new to announce";

  const int storyQueries = Queries(22);
  EXPECT_EQ(storyQueries, 1);
  manager.Shutdown();  // the stores and the story are written
  const auto cache = platform::paths::CacheFolder();
  EXPECT_NE(testsupport::ReadFile(cache / "SysMessages.xml").find("Second message"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(cache / "NewsRU.xml").find("Markets open higher"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(cache / "N12.txt"), "     Line one\r\n     Line two");

  DataManager restarted(clock, &session);
  restarted.AddBuiltinTasks(mainWindow->handle());
  const auto again = Plain();
  restarted.Attach(again->handle(), ViewTaskKey(Npp_NewsStoryParams(12), task_kind::kNewsStory));
  for (int i = 0; i < 5; ++i) restarted.Run();
  ASSERT_GE(again->Count(), 1u);
  EXPECT_EQ(again->Messages()[0].message, view_msg::kNewsStory);
  EXPECT_EQ(Queries(22), storyQueries) << "the stored story is not asked for again";
  restarted.Shutdown();
}

// The whole road of a live chart: rates the dealer pushes go through the
// connection, the rates task and its broadcast into the chart task, which
// folds them into the bar being built and asks the server once at the first
// rate of the next bar.
TEST_F(TasksRoad, PushedRatesCarryALiveChartAcrossABarBoundaryWithOneNewRequest) {
  const OleDateTime start(2009, 3, 4, 12, 30, 10);
  server.SetChartNow(start.GetDays());
  const auto mainWindow = Plain();
  const auto chart = std::make_unique<RecordingView>(loop, [](ui::UINT message, ui::LPARAM lparam) {
    return message == view_msg::kChartBars ? (*ChartBarsOf(lparam))->count() : -1;
  });
  manager.AddBuiltinTasks(mainWindow->handle());
  Npp_ChartParams params;
  params.m_instrument = 1;
  params.m_period = 5;
  params.m_barsCount = 300;
  manager.Attach(chart->handle(), ViewTaskKey(params, task_kind::kChart));
  manager.Start();
  ASSERT_TRUE(chart->WaitForCount(1)) << "the chart's first bars";
  EXPECT_EQ(chart->Messages()[0].rows, 300);
  EXPECT_EQ(Commands(cmdChart), 1);

  // Two rates inside the 12:30 bar: folded in, no request.
  server.PushTicksAt(OleDateTime(2009, 3, 4, 12, 31, 0).GetDays(), {{1, 1.3000, 1.3003}});
  server.PushTicksAt(OleDateTime(2009, 3, 4, 12, 34, 59).GetDays(), {{1, 1.2000, 1.2003}});
  ASSERT_TRUE(chart->WaitForCount(3));
  EXPECT_EQ(Commands(cmdChart), 1) << "no request inside the bar";

  // The first rate of the 12:35 bar asks once; the next one does not.
  server.SetChartNow(OleDateTime(2009, 3, 4, 12, 35, 3).GetDays());
  server.PushTicksAt(OleDateTime(2009, 3, 4, 12, 35, 1).GetDays(), {{1, 1.2500, 1.2503}});
  ASSERT_TRUE(server.WaitForLog("chart instrument 1 period 5 count 300 from 2009-03-04 12:30:00", kTimeout));
  server.PushTicksAt(OleDateTime(2009, 3, 4, 12, 36, 0).GetDays(), {{1, 1.2510, 1.2513}});
  ASSERT_TRUE(chart->WaitForCount(6));
  EXPECT_EQ(Commands(cmdChart), 2) << "exactly one new request for the new bar";
}
