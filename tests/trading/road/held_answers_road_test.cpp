// Answers held by the server while the trader works on: the server's events
// keep the trading tables current whatever request still waits. A deposit,
// a pending order's change and a market order all wait for answers held far
// longer than the test looks; the trade the order filled and the order's
// new price reach the views through the events alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "account/core/payment_requests.h"
#include "data/account_cache_folder.h"
#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_support.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/action_views.h"
#include "trading/core/order_requests.h"

namespace ui = platform::ui;

namespace {

const char* kHeldData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100
balance 1001 100000
pending 1001 7001 1 buy 1 1.0700
)";

// Far beyond the few seconds the views are given: only the events can
// bring what the views show.
constexpr int kHeldMs = 120000;
constexpr int kViewsWithinMs = 10000;

int TradeRows(ui::UINT, ui::LPARAM lparam) {
  return static_cast<int>(view_msg::TableOf<QueryResponse::TRADES>(lparam)->size());
}

// The price of pending order 7001 in points (0: not in the table).
int OrderPoints(ui::UINT, ui::LPARAM lparam) {
  for (const QueryResponse::GTC& order : *view_msg::TableOf<QueryResponse::GTC>(lparam))
    if (order.ID == 7001) return static_cast<int>(std::lround(order.PRICE * 10000));
  return 0;
}

// The last table a view was sent shows `value`, within the time given.
bool Shows(const testsupport::RecordingView& view, int value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kViewsWithinMs);
  for (;;) {
    const auto messages = view.Messages();
    if (!messages.empty() && messages.back().rows == value) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class HeldAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kHeldData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
    SetCacheLogin("1001");
    previous = ui::SetDialogHandler(dialogs);
    manager.AddBuiltinTasks(mainWindow.handle());
    manager.Attach(trades.handle(), ViewTaskKey(Npp_TradesParam(), task_kind::kTrades));
    manager.Attach(orders.handle(), ViewTaskKey(Npp_GTCOrdersParam(), task_kind::kPendingOrders));
    manager.Start();
  }
  void TearDown() override {
    // Every wait ends at its next look.
    over = true;
    changeWatch->settled = true;
    for (std::thread& t : waiting) t.join();
    EXPECT_TRUE(trading::WaitForViewRequests(10000));
    manager.Shutdown();
    session.Disconnect();
    loop->Stop();
    ui::SetDialogHandler(previous);
    SetCacheLogin("");
  }

  // A watch whose look ends the wait once the test is over.
  RequestWatch Watch() {
    RequestWatch watch;
    watch.settled = [this] { return over.load(); };
    watch.everyMs = 20;
    return watch;
  }
  // The dealer got `count` requests of the command (and query).
  bool Received(std::uint32_t command, std::uint32_t query, std::size_t count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::size_t n = 0;
      for (const auto& r : server->Requests()) n += r.commandId == command && r.queryNumber == query ? 1 : 0;
      if (n >= count || std::chrono::steady_clock::now() >= deadline) return n >= count;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  testsupport::ScopedHome home;
  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previous;
  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
  testsupport::RecordingView mainWindow{loop};
  testsupport::RecordingView trades{loop, TradeRows};
  testsupport::RecordingView orders{loop, OrderPoints};
  DataManager manager{std::make_shared<ManualDataClock>(), &session};
  std::atomic<bool> over{false};
  // The pending order change's look, which the view request watches.
  std::shared_ptr<trading::AnswerWatchState> changeWatch = std::make_shared<trading::AnswerWatchState>();
  std::atomic<int> answered{0};  // requests whose wait ended
  std::vector<std::thread> waiting;
};

}  // namespace

TEST_F(HeldAnswers, TheServersEventsFillTheTradingTablesWhileAnswersAreHeld) {
  ASSERT_TRUE(Shows(trades, 0));
  ASSERT_TRUE(Shows(orders, 10700));
  server->AddFault({cmdTransparent, 46, dealer::ReplyFault::Delay, kHeldMs});
  server->AddFault({cmdTransparent, 131, dealer::ReplyFault::Delay, kHeldMs});
  server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, kHeldMs});

  waiting.emplace_back([this] {
    account::PaymentContext context;
    context.session = &session;
    context.timeoutMs = kHeldMs;
    context.watch = Watch();
    account::RequestPayment(context, account::PaymentKind::kDeposit, 100);
    ++answered;
  });
  ASSERT_TRUE(Received(cmdTransparent, 46));

  trading::PendingOrderForm change;
  change.ticket = "7001";
  change.price = "1.071";
  change.group = "0";
  change.activation = "0";
  auto query = trading::PendingOrdersRows::Change(change);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GenericQuery>>(query));
  trading::ViewRequestContext context;
  context.session = &session;
  context.timeoutMs = kHeldMs;
  context.watchState = changeWatch;
  context.ended = [this] { ++answered; };
  trading::StartViewRequest(context, std::move(std::get<std::unique_ptr<GenericQuery>>(query)),
                            [](const trading::ViewAnswer& answer) { return trading::PendingChangeResult(answer); });
  ASSERT_TRUE(Received(cmdTransparent, 131));
  // Its own event shows the new price, the deposit's answer still held.
  EXPECT_TRUE(Shows(orders, 10710)) << "the changed order's price";

  waiting.emplace_back([this] {
    trading::OrderRequest order(1, trading::kBuy, 0, 1, -1, -1, trading::kMarketOpen, 0, trading::NoExpiryDate(), 0,
                                0, true, 0);
    RequestTable<QueryResponse::ORDER_STATUS>(session, order, kHeldMs, std::function<void()>(), Watch());
    ++answered;
  });
  ASSERT_TRUE(Received(cmdOrder, 0));
  EXPECT_TRUE(Shows(trades, 1)) << "the filled order's trade";
  EXPECT_EQ(answered.load(), 0) << "an answer came: the views may not have the events to thank";
}
