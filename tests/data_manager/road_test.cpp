// The data manager on its road to the server: views sharing a task and its
// one query, deletion of tasks, refused and lost replies, the cached table
// of an earlier run, the latest-rate lookup, and the reconnect watchdog
// against a dealer that stays silent.
#include <chrono>
#include <thread>

#include "data/online_state.h"
#include "data/tasks/rate_subscriptions.h"
#include "tests/data_manager/road_fixture.h"

using namespace roadtest;
using testsupport::RecordingView;

TEST_F(Road, TwoViewsWithEqualParametersShareOneTaskAndOneQuery) {
  manager.Start();
  const auto a = View(), b = View();
  manager.Attach(a->handle(), SettledKey());
  ASSERT_TRUE(a->WaitForCount(1));
  EXPECT_EQ(a->Messages()[0].wparam, 0u) << "attached before the data: its first table is an update";
  EXPECT_EQ(a->Messages()[0].rows, 2);

  manager.Attach(b->handle(), SettledKey(OleDateTime(2009, 3, 1, 0, 0, 0), {1}));  // another instrument filter
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  ASSERT_EQ(b->Count(), 1u) << "fed in the pass that ran its attach";
  EXPECT_EQ(b->Messages()[0].wparam, 1u);
  EXPECT_EQ(b->Messages()[0].rows, 2);
  EXPECT_EQ(manager.TaskCount(), 1u);
  EXPECT_EQ(Queries(73), 1) << "one server query for both views";

  manager.Attach(b->handle(), SettledKey(OleDateTime(2009, 2, 1, 0, 0, 0)));  // another period: a task of its own
  ASSERT_TRUE(b->WaitForCount(2));
  EXPECT_EQ(manager.TaskCount(), 2u);
  EXPECT_EQ(Queries(73), 2);
}

TEST_F(Road, DetachingTheLastViewLeavesOnlyThePermanentTasks) {
  Npp_SettledParams permanent;
  permanent.filter().Period().SetFrom(OleDateTime(2008, 1, 1, 0, 0, 0));
  manager.AddPermanentTask(new SettledTask(permanent));
  const auto a = View(), b = View();
  manager.Attach(a->handle(), SettledKey());
  manager.Attach(b->handle(), SettledKey());
  ASSERT_TRUE(PassUntil([&] { return a->Count() == 1 && b->Count() == 1; }));
  EXPECT_EQ(manager.TaskCount(), 2u);
  manager.Detach(a->handle(), SettledKey());
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 2u) << "b still uses it";
  manager.Detach(b->handle(), SettledKey());
  manager.Run();
  ASSERT_EQ(manager.TaskCount(), 1u);
  EXPECT_TRUE(Settled()->isPermanent());

  const int queries = Queries(73);
  manager.Attach(a->handle(), SettledKey(OleDateTime(2009, 1, 1, 0, 0, 0)));
  manager.Detach(a->handle(), SettledKey(OleDateTime(2009, 1, 1, 0, 0, 0)));
  manager.Run();
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 1u) << "attach and detach in one pass: made and removed";
  EXPECT_EQ(Queries(73), queries) << "it never asked the server";
}

TEST_F(Road, ARefusedReplyDropsTheTableAndALaterViewGetsNullFlaggedFirst) {
  const auto a = View(), b = View(), c = View();
  manager.Attach(a->handle(), SettledKey());
  ASSERT_TRUE(PassUntil([&] { return a->Count() == 1; }));

  dealer::QueryReply refused;
  refused.number = 73;
  refused.status = 7;
  server.SetQueryReply(refused);
  manager.Refresh(SettledKey());
  ASSERT_TRUE(PassUntil([&] { return Settled()->dispatchCount() == 2; }));
  EXPECT_EQ(Settled()->currentTable(), nullptr);
  EXPECT_EQ(session.GetLastStatus(), 7);
  manager.Run();
  EXPECT_EQ(a->Count(), 1u) << "the windows keep the old data";

  manager.Attach(b->handle(), SettledKey());
  manager.Run();
  ASSERT_EQ(b->Count(), 1u);
  EXPECT_EQ(b->Messages()[0].wparam, 1u);
  EXPECT_TRUE(b->Messages()[0].nullData) << "a window must accept a null table";

  dealer::QueryReply empty;
  empty.number = 73;
  server.SetQueryReply(empty);
  manager.Refresh(SettledKey());
  ASSERT_TRUE(PassUntil([&] { return a->Count() == 2; }));
  EXPECT_EQ(a->Messages()[1].rows, 0) << "an empty table is a table";
  manager.Attach(c->handle(), SettledKey());
  manager.Run();
  ASSERT_EQ(c->Count(), 1u);
  EXPECT_EQ(c->Messages()[0].rows, 0);
}

