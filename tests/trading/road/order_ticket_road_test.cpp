// The order ticket against the local dealing server: requotes and quotes
// with their countdowns, confirmations, refusals and silence, the trade a
// strategy's order opened, and answers that come after the window closed.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "data/daily_hilo_cache.h"
#include "data/instrument_list.h"
#include "platform/net/address.h"
#include "protocol/logon_info.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/order_ticket.h"
#include "trading/core/small_dialog_rules.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"

using namespace trading;
namespace ctl = trading::ticket_ctl;

namespace {

const char* kTicketData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100 high=1.0900 low=1.0800
balance 1001 100000
)";

// 100000 units of instrument 1, a market order.
OrderTicketSetup Plain() {
  OrderTicketSetup setup;
  setup.amount = 100000;
  setup.instrument = 1;
  return setup;
}

class TicketRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kTicketData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
    ASSERT_TRUE(instruments.LoadFromServer(session));
    OrderTicket::ResetSharedHover();
  }
  void TearDown() override {
    for (std::thread& t : threads) t.join();
    session.Disconnect();
    server->Stop();
  }

  OrderTicketContext Context() {
    OrderTicketContext context;
    context.session = &session;
    context.instruments = &instruments;
    context.lotUnits = [this](int id) { return instruments.GetById(id) ? instruments.GetById(id)->m_imm : 0; };
    context.formatBidAsk = [](int, std::string& bid, std::string& ask) {
      bid = "1.0850";
      ask = "1.0853";
      return true;
    };
    context.accountText = "123456";
    context.registry = &registry;
    context.execute = [](std::function<void()> work) { work(); };
    context.post = [this](std::function<void()> answer) { posted.push_back(std::move(answer)); };
    context.clock = &clock;
    context.errorBox = [this](const std::string& text) { boxes.push_back(text); };
    context.orderTimeoutMs = 3000;
    context.confirmTimeoutMs = 3000;
    return context;
  }
  std::unique_ptr<OrderTicket> Open(OrderTicketSetup setup = Plain()) {
    auto ticket = std::make_unique<OrderTicket>(Context(), setup);
    ticket->onState = [this](int from, int to) { states.push_back(to); };
    ticket->Open();
    return ticket;
  }
  void Deliver() {
    while (!posted.empty()) {
      auto answer = std::move(posted.front());
      posted.pop_front();
      answer();
    }
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) clock.Tick();
  }
  int Sent(std::uint32_t command, std::uint32_t query = 0) const {
    int n = 0;
    for (const auto& r : server->Requests())
      n += r.commandId == command && (query == 0 || r.queryNumber == query) ? 1 : 0;
    return n;
  }
  std::vector<std::string> QueryParams(std::uint32_t query) const {
    for (const auto& r : server->Requests())
      if (r.commandId == cmdTransparent && r.queryNumber == query) return r.params;
    return {};
  }
  static bool Logged(const OrderTicket& ticket, const std::string& text) {
    return ticket.log().find(text) != std::string::npos;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  InstrumentList instruments;
  Gpp_StrategyOrderRegistry registry;
  ManualTicketClock clock;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> boxes;
  std::vector<int> states;
  std::vector<std::thread> threads;
};

}  // namespace

