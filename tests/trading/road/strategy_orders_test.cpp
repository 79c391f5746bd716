// Automatic strategy orders against the local dealing server: the order
// as sent, a requote confirmed without asking, the trade bound to the
// strategy order, the chart window told, and the fault boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/order_requests.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_orders.h"

using namespace trading;
namespace ui = platform::ui;

namespace {

const char* kStrategyData = R"(
account 1001 secret number=123456 kind=10 access=0
account viewer look number=300 kind=2 access=2
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 margin=100
balance 1001 10000
)";

class StrategyOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kStrategyData);
    ASSERT_TRUE(server);
    previousDialogs = ui::SetDialogHandler(dialogs);
    loop = ui::ThreadMessageLoop::Start();
    chart = ui::CreateWindowHandle(loop, [this](ui::UINT message, ui::WPARAM, ui::LPARAM) {
      if (message == kStrategyOrderDone) ++told;
      return ui::LRESULT{0};
    });
  }
  void TearDown() override {
    EXPECT_TRUE(QuickOrderThread::WaitForAll(5000));
    ui::DestroyWindowHandle(chart);
    loop->Stop();
    ui::SetDialogHandler(previousDialogs);
    session.Disconnect();
    server->Stop();
  }

  QuickOrderContext LogOn(const std::string& login, const std::string& password) {
    EXPECT_TRUE(trading_road::LogonTo(session, *server, login, password, &info));
    QuickOrderContext context;
    context.session = &session;
    context.bidAsk = [](int, double& bid, double& ask) {
      bid = 1.0850;
      ask = 1.0853;
      return true;
    };
    context.lotMultiplier = [this] { return info.IsTenLotKind() ? 10 : 1; };
    context.canTrade = [this] { return info.CanTrade(); };
    context.registry = &registry;
    context.timeoutMs = 5000;
    return context;
  }
  StrategyOrderRequest Request(std::uint8_t side, int quantity) {
    return StrategyOrderRequest{"MA cross", 1, side, quantity, 77, chart};
  }
  std::vector<std::string> Notices() const {
    std::vector<std::string> texts;
    for (const auto& r : dialogs->Records()) texts.push_back(r.text);
    return texts;
  }
  int OrdersSent() const {
    int n = 0;
    for (const auto& r : server->Requests()) n += r.commandId == cmdOrder ? 1 : 0;
    return n;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  Gpp_StrategyOrderRegistry registry;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previousDialogs;
  std::shared_ptr<ui::ThreadMessageLoop> loop;
  ui::WindowHandle chart = ui::kNoWindow;
  std::atomic<int> told{0};
};

}  // namespace

TEST_F(StrategyOrders, AutomaticBuyConfirmsARequoteAndBindsItsTrade) {
  const QuickOrderContext context = LogOn("1001", "secret");
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
  const int id = SubmitStrategyOrder(Request(1, 2), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));

  // Two strategy lots on a tenfold account: 20 lots, at the ask, side 3, no
  // stop or limit.
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_EQ(book.trades.front().lots, 20);
  EXPECT_DOUBLE_EQ(book.trades.front().openRate, 1.0855);
  ASSERT_EQ(book.journal.size(), 1u);
  EXPECT_DOUBLE_EQ(book.journal[0].price, 1.0853);
  EXPECT_EQ(book.journal[0].stop, -1);
  EXPECT_EQ(book.journal[0].limit, -1);
  EXPECT_TRUE(server->WaitForLog("order kind 0 for instrument 1", 1000));
  EXPECT_EQ(registry.tradeIdOf(id), book.trades.front().id);
  EXPECT_TRUE(registry.isExecuted(77));
  EXPECT_EQ(told.load(), 1);
  EXPECT_TRUE(Notices().empty());

  // The exit of that entry closes its trade (kind 1).
  SubmitStrategyOrder(Request(0, 2), true, id, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  EXPECT_TRUE(server->Book("1001").trades.empty());
  EXPECT_EQ(told.load(), 2);
}