TEST_F(Road, ALostConnectionIsNoReplyAndKeepsTheTable) {
  const auto a = View(), b = View();
  manager.Attach(a->handle(), SettledKey());
  ASSERT_TRUE(PassUntil([&] { return a->Count() == 1; }));

  dealer::QueryReply slow;
  slow.number = 73;
  slow.delayMs = 3000;
  server.SetQueryReply(slow);
  manager.Refresh(SettledKey());
  ASSERT_TRUE(PassUntil([&] { return Queries(73) == 2; }));
  server.DropConnections();  // the waiting request ends without a reply
  for (int i = 0; i < 5; ++i) manager.Run();
  EXPECT_EQ(Settled()->dispatchCount(), 1);
  ASSERT_NE(Settled()->currentTable(), nullptr);
  manager.Attach(b->handle(), SettledKey());
  manager.Run();
  ASSERT_EQ(b->Count(), 1u);
  EXPECT_EQ(b->Messages()[0].rows, 2) << "the last good table";
}

TEST_F(Road, TheCachedTableOfAnEarlierRunFeedsTheFirstWindowAtOnce) {
  const auto a = View(), b = View();
  manager.Attach(a->handle(), SettledKey());
  ASSERT_TRUE(PassUntil([&] { return a->Count() == 1; }));
  const std::string cacheFile = Settled()->cacheFileName();
  manager.Detach(a->handle(), SettledKey());
  manager.Run();  // the task goes and leaves its table on disk
  ASSERT_TRUE(std::filesystem::exists(*AccountCacheFolder() / cacheFile)) << cacheFile;

  dealer::QueryReply silent;
  silent.number = 73;
  silent.silent = true;
  server.SetQueryReply(silent);
  manager.Attach(b->handle(), SettledKey());
  manager.Run();
  ASSERT_EQ(b->Count(), 1u);
  EXPECT_EQ(b->Messages()[0].wparam, 1u);
  EXPECT_EQ(b->Messages()[0].rows, 2) << "from the cache file, before any reply";
}