TEST_F(TicketRoad, RequoteConfirmedWithinTheCountdownIsDone) {
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
  auto ticket = Open();
  ticket->Buy();
  EXPECT_TRUE(Logged(*ticket, "12:00:00 Ваш ордер передан брокеру. В нем указано КУПИТЬ 100000 EUR за USD по 1.0853"));
  Deliver();
  ASSERT_EQ(ticket->state(), OrderTicket::kOffered);
  EXPECT_TRUE(Logged(*ticket, "Предложена новая цена. Вы можете КУПИТЬ по 1.0855"));
  EXPECT_EQ(ticket->control(ctl::kAsk).text, "1.0855");
  EXPECT_TRUE(ticket->control(ctl::kNewBid).shown);
  EXPECT_FALSE(ticket->control(ctl::kSell).shown);
  EXPECT_TRUE(ticket->control(ctl::kBuy).enabled);
  EXPECT_TRUE(ticket->PricesHighlighted());
  Ticks(2);
  EXPECT_EQ(ticket->control(ctl::kCountdown).text, "У Вас есть 8 сек. на принятие решения");
  ticket->Buy();
  Deliver();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(Logged(*ticket, "Цена подтверждена."));
  EXPECT_TRUE(Logged(*ticket, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0855"));
  EXPECT_EQ(Sent(cmdTransparent, 89), 1);
  EXPECT_EQ(clock.Running(), 0);
  ASSERT_EQ(server->Book("1001").trades.size(), 1u);
  EXPECT_EQ(server->Book("1001").trades[0].lots, 1);
  // A plain ticket binds no trade to any strategy order.
  EXPECT_TRUE(registry.bindings().empty());
}

TEST_F(TicketRoad, AnOfferLapsesWhenItsCountdownRunsOut) {
  struct Case {
    bool quote;
    int seconds;
  };
  for (const Case c : {Case{false, 10}, Case{true, 5}}) {
    SCOPED_TRACE(c.quote ? "quote" : "requote");
    if (!c.quote) server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
    auto ticket = Open();
    c.quote ? ticket->Quote() : ticket->Sell();
    Deliver();
    ASSERT_EQ(ticket->state(), OrderTicket::kOffered);
    Ticks(c.seconds - 1);
    EXPECT_EQ(ticket->state(), OrderTicket::kOffered);
    Ticks(1);
    EXPECT_EQ(ticket->state(), OrderTicket::kLapsed);
    EXPECT_TRUE(Logged(*ticket, "Время истекло."));
    EXPECT_FALSE(ticket->control(ctl::kSell).enabled);
    EXPECT_FALSE(ticket->control(ctl::kBuy).enabled);
    EXPECT_EQ(clock.Running(), 0);
    // OK now closes the window.
    bool closed = false;
    ticket->onClose = [&closed] { closed = true; };
    ticket->Ok();
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(Sent(cmdTransparent, 89) + Sent(cmdTransparent, 111), 0);
}

TEST_F(TicketRoad, AQuoteWaitsForASideAndConfirmsTheChosenOne) {
  auto ticket = Open();
  ticket->Quote();
  EXPECT_TRUE(Logged(*ticket, "КУПИТЬ или ПРОДАТЬ 100000 EUR за USD по ?"));
  Deliver();
  ASSERT_EQ(ticket->state(), OrderTicket::kOffered);
  EXPECT_TRUE(Logged(*ticket, "Предложена цена."));
  EXPECT_EQ(ticket->control(ctl::kBid).text, "1.085");
  EXPECT_EQ(ticket->control(ctl::kAsk).text, "1.0853");
  EXPECT_EQ(ticket->control(ctl::kCountdown).text, "У Вас есть 5 сек. на принятие решения");
  // Enter chooses no side: nothing is sent.
  ticket->Enter();
  EXPECT_EQ(ticket->state(), OrderTicket::kOffered);
  EXPECT_EQ(Sent(cmdTransparent, 111), 0);

  ticket->Buy();
  Deliver();
  EXPECT_EQ(QueryParams(111), (std::vector<std::string>{std::to_string(ticket->orderId()), "1"}));
  EXPECT_EQ(ticket->state(), OrderTicket::kDone);
  EXPECT_TRUE(Logged(*ticket, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0853"));
}

TEST_F(TicketRoad, RefusalsAndSilenceFail) {
  struct Case {
    dealer::DealAnswer deal;
    int tradeToClose;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{dealer::DealAnswer::Header, std::nullopt, 6}, 0, -11, "Нет ответа от брокера."},
      {{dealer::DealAnswer::Refuse, std::nullopt, 13}, 0, 13, "Недостаточно свободных средств"},
      {{dealer::DealAnswer::Fill, std::nullopt}, 4242, -1, "Сделка N4242 не существует"},
      {{dealer::DealAnswer::Silent, std::nullopt}, 0, -11, "Нет ответа от брокера."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server->QueueDeal(c.deal);
    OrderTicketSetup setup = Plain();
    setup.tradeToClose = c.tradeToClose;
    auto context = Context();
    if (c.deal.kind == dealer::DealAnswer::Silent) context.orderTimeoutMs = 300;  // the tests' own short wait
    auto ticket = std::make_unique<OrderTicket>(context, setup);
    ticket->Open();
    ticket->Buy();
    Deliver();
    EXPECT_EQ(ticket->result(), c.result);
    EXPECT_EQ(ticket->state(), OrderTicket::kFailed);
    EXPECT_TRUE(Logged(*ticket, c.text)) << ticket->log();
  }
}

TEST_F(TicketRoad, APendingOrderWithoutAPriceIsNotSent) {
  OrderTicketSetup setup = Plain();
  setup.pending = true;
  auto ticket = Open(setup);
  EXPECT_TRUE(ticket->control(ctl::kOrderPrice).enabled);
  ticket->SetText(ctl::kOrderPrice, "");
  ticket->Buy();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Неверная цена"}));
  EXPECT_EQ(ticket->state(), OrderTicket::kFilling);
  EXPECT_EQ(Sent(cmdOrder), 0);

  ticket->SetText(ctl::kOrderPrice, "1,0700");
  ticket->LeaveEdit(ctl::kOrderPrice);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "1.07");
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->state(), OrderTicket::kDone);
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending[0].price, 1.07);
}

TEST_F(TicketRoad, AStrategyOrderBindsTheTradeItsOrderOpened) {
  // Another trade opens between the send and the answer's trades update:
  // the binding goes by the order's own id, not by counting trades.
  OrderTicketSetup setup;
  setup.instrument = 1;
  setup.strategyName = "MA cross";
  setup.strategyOrderId = 5;
  setup.strategyQuantity = 2;
  auto ticket = Open(setup);
  EXPECT_EQ(ticket->amount(), 200000);
  EXPECT_TRUE(ticket->control(ctl::kOpenOnly).checked);
  ticket->OnTrades(0);
  ticket->Buy();
  Deliver();
  ticket->OnTrades(1);
  ASSERT_EQ(ticket->state(), OrderTicket::kDone);
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_EQ(book.trades[0].lots, 2);
  EXPECT_EQ(registry.tradeIdOf(5), book.trades[0].id);
  EXPECT_EQ(Sent(cmdTransparent, 3004), 1);
}

TEST_F(TicketRoad, AnAnswerAfterTheWindowClosedIsDropped) {
  server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, 300});
  auto context = Context();
  context.execute = [this](std::function<void()> work) { threads.emplace_back(std::move(work)); };
  auto ticket = std::make_unique<OrderTicket>(context, Plain());
  ticket->Open();
  ticket->Buy();
  EXPECT_EQ(ticket->state(), OrderTicket::kSent);
  ticket.reset();  // the window goes while the worker waits
  for (std::thread& t : threads) t.join();
  threads.clear();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(server->Book("1001").trades.size(), 1u);  // the order itself stands
}

TEST_F(TicketRoad, WithoutATimerTheCountdownShowsOnceAndStays) {
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
  clock.RefuseIdsUpTo(OrderTicket::kLastTimerId);
  auto ticket = Open();
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->timerId(), 0);
  Ticks(20);
  EXPECT_EQ(ticket->state(), OrderTicket::kOffered);
  EXPECT_EQ(ticket->control(ctl::kCountdown).text, "У Вас есть 10 сек. на принятие решения");
  ticket->Buy();  // the client can still confirm
  Deliver();
  EXPECT_EQ(ticket->state(), OrderTicket::kDone);
}

TEST_F(TicketRoad, TheDaysHighsAndLowsReloadOffTheCallersThread) {
  DailyHiLoCache cache(session);
  trading::ReloadDailyHighLowInBackground(cache);
  ASSERT_TRUE(trading::WaitForHighLowReloads(5000));
  double high = 0, low = 0;
  ASSERT_TRUE(cache.Get(1, high, low));
  EXPECT_DOUBLE_EQ(high, 1.09);
  EXPECT_DOUBLE_EQ(low, 1.08);
}
