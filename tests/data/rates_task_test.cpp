// The rates task without a server: the merge into the cumulative table, what
// the rates views get, the fresh-rates broadcast to the other tasks, the one
// request per connection, and the latest-rate lookups from other threads.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "data/data_manager.h"
#include "data/dde_quote_server.h"
#include "data/record_writer.h"
#include "data/tasks/rates_task.h"
#include "protocol/session_manager.h"
#include "tests/data/fake_task.h"
#include "tests/data/task_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/recording_view.h"

namespace {

using QueryResponse::TICK;
using testsupport::RecordingView;

double Pips(int) { return 0.0001; }

struct Price {
  int id;
  double bid;
};

// The instruments and bids of a rates table, as a view saw it.
struct Seen {
  std::mutex lock;
  std::vector<std::vector<Price>> tables;
};

class RatesTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QueryResponse::SetPipSizeLookup(&Pips);
    manager.AddPermanentTask(rates);
    manager.SetLatestRates(rates);
  }
  void TearDown() override {
    manager.Shutdown();
    loop->Stop();
    QueryResponse::SetPipSizeLookup(nullptr);
  }

  // A rates message of (instrument, bid) ticks, each with a spread of 3
  // points, as the connection hands it on.
  bool Push(std::initializer_list<Price> ticks) { return rates->dispatchReply(Message(ticks)); }
  static CCommand<>* Message(std::initializer_list<Price> ticks) {
    Npp_Table<TICK> table;
    for (const Price& p : ticks) {
      TICK tick;
      tick.InstrumentId = p.id;
      tick.Bid = p.bid;
      tick.Ask = p.bid + 0.0003;
      table.pushBack(tick);
    }
    auto* reply = new CCommand<ctResponse, cmdRates>();
    EXPECT_TRUE(WriteRatesReply(table, &Pips, *reply));
    return reply;
  }
  std::unique_ptr<RecordingView> View(const std::shared_ptr<Seen>& seen) {
    return std::make_unique<RecordingView>(loop, [seen](platform::ui::UINT, platform::ui::LPARAM lparam) {
      const auto& table = *view_msg::TableOf<TICK>(lparam);
      std::vector<Price> prices;
      for (const TICK& t : table) prices.push_back({t.InstrumentId, t.Bid});
      std::lock_guard lock(seen->lock);
      seen->tables.push_back(prices);
      return static_cast<int>(table.size());
    });
  }
  static std::vector<int> Ids(const std::vector<Price>& prices) {
    std::vector<int> ids;
    for (const Price& p : prices) ids.push_back(p.id);
    return ids;
  }
  // Instruments and bids (rounded to the point) of a table as a view saw it.
  using Bidded = std::vector<std::pair<int, double>>;
  static Bidded Bids(const std::vector<Price>& prices) {
    Bidded out;
    for (const Price& p : prices) out.emplace_back(p.id, std::round(p.bid * 1e4) / 1e4);
    return out;
  }

  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
  SessionManager offline;  // never connected
  DataManager manager{std::make_shared<ManualDataClock>(), &offline};
  RatesTask* rates = new RatesTask();  // owned by the manager
};

// Records the two tables of every fresh-rates call.
class FreshRatesRecorder : public datatest::FakeTask {
 public:
  explicit FreshRatesRecorder(datatest::FakeLog& log) : FakeTask(77, log) {}
  void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) override {
    std::vector<int> fresh, all;
    for (const TICK& t : *newTicks) fresh.push_back(t.InstrumentId);
    for (const TICK& t : *allRates) all.push_back(t.InstrumentId);
    calls.emplace_back(fresh, all);
  }
  std::vector<std::pair<std::vector<int>, std::vector<int>>> calls;
};

}  // namespace