TEST_F(Road, WatchdogReconnectsASilentServerAfterTwoSimulatedMinutes) {
  // Settled trades, open trades and system messages go unanswered; the
  // answer to the rates request is the last thing dispatched before the
  // clock moves.
  for (const std::uint32_t number : {73u, 122u, 3001u}) {
    dealer::QueryReply silent;
    silent.number = number;
    silent.silent = true;
    server.SetQueryReply(silent);
  }
  manager.SetReconnector([this] { return reconnector.Reconnect(session); });
  const auto mainWindow = View(), a = View();
  const auto rates = std::make_unique<RecordingView>(loop);
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(a->handle(), SettledKey());
  manager.Attach(rates->handle(), ViewTaskKey(Npp_RatesParam(), task_kind::kRates));
  manager.Start();
  ASSERT_TRUE(server.WaitForLog("query 73", kTimeout));
  ASSERT_TRUE(rates->WaitForCount(1));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  const int logons = Commands(cmdLogon);

  clock->AdvanceSeconds(119);
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  EXPECT_EQ(manager.ReconnectCount(), 0u);
  clock->AdvanceSeconds(2);
  ASSERT_TRUE(mainWindow->WaitForCount(2, kTimeout));
  EXPECT_EQ(mainWindow->Messages()[0].message, view_msg::kConnectionChanged);
  EXPECT_EQ(mainWindow->Messages()[0].wparam, view_msg::kReconnecting) << "not connected through the rounds";
  EXPECT_EQ(mainWindow->Messages()[1].message, view_msg::kConnectionChanged);
  EXPECT_EQ(mainWindow->Messages()[1].wparam, 1u) << "reconnected and logged on";
  EXPECT_EQ(manager.ReconnectCount(), 1u);
  EXPECT_GT(Commands(cmdLogon), logons);
  // The refreshed request leaves on a pass and reaches the dealer a moment
  // later: wait for it to arrive rather than for passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeout);
  while (Queries(73) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  EXPECT_EQ(Queries(73), 2) << "the table task refreshed after the reconnect, once";

  g_online = false;
  clock->AdvanceSeconds(600);
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  g_online = true;
  EXPECT_EQ(manager.ReconnectCount(), 1u) << "never while working offline";
}

// The line closes the trading connection of the logged-on session with no
// request waiting: the watchdog takes it up again at once, not after its
// limit (the clock never moves here), the main window is told of the rounds
// and their end, and the trading tables are asked again, so the open trades
// show what the server holds.
TEST_F(Road, ATradingConnectionClosedByTheLineIsTakenUpAgainAtOnceAndItsTablesAsked) {
  manager.SetReconnector([this] { return reconnector.Reconnect(session); });
  const auto mainWindow = View(), a = View();
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(a->handle(), SettledKey());
  manager.Start();
  ASSERT_TRUE(a->WaitForCount(1, kTimeout));
  ASSERT_TRUE(server.WaitForLog("query 122", kTimeout));
  ASSERT_TRUE(manager.WaitForPass(kTimeout));
  const int trades = Queries(122), logons = Commands(cmdLogon);

  server.DropConnections();
  ASSERT_TRUE(mainWindow->WaitForCount(2, kTimeout));
  EXPECT_EQ(mainWindow->Messages()[0].wparam, view_msg::kReconnecting);
  EXPECT_EQ(mainWindow->Messages()[1].wparam, 1u);
  EXPECT_EQ(manager.ReconnectCount(), 1u);
  EXPECT_GT(Commands(cmdLogon), logons);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeout);
  while (Queries(122) == trades && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(Queries(122), trades) << "the open trades were not asked again";
  EXPECT_TRUE(session.IsConnected());
}

// A trading connection set up anew by another road (a request's own
// connect while the watchdog stands aside, here working offline): the
// tasks are told as after a reconnect and ask their tables again, and the
// main window learns that the terminal is connected.
TEST_F(Road, ARenewalOfTheTradingConnectionByAnotherRoadIsToldAsAReconnect) {
  const auto mainWindow = View();
  manager.AddBuiltinTasks(mainWindow->handle());
  ASSERT_TRUE(PassUntil([&] { return Queries(122) == 1; }));
  for (int i = 0; i < 3; ++i) manager.Run();
  g_online = false;
  server.DropConnections();
  ASSERT_TRUE(PassUntil([&] { return !session.IsConnected(); }));
  manager.RefreshTradingTables();  // its request connects and logs on again
  const bool renewed = PassUntil([&] { return mainWindow->Count() == 1 && Queries(122) == 3; });
  g_online = true;
  ASSERT_TRUE(renewed) << Queries(122);
  EXPECT_EQ(mainWindow->Messages()[0].message, view_msg::kConnectionChanged);
  EXPECT_EQ(mainWindow->Messages()[0].wparam, 1u);
  EXPECT_EQ(manager.ReconnectCount(), 0u) << "the watchdog made no rounds";
  for (int i = 0; i < 5; ++i) manager.Run();
  EXPECT_EQ(Queries(122), 3) << "told once";
}

namespace {

class TableRates : public LatestRates {
 public:
  bool latestTick(int id, QueryResponse::TICK& tick) const override {
    if (id != 1) return false;
    tick = m_tick;
    return true;
  }
  bool setLatestPrices(int id, double bid, double ask) override {
    m_tick.Bid = bid;
    m_tick.Ask = ask;
    return true;
  }
  QueryResponse::TICK m_tick;
};

class NothingSubscribed : public RateSubscriptions {
 public:
  void Subscribe(int, bool) override {}
  void Unsubscribe(int, bool) override {}
  void Publish() override {}
  bool IsSubscribed(int) const override { return false; }
};

}  // namespace

TEST_F(Road, AnUnsubscribedInstrumentsPricesAreAskedOfTheServer) {
  const auto previous = SetRateSubscriptions(std::make_shared<NothingSubscribed>());
  QueryResponse::SetPipSizeLookup([](int) { return 0.0001; });
  TableRates rates;
  rates.m_tick.InstrumentId = 1;
  rates.m_tick.Bid = 1.1;
  manager.SetLatestRates(&rates);
  server.SetInstrumentPrice(1, 1.3001, 1.3004);
  double bid = 0, ask = 0;
  EXPECT_TRUE(manager.GetBidAsk(1, bid, ask));
  EXPECT_NEAR(bid, 1.3001, 0.00051) << "the dealer's price, give or take its walk of 5 points";
  EXPECT_NEAR(ask - bid, 0.0003, 1e-9);
  EXPECT_EQ(rates.m_tick.Ask, ask) << "the rates table takes the fresh prices";
  EXPECT_EQ(Commands(cmdGetRate), 1);
  manager.SetLatestRates(nullptr);
  QueryResponse::SetPipSizeLookup(nullptr);
  SetRateSubscriptions(previous);
}
