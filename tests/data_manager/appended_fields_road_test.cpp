// A server that writes a field more than this terminal knows: every frame
// it sends, replies and pushes alike, carries four bytes after the last
// field of its payload. Each is read by the fields the terminal knows, as
// from a server that writes none: the logon, the instruments, the trading
// tables and the account, a chart, rates and events pushed, a profile
// value and its write, the password changes, an order and a quote. Nothing
// is taken as lost on the way.
#include <memory>
#include <string>

#include "chart/bars/bar_series.h"
#include "data/client_requests.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "data/tasks/table_tasks.h"
#include "protocol/request_commands.h"
#include "tests/data/task_test_support.h"
#include "tests/data_manager/road_fixture.h"

using namespace roadtest;
using testsupport::RecordingView;
namespace ui = platform::ui;

// Named: the suite is built as one unit with the other road tests.
namespace appended_road {

const char* kAppendingServer = R"(
instrument 3 GBP/USD pips=0.0001 bid=1.2650 ask=1.2654 lot=100000
balance 1001 100000
profile 1001 NEWS_FILTER "markets"
row 122 ID=5001 INSTRUMENT=1 SIDE=1 LOTS=1 OPENRATE=1.2 OPENTIME="2009-03-02 10:15:00"
row 122 ID=5002 INSTRUMENT=3 SIDE=0 LOTS=2 OPENRATE=1.3 OPENTIME="2009-03-02 11:15:00"
row 119 ID=601 INSTRUMENT=1 SIDE=1 LOTS=1 PRICE=1.1 STATUS=Active
row 133 ACCOUNT=123456 CURRBALANCE=10000
fault * append=4 count=1000000
)";

double Pips(int) { return 0.0001; }

// A one-command request of the test's own making, for the commands the data
// layer has no query class for.
template <class Command>
class CommandQuery : public Npp_Query {
 public:
  CCommand<>* request() override { return &m_command; }
  Command& command() { return m_command; }

 private:
  Command m_command;
};

class AppendingServerRoad : public Road {
 protected:
  AppendingServerRoad() : Road(kAppendingServer) {}
  void SetUp() override {
    QueryResponse::SetPipSizeLookup(&Pips);
    Road::SetUp();
  }
  void TearDown() override {
    Road::TearDown();
    QueryResponse::SetPipSizeLookup(nullptr);
  }

  template <class T>
  static int Rows(ui::UINT, ui::LPARAM lparam) {
    return static_cast<int>(view_msg::TableOf<T>(lparam)->size());
  }
  template <class T>
  std::unique_ptr<RecordingView> TableView() {
    return std::make_unique<RecordingView>(loop, &AppendingServerRoad::Rows<T>);
  }
  int Appended() const {
    int n = 0;
    for (const std::string& line : server.LogLines())
      n += line.find("given 4 bytes after its fields as scripted") != std::string::npos ? 1 : 0;
    return n;
  }
};

template <class P>
ViewTaskKey Key(int kind) {
  return ViewTaskKey(P(), kind);
}