TEST_F(StrategyOrders, RefusalsEndInFaultBoxes) {
  const QuickOrderContext context = LogOn("1001", "secret");
  server->QueueDeal({dealer::DealAnswer::Header, std::nullopt, 8});
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0860});
  server->QueueDeal({dealer::DealAnswer::Empty, std::nullopt});  // the confirmation: no row
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));

  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "Не могу выполнить ордер. Автоторговля запрещена для данного типа счетов");
  EXPECT_EQ(records[0].caption, "MA cross");
  EXPECT_EQ(records[0].kind, ui::NoticeKind::Error);
  EXPECT_EQ(records[1].text, "Ошибка выполнения ордера. Недостаточно свободных средств");
  EXPECT_EQ(records[2].text, "Ошибка выполнения ордера. Нет ответа от брокера.");
  EXPECT_EQ(told.load(), 0);
  EXPECT_TRUE(registry.bindings().empty());
}

TEST_F(StrategyOrders, AnOrderThatNeverLeftOrWasNeverAnsweredIsToldSo) {
  QuickOrderContext context = LogOn("1001", "secret");
  // Sent and never answered: it may have been filled, and the box says so.
  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt});
  context.timeoutMs = 500;
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  // The server gone: nothing leaves.
  server->Stop();
  for (int i = 0; i < 200 && session.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  EXPECT_EQ(Notices(), (std::vector<std::string>{
                           "Нет ответа от брокера. Проверьте открытые позиции: ордер мог быть исполнен.",
                           "Ордер не отправлен: нет соединения с сервером."}));
  EXPECT_EQ(OrdersSent(), 1);
  EXPECT_FALSE(registry.isExecuted(77));
  EXPECT_EQ(told.load(), 0);
}

TEST_F(StrategyOrders, AnExitRightBehindItsEntryClosesTheTradeTheEntryOpened) {
  // Two signals close together (bars caught up after a reconnect): the
  // entry's fill is slow, and its exit comes before the fill is known. The
  // exit goes once the entry's trade is bound, and closes it.
  const QuickOrderContext context = LogOn("1001", "secret");
  dealer::DealAnswer slow{dealer::DealAnswer::Fill, 1.0853};
  slow.delayMs = 500;
  server->QueueDeal(slow);
  const int entry = SubmitStrategyOrder(Request(1, 1), true, -1, context);
  SubmitStrategyOrder(Request(0, 1), true, entry, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  EXPECT_EQ(OrdersSent(), 2);
  EXPECT_TRUE(server->Book("1001").trades.empty()) << "the entry's trade is left open";
  EXPECT_NE(registry.tradeIdOf(entry), 0);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(StrategyOrders, NothingIsSentWithoutTheRightOrWithoutAnEntryTrade) {
  const QuickOrderContext context = LogOn("viewer", "look");
  const int first = SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  EXPECT_EQ(Notices(), std::vector<std::string>{"У Вас нет прав на заключение сделок"});
  // An exit whose entry has no trade: no order, but an id all the same.
  const int second = SubmitStrategyOrder(Request(0, 1), true, first, context);
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(5000));
  EXPECT_EQ(OrdersSent(), 0);
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(StrategyOrders, ManualOrdersGoToTheOpenerInstalled) {
  const QuickOrderContext context = LogOn("1001", "secret");
  std::vector<int> opened;
  SetManualStrategyOrderOpener([&](const StrategyOrderRequest& r, int id, int trade) {
    opened = {r.instrument, id, trade};
  });
  const int id = SubmitStrategyOrder(Request(0, 3), false, -1, context);
  SetManualStrategyOrderOpener(nullptr);
  EXPECT_EQ(opened, (std::vector<int>{1, id, 0}));
  EXPECT_EQ(OrdersSent(), 0);
}