TEST_F(RatesTaskTest, TheViewGetsTheCumulativeTableInIdOrderWithTheLatestPrices) {
  const auto seen = std::make_shared<Seen>();
  const auto view = View(seen);
  rates->attach(view->handle());
  rates->initNewViews();
  EXPECT_EQ(view->Count(), 0u) << "no data before the first message";
  rates->execute();  // offline: counted, nothing sent

  ASSERT_TRUE(Push({{12, 1.2000}, {3, 1.3000}, {7, 1.7000}}));
  ASSERT_TRUE(Push({{3, 1.3100}}));
  ASSERT_TRUE(Push({{5, 1.5000}, {5, 1.5100}}));  // two ticks of one instrument: the later wins
  // After 5 moved in before them, 7 and 12 are still found in their new places.
  ASSERT_TRUE(Push({{12, 1.2200}, {7, 1.7200}}));
  ASSERT_EQ(view->Count(), 4u);
  const auto messages = view->Messages();
  EXPECT_EQ(messages[0].wparam, 0u);
  {
    std::lock_guard lock(seen->lock);
    EXPECT_EQ(Ids(seen->tables[0]), (std::vector<int>{3, 7, 12}));
  EXPECT_EQ(Ids(seen->tables[1]), (std::vector<int>{3, 7, 12})) << "the whole table, not the message's tick";
  EXPECT_NEAR(seen->tables[1][0].bid, 1.3100, 1e-9) << "the later price of 3";
  EXPECT_NEAR(seen->tables[1][1].bid, 1.7000, 1e-9) << "7 keeps its price";
  EXPECT_EQ(Ids(seen->tables[2]), (std::vector<int>{3, 5, 7, 12}));
    EXPECT_NEAR(seen->tables[2][1].bid, 1.5100, 1e-9);
    ASSERT_EQ(Ids(seen->tables[3]), (std::vector<int>{3, 5, 7, 12}));
    EXPECT_NEAR(seen->tables[3][0].bid, 1.3100, 1e-9);
    EXPECT_NEAR(seen->tables[3][1].bid, 1.5100, 1e-9);
    EXPECT_NEAR(seen->tables[3][2].bid, 1.7200, 1e-9);
    EXPECT_NEAR(seen->tables[3][3].bid, 1.2200, 1e-9);
  }

  const auto late = View(seen);
  rates->attach(late->handle());
  rates->initNewViews();
  ASSERT_EQ(late->Count(), 1u);
  EXPECT_EQ(late->Messages()[0].wparam, 1u) << "a late window gets the whole table at once";
  EXPECT_EQ(late->Messages()[0].rows, 4);
}

// A pass of several messages first gives the windows every tick of the
// pass in arrival order, the first message's too, also when a refused reply
// came between them; a pass of one message gives the cumulative table only.
TEST_F(RatesTaskTest, APassOfSeveralMessagesGivesEveryTickInOrderBeforeTheTable) {
  const auto seen = std::make_shared<Seen>();
  const auto view = View(seen);
  rates->attach(view->handle());
  rates->initNewViews();
  rates->execute();  // offline: counted, nothing sent

  const auto pass = [&](std::vector<CCommand<>*> replies) {
    std::vector<std::unique_ptr<CCommand<>>> owned;
    for (CCommand<>* reply : replies) owned.emplace_back(reply);
    return rates->dispatchMessages(std::move(owned));
  };
  auto* refused = new CCommand<ctResponse, cmdRates>();
  refused->SetStatus(5);
  ASSERT_TRUE(pass({Message({{4, 1.4000}, {2, 1.2000}}), refused, Message({{2, 1.2100}, {9, 1.9000}})}));
  ASSERT_TRUE(pass({Message({{9, 1.9100}})}));
  ASSERT_TRUE(pass({Message({{4, 1.4100}}), Message({{4, 1.4200}})}));

  const auto messages = view->Messages();
  ASSERT_EQ(messages.size(), 5u);
  const std::vector<platform::ui::UINT> kinds = {RatesTask::kFreshTicks, view_msg::kTable, view_msg::kTable,
                                                 RatesTask::kFreshTicks, view_msg::kTable};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(messages[i].message, kinds[i]) << "message " << i;
  std::lock_guard lock(seen->lock);
  EXPECT_EQ(Bids(seen->tables[0]), (Bidded{{4, 1.4}, {2, 1.2}, {2, 1.21}, {9, 1.9}}));
  EXPECT_EQ(Bids(seen->tables[1]), (Bidded{{2, 1.21}, {4, 1.4}, {9, 1.9}}));
  EXPECT_EQ(Bids(seen->tables[2]), (Bidded{{2, 1.21}, {4, 1.4}, {9, 1.91}}));
  EXPECT_EQ(Bids(seen->tables[3]), (Bidded{{4, 1.41}, {4, 1.42}})) << "nothing of an earlier pass";
  EXPECT_EQ(Bids(seen->tables[4]), (Bidded{{2, 1.21}, {4, 1.42}, {9, 1.91}}));
}