TEST_F(AppendingServerRoad, EveryReplyAndPushIsReadByTheFieldsTheTerminalKnows) {
  // The logon went through SetUp.
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_TRUE(server.WaitForLog("the reply to command 3 given 4 bytes after its fields", kTimeout));

  InstrumentList instruments;
  ASSERT_TRUE(instruments.LoadFromServer(session));
  ASSERT_TRUE(instruments.GetById(3));
  EXPECT_EQ(instruments.GetById(3)->m_imm, 100000);

  // The trading tables, the account, a chart, the rates stream.
  const auto mainWindow = std::make_unique<RecordingView>(loop);
  const auto trades = TableView<QueryResponse::TRADES>(), orders = TableView<QueryResponse::GTC>(),
             account = TableView<QueryResponse::ACCOUNT_STATE>(), rates = TableView<QueryResponse::TICK>();
  const auto chart = std::make_unique<RecordingView>(loop, [](ui::UINT message, ui::LPARAM lparam) {
    return message == view_msg::kChartBars ? (*ChartBarsOf(lparam))->count() : -1;
  });
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Attach(trades->handle(), Key<Npp_TradesParam>(task_kind::kTrades));
  manager.Attach(orders->handle(), Key<Npp_GTCOrdersParam>(task_kind::kPendingOrders));
  manager.Attach(account->handle(), Key<Npp_AccountStatParam>(task_kind::kAccount));
  manager.Attach(rates->handle(), Key<Npp_RatesParam>(task_kind::kRates));
  Npp_ChartParams bars;
  bars.m_instrument = 1;
  bars.m_period = 5;
  bars.m_barsCount = 30;
  manager.Attach(chart->handle(), ViewTaskKey(bars, task_kind::kChart));
  ASSERT_TRUE(PassUntil([&] {
    return trades->Count() && orders->Count() && account->Count() && rates->Count() && chart->Count();
  }));
  EXPECT_EQ(trades->Messages().back().rows, 2);
  EXPECT_EQ(orders->Messages().back().rows, 1);
  EXPECT_EQ(account->Messages().back().rows, 1);
  EXPECT_EQ(chart->Messages().back().rows, 30);

  // A pushed rate reaches the rates view; a pushed event asks the trades
  // again, and their answer comes.
  const std::size_t ratesSeen = rates->Count();
  server.PushTicks({{3, 1.2651, 1.2655}});
  ASSERT_TRUE(PassUntil([&] { return rates->Count() > ratesSeen; }));
  const std::size_t tradesSeen = trades->Count();
  server.PushSysEvent(3, 0);
  ASSERT_TRUE(PassUntil([&] { return trades->Count() > tradesSeen; }));
  EXPECT_EQ(trades->Messages().back().rows, 2);

  // A profile value and its write.
  CommandQuery<CCommand<ctRequest, cmdGetUserProfile>> read;
  read.command().SetKey("NEWS_FILTER");
  const auto value = RequestTable<QueryResponse::USER_PROFILE_VALUE>(session, read, kTimeout);
  ASSERT_TRUE(value.hasRecords());
  EXPECT_EQ((*value.Get())[0].Value, "markets");
  UserProfileWriteQuery write("1,3");
  EXPECT_FALSE(RequestTable<QueryResponse::USER_PROFILE_VALUE>(session, write, kTimeout).IsNull());

  // The password changes the server accepts are told as accepted.
  UpdateUserInfoQuery update;
  for (const char* text : {"a@b.c", "Ann", "Lee", "", "123", "4567", "secret2"}) update.AddParam(text);
  EXPECT_FALSE(RequestTable<ResultRecord>(session, update, kTimeout).IsNull());
  AccessPasswordsQuery access;
  access.AddParam("trade1").AddParam("view1");
  EXPECT_FALSE(RequestTable<EmptyRecord>(session, access, kTimeout).IsNull());

  // An order filled and a quote offered.
  CommandQuery<CCommand<ctRequest, cmdOrder>> order;
  order.command().GetRecord() = OrderRecord{3, 1, 1.2654, 1, -1, -1, 0, 0, 35937.0, 0, 0, 1, 0};
  const auto filled = RequestTable<QueryResponse::ORDER_STATUS>(session, order, kTimeout);
  ASSERT_TRUE(filled.hasRecords());
  EXPECT_EQ((*filled.Get())[0].Status, 10);
  CommandQuery<CCommand<ctRequest, cmdQuote>> quote;
  quote.command().GetRecord() = QuoteRequestRecord{3, 1, -1, -1, 4, 35937.0, 0, 1, 0};
  const auto offered = RequestTable<QueryResponse::QUOTE_STATUS>(session, quote, kTimeout);
  ASSERT_TRUE(offered.hasRecords());
  EXPECT_EQ((*offered.Get())[0].Status, 3);

  EXPECT_EQ(session.LostFrames(), 0u) << "nothing was taken as lost";
  EXPECT_GE(Appended(), 14);
  for (const char* what : {"an events push given 4 bytes", "a rates push given 4 bytes"})
    EXPECT_TRUE(server.WaitForLog(what, kTimeout)) << what;
}

}  // namespace appended_road