// Paced windows: the first pass tells the windows at once; passes that come
// before the time is up are merged, and the windows (and every task's pass
// end) hear of them together when it is, without another message: every
// tick in order, then the latest table.
TEST_F(RatesTaskTest, PacedWindowsHearOfThePassesBetweenTellingsTogether) {
  const auto seen = std::make_shared<Seen>();
  const auto view = View(seen);
  rates->attach(view->handle());
  rates->initNewViews();
  rates->execute();  // offline: counted, nothing sent
  struct PassEnds : datatest::FakeTask {
    using FakeTask::FakeTask;
    void notifyRatesPassEnd() override { ++ends; }
    int ends = 0;
  };
  static datatest::FakeLog log;  // outlives the task, which the manager deletes after the test
  auto* task = new PassEnds(78, log);
  manager.AddPermanentTask(task);

  manager.SetWindowsEveryMs(60000);
  ASSERT_TRUE(Push({{4, 1.4000}}));
  EXPECT_EQ(view->Count(), 1u) << "the first pass is told at once";
  EXPECT_EQ(task->ends, 1);
  ASSERT_TRUE(Push({{4, 1.4100}, {2, 1.2000}}));
  ASSERT_TRUE(Push({{2, 1.2100}}));
  rates->waitResponse(0);
  EXPECT_EQ(view->Count(), 1u) << "not before the time is up";
  EXPECT_EQ(task->ends, 1);
  EXPECT_GT(rates->msUntilNextPass(), 0) << "the data manager's thread wakes when it is up";
  EXPECT_LE(rates->msUntilNextPass(), 60000);

  manager.SetWindowsEveryMs(0);  // the time is up
  EXPECT_EQ(rates->msUntilNextPass(), 0);
  rates->waitResponse(0);
  const auto messages = view->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].message, RatesTask::kFreshTicks);
  EXPECT_EQ(messages[2].message, view_msg::kTable);
  EXPECT_EQ(task->ends, 2);
  EXPECT_EQ(rates->msUntilNextPass(), SchedulerTask::kNoDeadline) << "told: only a message needs a pass";
  std::lock_guard lock(seen->lock);
  EXPECT_EQ(Bids(seen->tables[1]), (Bidded{{4, 1.41}, {2, 1.2}, {2, 1.21}}));
  EXPECT_EQ(Bids(seen->tables[2]), (Bidded{{2, 1.21}, {4, 1.41}}));
}

TEST_F(RatesTaskTest, EveryTaskHearsOfEachMessageWithItsTicksAndTheWholeTable) {
  datatest::FakeLog log;
  auto* recorder = new FreshRatesRecorder(log);
  manager.AddPermanentTask(recorder);
  ASSERT_TRUE(Push({{4, 1.1}}));
  EXPECT_TRUE(recorder->calls.empty()) << "before the rates were asked for, a message merges nothing";
  EXPECT_TRUE(rates->allRates().empty());

  rates->execute();
  ASSERT_TRUE(Push({{9, 1.1}, {2, 1.2}}));
  ASSERT_TRUE(Push({{9, 1.3}}));
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[0].first, (std::vector<int>{9, 2}));
  EXPECT_EQ(recorder->calls[0].second, (std::vector<int>{2, 9}));
  EXPECT_EQ(recorder->calls[1].first, (std::vector<int>{9}));
  EXPECT_EQ(recorder->calls[1].second, (std::vector<int>{2, 9}));

  auto* refused = new CCommand<ctResponse, cmdRates>();
  refused->SetStatus(5);
  EXPECT_FALSE(rates->dispatchReply(refused));
  EXPECT_EQ(recorder->calls.size(), 2u) << "a refused message changes nothing";
  EXPECT_EQ(rates->allRates().size(), 2u);
}

TEST_F(RatesTaskTest, TheRatesAreAskedForOnceWhileTheConnectionStaysTheSame) {
  EXPECT_TRUE(rates->isDue());
  rates->execute();
  EXPECT_EQ(rates->executionCount(), 1);
  EXPECT_FALSE(rates->isDue()) << "no trading connection: nobody to ask";
  manager.DoRefreshAll();
  EXPECT_FALSE(rates->isDue()) << "a refresh does not ask again";
  EXPECT_EQ(rates->name(), "Npp_RatesParam");
  EXPECT_TRUE(rates->matches(ViewTaskKey(Npp_RatesParam(), task_kind::kRates)));
  EXPECT_FALSE(rates->matches(ViewTaskKey(Npp_TickParams(3), task_kind::kTick)));
}

TEST_F(RatesTaskTest, PricesFromOtherThreadsReachTheTableOnlyOnTheDataManagersThread) {
  rates->execute();
  ASSERT_TRUE(Push({{1, 1.1000}, {2, 1.2000}}));
  std::thread other([this] {
    EXPECT_TRUE(rates->setLatestPrices(1, 1.1111, 1.1114));
    EXPECT_FALSE(rates->setLatestPrices(8, 1, 1)) << "never had a tick";
  });
  other.join();
  TICK tick;
  ASSERT_TRUE(rates->latestTick(1, tick));
  EXPECT_NEAR(tick.Bid, 1.1111, 1e-9) << "the lookups see the new price at once";
  EXPECT_NEAR(rates->allRates().at(0).Bid, 1.1000, 1e-9) << "the table a view may be reading stays";
  rates->waitResponse(0);  // the next pass
  EXPECT_NEAR(rates->allRates().at(0).Bid, 1.1111, 1e-9);
  EXPECT_NEAR(rates->allRates().at(0).Ask, 1.1114, 1e-9);
  EXPECT_FALSE(rates->latestTick(8, tick));

  double bid = 0, ask = 0;
  ASSERT_TRUE(manager.GetBidAsk(2, bid, ask)) << "the data manager's lookups read the rates task";
  EXPECT_NEAR(bid, 1.2, 1e-9);
}

TEST(RatesTaskBuiltIn, TheClientDataConvertsProfitsWithTheRatesOfTheRatesTask) {
  testsupport::ScopedHome home;
  const datatest::ScopedInstruments instruments{
      {datatest::Instrument(5, 0.01, 1000, 2), datatest::Instrument(2, 0.01, 1000)}};
  const auto counts = std::make_shared<datatest::CountingSubscriptions>();
  const datatest::ScopedSubscriptions installed(counts);
  counts->Subscribe(2, false);
  QueryResponse::SetPipSizeLookup(&Pips);
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  manager.AddBuiltinTasks(platform::ui::kNoWindow);
  EXPECT_DOUBLE_EQ(ClientData::instance().PLConversionRate(5), 1) << "no rate yet";
  RatesTask& rates = *manager.GetRatesTask();
  rates.execute();
  Npp_Table<TICK> ticks;
  TICK tick;
  tick.InstrumentId = 2;
  tick.Bid = 1.4997;
  tick.Ask = 1.5;
  ticks.pushBack(tick);
  auto* reply = new CCommand<ctResponse, cmdRates>();
  ASSERT_TRUE(WriteRatesReply(ticks, &Pips, *reply));
  ASSERT_TRUE(rates.dispatchReply(reply));
  EXPECT_NEAR(ClientData::instance().PLConversionRate(5), 1.5, 1e-9) << "the ask of its conversion instrument";
  manager.Shutdown();
  EXPECT_DOUBLE_EQ(ClientData::instance().PLConversionRate(5), 1) << "the look-up goes with the data manager";
  QueryResponse::SetPipSizeLookup(nullptr);
}

TEST_F(RatesTaskTest, DdeClientsAreAdvisedAfterEveryMerge) {
  int advises = 0;
  double seen = 0;
  EXPECT_EQ(DdeQuoteServer::Global().PostAdvise(), 0) << "no server started";
  DdeQuoteServer::Global().SetAdvise([&](DdeQuoteServer::TopicHandle topic, DdeQuoteServer::ItemHandle item,
                                         unsigned& error) {
    EXPECT_EQ(topic, nullptr) << "every topic";
    EXPECT_EQ(item, nullptr) << "every item";
    ++advises;
    // The advised clients ask for the rate at once: it is the new one.
    QueryResponse::TICK tick;
    if (rates->latestTick(1, tick)) seen = tick.Bid;
    error = 0x4005;
    return advises == 1 ? 1 : 0;
  });
  ASSERT_TRUE(Push({{1, 1.1}}));
  EXPECT_EQ(advises, 0) << "nothing merged before the rates were asked for";
  rates->execute();
  ASSERT_TRUE(Push({{1, 1.1}}));
  EXPECT_NEAR(seen, 1.1, 1e-9);
  ASSERT_TRUE(Push({{1, 1.2}}));
  EXPECT_EQ(advises, 2);
  EXPECT_NEAR(seen, 1.2, 1e-9) << "not the rate before the merge";
  EXPECT_EQ(DdeQuoteServer::Global().LastError(), 0x4005u) << "the failed advise's error is kept";
  DdeQuoteServer::Global().SetAdvise(nullptr);
}

// A burst of messages taken in one pass wakes the DDE quote server's thread
// once: one advise, after the pass's last merge, whatever the pass holds.
TEST_F(RatesTaskTest, APassAdvisesTheDdeClientsOnceAfterItsLastMerge) {
  std::vector<double> seen;  // the rate the clients read at each advise
  DdeQuoteServer::Global().SetAdvise([&](DdeQuoteServer::TopicHandle, DdeQuoteServer::ItemHandle, unsigned&) {
    QueryResponse::TICK tick;
    seen.push_back(rates->latestTick(1, tick) ? tick.Bid : 0);
    return 1;
  });
  rates->execute();
  const auto pass = [&](std::vector<CCommand<>*> replies) {
    std::vector<std::unique_ptr<CCommand<>>> owned;
    for (CCommand<>* reply : replies) owned.emplace_back(reply);
    return rates->dispatchMessages(std::move(owned));
  };
  std::vector<CCommand<>*> burst;
  for (int i = 0; i < 50; ++i) burst.push_back(Message({{1, 1.1000 + i * 0.0001}, {2, 1.2}}));
  auto* refused = new CCommand<ctResponse, cmdRates>();
  refused->SetStatus(5);
  struct Case {
    const char* what;
    std::vector<CCommand<>*> messages;
    std::size_t advises;  // so far
    double bid;           // the last advise's
  } cases[] = {
      {"a burst of fifty messages", burst, 1, 1.1049},
      {"a pass of one", {Message({{1, 1.3}})}, 2, 1.3},
      {"a refused reply after a message", {Message({{1, 1.4}}), refused}, 3, 1.4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(pass(std::move(c.messages)));
    ASSERT_EQ(seen.size(), c.advises);
    EXPECT_NEAR(seen.back(), c.bid, 1e-9) << "the pass's last price";
  }
  // A pass that merged nothing has nothing to tell the clients.
  auto* alone = new CCommand<ctResponse, cmdRates>();
  alone->SetStatus(5);
  pass({alone});
  EXPECT_EQ(seen.size(), 3u);
  DdeQuoteServer::Global().SetAdvise(nullptr);
}
