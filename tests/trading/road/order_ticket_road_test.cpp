// The order ticket against the local dealing server: requotes and quotes
// with their countdowns, confirmations, refusals and silence, the trade a
// strategy's order opened, and answers that come after the window closed.
// And one road for every order: the same inputs typed into the window and
// handed to the request builder the harness uses give the same bytes or the
// same box, and the bytes hold what the window's rules give.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
#include "trading/core/price_text.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/order_requests.h"
#include "trading/core/small_dialog_rules.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"
#include "trading/core/trading_queries.h"

using namespace trading;
namespace ctl = trading::ticket_ctl;

namespace {

const char* kTicketData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100 high=1.0900 low=1.0800
instrument 2 USD/JPY pips=0.01 bid=149.20 ask=149.23 lot=100000 margin=100
instrument 3 GBP/USD pips=0.00001 bid=1.26500 ask=1.26513 lot=100000 margin=100
balance 1001 100000
)";

// 100000 units of instrument 1, a market order.
OrderTicketSetup Plain() {
  OrderTicketSetup setup;
  setup.amount = 100000;
  setup.instrument = 1;
  return setup;
}

constexpr std::size_t kHeaderBytes = 20;  // the command header before the record

// What the user does in the window, in its order: the kind, the checks,
// then the texts (a trailing check turns the price into a distance first).
struct Inputs {
  const char* name;
  bool quote = false;
  bool pending = false;
  bool sell = false;
  long long amount = 100000;
  const char* price = nullptr;  // the order price of a pending order, as typed
  bool stopLimit = false;
  const char* stop = nullptr;
  const char* limit = nullptr;
  int trail = 0;                // bit 0 the entry check, bit 1 the stop check
};

// What the request must hold (from the probe's road, which the window's
// bytes then equal), or the box.
struct Expected {
  int trailingFlags = 0;
  int lots = 1;
  double price = 0;
  const char* box = nullptr;
  double stop = -1;   // as the order record holds it (-1: stop/limit off)
  double limit = -1;
};

struct Case {
  Inputs in;
  Expected want;
};

// The harness's road: the same texts as each edit leaves them, OK's clean-up
// and check, the request.
std::unique_ptr<Npp_Query> Harness(const Inputs& in, std::string& box) {
  const auto left = [](const char* text) {
    std::string t = text ? text : "";
    if (text) NormalizePriceText(t, kPriceScale);
    return t;
  };
  OrderWork work;
  work.quote = in.quote;
  work.instrument = 1;
  work.sell = in.sell;
  work.pending = in.pending;
  work.amount = in.amount;
  work.lotSize = 100000;
  work.stopLimitOn = in.stopLimit;
  work.stop = left(in.stop);
  work.limit = left(in.limit);
  work.price = in.pending ? left(in.price) : (in.sell ? "1.0850" : "1.0853");
  work.trailingEntry = (in.trail & kTrailingEntry) != 0;
  work.trailingStop = (in.trail & kTrailingStop) != 0;
  work.active = true;
  return PressOrderOk(work, box);
}

std::string Bytes(Npp_Query& request) {
  CIOBufferHolder bytes(request.request()->Serialize());
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetUsed()).substr(kHeaderBytes);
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
    OrderTicketContext context = trading_road::TicketContext(session, instruments, registry);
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
  // After a window went while its worker waited (the workers joined): the
  // worker may have posted that the order went out before the window went,
  // which is harmless, but no answer; and what was posted finds no window.
  void ExpectNothingPostedButTheSentLine() {
    EXPECT_LE(posted.size(), 1u) << "an answer was posted to a window that had gone";
    Deliver();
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
  Deliver();
  // Said once the order went out, before its answer.
  const std::string sentLine = "12:00:00 Ваш ордер передан брокеру. В нем указано КУПИТЬ 100000 EUR за USD по 1.0853";
  EXPECT_LT(ticket->log().find(sentLine), ticket->log().find("Предложена новая цена"));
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
  EXPECT_EQ(server->Book("1001").trades.front().lots, 1);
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
  Deliver();
  EXPECT_TRUE(Logged(*ticket, "КУПИТЬ или ПРОДАТЬ 100000 EUR за USD по ?"));
  ASSERT_EQ(ticket->state(), OrderTicket::kOffered);
  EXPECT_TRUE(Logged(*ticket, "Предложена цена."));
  // The offered prices with the instrument's decimals, as the chart shows them.
  EXPECT_EQ(ticket->control(ctl::kBid).text, "1.0850");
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

// Every price the window shows of the market and the server stands with
// the instrument's decimals, however the number came: the rates, a quote's
// offered prices and the deal made on one, a requote's price and its deal,
// the price an order was filled at (an average one among them).
TEST_F(TicketRoad, PricesStandWithTheInstrumentsDecimals) {
  struct Case {
    int instrument;
    const char* currencies;
    double bid, ask;  // a tick, as the dealer's market stands
    const char *bidShown, *askShown;
    double requote;
    const char* requoteShown;
    double fill;
    const char* fillShown;
  } cases[] = {
      {1, "EUR за USD", 1.085, 1.0853, "1.0850", "1.0853", 1.0855, "1.0855", 1.08483636, "1.0848"},
      {2, "USD за JPY", 149.2, 149.23, "149.20", "149.23", 149.3, "149.30", 149.2, "149.20"},
      {3, "GBP за USD", 1.265, 1.26513, "1.26500", "1.26513", 1.2652, "1.26520", 1.2651299999, "1.26513"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instrument);
    OrderTicketSetup setup = Plain();
    setup.instrument = c.instrument;
    const std::string deal = std::string(" 100000 ") + c.currencies + " по ";

    auto quoted = Open(setup);
    quoted->OnRate(c.instrument, c.bid, c.ask);
    EXPECT_EQ(quoted->control(ctl::kBid).text, c.bidShown);
    EXPECT_EQ(quoted->control(ctl::kAsk).text, c.askShown);
    quoted->Quote();
    Deliver();
    ASSERT_EQ(quoted->state(), OrderTicket::kOffered) << quoted->log();
    EXPECT_EQ(quoted->control(ctl::kBid).text, c.bidShown);
    EXPECT_EQ(quoted->control(ctl::kAsk).text, c.askShown);
    quoted->Sell();
    Deliver();
    EXPECT_TRUE(Logged(*quoted, "Сделка заключена. Вы продали" + deal + c.bidShown + "\r\n")) << quoted->log();

    server->QueueDeal({dealer::DealAnswer::Requote, c.requote});
    auto requoted = Open(setup);
    requoted->Buy();
    Deliver();
    ASSERT_EQ(requoted->state(), OrderTicket::kOffered) << requoted->log();
    EXPECT_EQ(requoted->control(ctl::kAsk).text, c.requoteShown);
    EXPECT_TRUE(Logged(*requoted, std::string("Вы можете КУПИТЬ по ") + c.requoteShown + "\r\n")) << requoted->log();
    requoted->Buy();
    Deliver();
    EXPECT_TRUE(Logged(*requoted, "Сделка заключена. Вы купили" + deal + c.requoteShown + "\r\n"))
        << requoted->log();

    server->QueueDeal({dealer::DealAnswer::Fill, c.fill});
    auto filled = Open(setup);
    filled->Buy();
    Deliver();
    EXPECT_TRUE(Logged(*filled, "Сделка заключена. Вы купили" + deal + c.fillShown + "\r\n")) << filled->log();
  }
}

// Refusals fail with their texts; silence leaves the order's fate unknown,
// and the window says so and where to look (the ticket's end is final all
// the same).
TEST_F(TicketRoad, RefusalsFailAndSilenceIsToldAsALostAnswer) {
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
      {{dealer::DealAnswer::Silent, std::nullopt}, 0, -11,
       "Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров."},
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

// A status the window has no text of its own for is the server's refusal,
// worded as one, for a market order, a pending order and a quote alike:
// never told as an answer lost, and nothing is looked up.
TEST_F(TicketRoad, AStatusOutsideTheListIsTheServersErrorWithItsText) {
  struct Case {
    const char* name;
    std::int32_t status;
    bool pending;
    bool quote;
  };
  const Case cases[] = {
      {"market order, status 18", 18, false, false},
      {"market order, status 0", 0, false, false},
      {"pending order, status -5", -5, true, false},
      {"quote, status 99", 99, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, c.status});
    OrderTicketSetup setup = Plain();
    setup.pending = c.pending;
    auto ticket = Open(setup);
    if (c.pending) ticket->SetText(ctl::kOrderPrice, "1.0700");
    c.quote ? ticket->Quote() : ticket->Buy();
    Deliver();
    EXPECT_EQ(ticket->result(), c.status);
    EXPECT_EQ(ticket->state(), OrderTicket::kFailed);
    EXPECT_TRUE(Logged(*ticket, "Ошибка. Попробуйте еще раз позже.")) << ticket->log();
    EXPECT_FALSE(Logged(*ticket, "Ответ брокера не получен")) << ticket->log();
  }
  EXPECT_EQ(session.LostFrames(), 0u);
}

// A server that writes a field more than this terminal knows: its answers
// carry bytes after their last field, and a market order is told done, a
// pending order accepted, a quote offered and confirmed done.
TEST_F(TicketRoad, AnswersWithBytesAfterTheirFieldsAreToldAsTheyAre) {
  dealer::ReplyFault fault;
  fault.commandId = cmdAnyId;
  fault.kind = dealer::ReplyFault::Append;
  fault.appendBytes = 4;
  fault.count = 1000000;
  server->AddFault(fault);

  auto market = Open();
  market->Buy();
  Deliver();
  EXPECT_EQ(market->state(), OrderTicket::kDone);
  EXPECT_TRUE(Logged(*market, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0853")) << market->log();

  OrderTicketSetup setup = Plain();
  setup.pending = true;
  auto pending = Open(setup);
  pending->SetText(ctl::kOrderPrice, "1.0700");
  pending->Buy();
  Deliver();
  EXPECT_EQ(pending->state(), OrderTicket::kDone);
  EXPECT_TRUE(Logged(*pending, "Ваш ордер принят.")) << pending->log();

  auto quote = Open();
  quote->Quote();
  Deliver();
  ASSERT_EQ(quote->state(), OrderTicket::kOffered) << quote->log();
  quote->Sell();
  Deliver();
  EXPECT_EQ(quote->state(), OrderTicket::kDone);
  EXPECT_TRUE(Logged(*quote, "Сделка заключена. Вы продали 100000 EUR за USD по 1.085")) << quote->log();

  EXPECT_EQ(session.LostFrames(), 0u);
  EXPECT_TRUE(server->WaitForLog("the reply to command 11 given 4 bytes after its fields", 5000));
  EXPECT_TRUE(server->WaitForLog("the reply to command 12 given 4 bytes after its fields", 5000));
}

TEST_F(TicketRoad, AnOrderWithTheServerGoneIsNotSentAndGoesOnceAfterTheReconnect) {
  auto ticket = Open();
  const std::uint16_t port = server->Port();
  server->Stop();
  for (int i = 0; i < 200 && session.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(session.IsConnected());

  // Nothing reached the server: the window says so, never that it was
  // passed on, and is as the trader left it.
  ticket->Buy();
  Deliver();
  EXPECT_TRUE(Logged(*ticket, "Ордер не отправлен: нет соединения с сервером.")) << ticket->log();
  EXPECT_FALSE(Logged(*ticket, "передан брокеру")) << ticket->log();
  EXPECT_FALSE(Logged(*ticket, "Нет ответа от брокера")) << ticket->log();
  EXPECT_EQ(ticket->state(), OrderTicket::kFilling);
  for (const int id : {ctl::kBuy, ctl::kSell, ctl::kAmountSpin, ctl::kStopLimit, ctl::kPending})
    EXPECT_TRUE(ticket->control(id).enabled) << id;
  EXPECT_EQ(ticket->control(ctl::kAmount).text, "100000");

  // The server back on its port: the same window sends it, once.
  std::string error;
  auto data = dealer::ParseDealerData(kTicketData, error);
  ASSERT_TRUE(data) << error;
  server = std::make_unique<dealer::Dealer>(std::move(*data));
  ASSERT_TRUE(server->Start(port));
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->state(), OrderTicket::kDone) << ticket->log();
  EXPECT_TRUE(Logged(*ticket, "Ваш ордер передан брокеру"));
  EXPECT_EQ(Sent(cmdOrder), 1);
  EXPECT_EQ(server->Book("1001").trades.size(), 1u);

  // A requote whose confirmation cannot go: no deal, and the window is
  // ready for a new order.
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
  auto requoted = Open();
  requoted->Buy();
  Deliver();
  ASSERT_EQ(requoted->state(), OrderTicket::kOffered);
  server->Stop();
  for (int i = 0; i < 200 && session.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  requoted->Buy();
  Deliver();
  EXPECT_TRUE(Logged(*requoted, "Подтверждение не отправлено: нет соединения с сервером. Сделка не заключена."))
      << requoted->log();
  EXPECT_FALSE(Logged(*requoted, "Цена подтверждена."));
  EXPECT_EQ(requoted->state(), OrderTicket::kFilling);
  EXPECT_TRUE(requoted->control(ctl::kBuy).enabled);
  EXPECT_EQ(clock.Running(), 0) << "the offer's countdown stopped";
}

TEST_F(TicketRoad, ADamagedRatesPushWhileTheOrderWaitsLeavesItToItsOwnReply) {
  // The rates flow on the connection the order went on; one push arrives
  // damaged while the dealer takes its time to fill the order.
  CCommand<ctRequest, cmdSetUserProfile> subscribe;
  subscribe.SetKey("SEND_RATE_INSTRUMENT");
  subscribe.SetValue("1");
  ASSERT_TRUE(std::unique_ptr<CCommand<>>(session.Request(&subscribe, 5000, false)));
  CCommand<ctRequest, cmdRates> rates;
  ASSERT_TRUE(session.Send(&rates, nullptr, false));
  for (const auto kind : {dealer::ReplyFault::Mode, dealer::ReplyFault::Drop, dealer::ReplyFault::Lengthen}) {
    SCOPED_TRACE(static_cast<int>(kind));
    dealer::DealAnswer fill{dealer::DealAnswer::Fill, 1.0853};
    fill.delayMs = 1500;
    server->QueueDeal(fill);
    dealer::ReplyFault fault;
    fault.commandId = cmdRates;
    fault.kind = kind;
    server->AddFault(fault);
    auto context = Context();
    context.orderTimeoutMs = 20000;
    auto ticket = std::make_unique<OrderTicket>(context, Plain());
    ticket->Open();
    // The damaged push goes once the dealer holds the order, while its
    // fill is still delayed.
    const int ordersBefore = Sent(cmdOrder);
    std::thread pusher([this, ordersBefore] {
      for (int i = 0; i < 1000 && Sent(cmdOrder) == ordersBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      server->PushRates(2);
    });
    ticket->Buy();
    pusher.join();
    Deliver();
    EXPECT_EQ(ticket->state(), OrderTicket::kDone) << ticket->log();
    EXPECT_TRUE(Logged(*ticket, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0853")) << ticket->log();
  }
  EXPECT_EQ(server->Book("1001").trades.size(), 3u);
  int damaged = 0;
  for (const std::string& line : server->LogLines()) damaged += line.find("a rates push") != std::string::npos;
  EXPECT_EQ(damaged, 3);
}

// The dealer refuses a stop on the wrong side of the price; the window
// says so in its log, and nothing is placed.
TEST_F(TicketRoad, AStopOnTheWrongSideIsRefusedAndTheWindowSaysWhy) {
  OrderTicketSetup setup = Plain();
  setup.pending = true;
  auto ticket = Open(setup);
  ticket->SetText(ctl::kOrderPrice, "1.08");
  ticket->LeaveEdit(ctl::kOrderPrice);
  ticket->SetStopLimit(true);
  ticket->SetText(ctl::kStop, "100000");
  ticket->LeaveEdit(ctl::kStop);
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->result(), order_status::kTooClose);
  EXPECT_EQ(ticket->state(), OrderTicket::kFailed);
  EXPECT_TRUE(Logged(*ticket, "Предложенная Вами цена по отложенному ордеру слишком близка к рыночной")) << ticket->log();
  EXPECT_TRUE(server->Book("1001").pending.empty());
}

TEST_F(TicketRoad, APendingOrderWithoutAPriceIsNotSent) {
  OrderTicketSetup setup = Plain();
  setup.pending = true;
  auto ticket = Open(setup);
  EXPECT_TRUE(ticket->control(ctl::kOrderPrice).enabled);
  ticket->SetText(ctl::kOrderPrice, "");
  ticket->Buy();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Неверная цена в поле «Цена ордера»: цена не указана."}));
  EXPECT_EQ(ticket->state(), OrderTicket::kFilling);
  EXPECT_EQ(Sent(cmdOrder), 0);

  ticket->SetText(ctl::kOrderPrice, "1,0700");
  ticket->LeaveEdit(ctl::kOrderPrice);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "1.0700");
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->state(), OrderTicket::kDone);
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending[0].price, 1.07);
}

// A mistyped price stays as typed on leaving the field and at OK, which
// shows the box, puts the keys back in the field and sends nothing; a quote
// refused so leaves the next button sending what it says.
TEST_F(TicketRoad, AMistypedPriceIsKeptRefusedAndNothingIsSent) {
  OrderTicketSetup setup = Plain();
  setup.pending = true;
  auto ticket = Open(setup);
  std::vector<int> refused;
  ticket->onRefused = [&refused](int control) { refused.push_back(control); };
  ticket->SetText(ctl::kOrderPrice, "1.O800");
  ticket->LeaveEdit(ctl::kOrderPrice);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "1.O800");
  ticket->Buy();
  ticket->Quote();
  const char* box = "Неверная цена в поле «Цена ордера»: «1.O800».";
  EXPECT_EQ(boxes, (std::vector<std::string>{box, box}));
  EXPECT_EQ(refused, (std::vector<int>{ctl::kOrderPrice, ctl::kOrderPrice}));
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "1.O800");
  EXPECT_EQ(ticket->state(), OrderTicket::kFilling);
  EXPECT_FALSE(ticket->quoteMode());
  EXPECT_EQ(Sent(cmdOrder) + Sent(cmdQuote), 0);

  // Mended, it goes as typed: an order, not the quote refused before.
  ticket->SetText(ctl::kOrderPrice, "1,0800");
  ticket->LeaveEdit(ctl::kOrderPrice);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "1.0800");
  ticket->Buy();
  Deliver();
  EXPECT_EQ(ticket->state(), OrderTicket::kDone) << ticket->log();
  EXPECT_EQ(Sent(cmdQuote), 0);
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending[0].price, 1.08);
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
  ticket->OnTrades({});
  ticket->Buy();
  Deliver();
  ticket->OnTrades({trading::TicketTrade{1, 1, true, 2, 1.0853}});
  ASSERT_EQ(ticket->state(), OrderTicket::kDone);
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_EQ(book.trades.front().lots, 2);
  EXPECT_EQ(registry.tradeIdOf(5), book.trades.front().id);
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
  ExpectNothingPostedButTheSentLine();
  EXPECT_EQ(server->Book("1001").trades.size(), 1u);  // the order itself stands
}

TEST_F(TicketRoad, ALostAnswerAsksTheTablesAgainAlsoWhenTheWindowWent) {
  server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, 1500});  // filled, told too late
  std::atomic<int> refreshed{0};
  auto context = Context();
  context.orderTimeoutMs = 300;
  context.execute = [this](std::function<void()> work) { threads.emplace_back(std::move(work)); };
  context.refreshTables = [&refreshed] { ++refreshed; };
  auto ticket = std::make_unique<OrderTicket>(context, Plain());
  ticket->Open();
  ticket->Buy();
  ticket.reset();  // the window goes while the worker waits
  for (std::thread& t : threads) t.join();
  threads.clear();
  ExpectNothingPostedButTheSentLine();
  EXPECT_EQ(refreshed, 1) << "the views show what the dealer did";
  EXPECT_EQ(server->Book("1001").trades.size(), 1u);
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

TEST_F(TicketRoad, TheWindowAndTheHarnessSendTheSameBytesOrShowTheSameBox) {
  // The window: the bytes it sent (header off), or the box it showed.
  const auto window = [this](const Inputs& in, std::string& box) -> std::string {
    OrderTicketSetup setup = Plain();
    setup.amount = in.amount;
    setup.sell = in.sell;
    boxes.clear();
    auto ticket = Open(setup);
    if (in.pending) ticket->ChoosePending();
    if (in.stopLimit) ticket->SetStopLimit(true);
    if (in.trail & kTrailingEntry) ticket->SetTrailingEntry(true);
    if (in.trail & kTrailingStop) ticket->SetTrailingStop(true);
    const std::pair<int, const char*> texts[] = {{ctl::kOrderPrice, in.price}, {ctl::kStop, in.stop},
                                                 {ctl::kLimit, in.limit}};
    for (const auto& [id, text] : texts)
      if (text) {
        ticket->SetText(id, text);
        ticket->LeaveEdit(id);
      }
    const std::size_t before = server->Requests().size();
    if (in.quote)
      ticket->Quote();
    else
      in.sell ? ticket->Sell() : ticket->Buy();
    box = boxes.empty() ? std::string() : boxes.back();
    const auto requests = server->Requests();
    for (std::size_t i = requests.size(); i > before; --i)
      if (!requests[i - 1].bytes.empty()) return requests[i - 1].bytes.substr(kHeaderBytes);
    return {};
  };
  // The refusal; which field it names the unit tests of the texts tell.
  const char* wrong = "Неверная цена в поле «";
  const Case cases[] = {
      {{"market buy"}, {0, 1, 1.0853}},
      {{"market sell of two lots", false, false, true, 200000}, {0, 2, 1.0850}},
      {{"a negative amount trades its absolute value", false, false, false, -200000}, {0, 2, 1.0853}},
      {{"trailing entry on a market order", false, false, false, 100000, nullptr, false, nullptr, nullptr, 1},
       {0, 1, 1.0853}},
      {{"trailing stop without stop/limit", false, false, false, 100000, nullptr, false, nullptr, nullptr, 2},
       {0, 1, 1.0853}},
      {{"trailing stop with stop/limit", false, false, false, 100000, nullptr, true, "25", "1,0950", 2},
       {2, 1, 1.0853, nullptr, 25, 1.095}},
      {{"pending with both trailing bits", false, true, false, 100000, "30", true, "25", nullptr, 3},
       {3, 1, 30, nullptr, 25, 0}},
      {{"pending at a decimal comma", false, true, false, 100000, "1,0800"}, {0, 1, 1.08}},
      {{"pending at 0", false, true, false, 100000, "0"}, {0, 0, 0, wrong}},
      {{"pending at abc", false, true, false, 100000, "abc"}, {0, 0, 0, wrong}},
      {{"pending at -1.5", false, true, false, 100000, "-1.5"}, {0, 0, 0, wrong}},
      {{"pending with an emptied price", false, true, false, 100000, ""}, {0, 0, 0, wrong}},
      // What is typed is what is sent: a price that is not wholly a number
      // is refused, never read as the number it starts with.
      {{"pending at a point with blanks", false, true, false, 100000, " 1.0800 "}, {0, 1, 1.08}},
      {{"pending at a letter O", false, true, false, 100000, "1.O800"}, {0, 0, 0, wrong}},
      {{"pending at two separators", false, true, false, 100000, "1,08,20"}, {0, 0, 0, wrong}},
      {{"pending at a lone sign", false, true, false, 100000, "-"}, {0, 0, 0, wrong}},
      {{"pending beyond a double", false, true, false, 100000, "1e999"}, {0, 0, 0, wrong}},
      {{"a stop of abc", false, false, false, 100000, nullptr, true, "abc", "1,0950"}, {0, 0, 0, wrong}},
      {{"a limit with a letter O", false, false, false, 100000, nullptr, true, "1,0700", "1.O950"}, {0, 0, 0, wrong}},
      {{"levels at a comma and a point", false, false, false, 100000, nullptr, true, "1,0700", " 1.0950"},
       {0, 1, 1.0853, nullptr, 1.07, 1.095}},
      {{"an empty stop is no stop", false, false, false, 100000, nullptr, true, "", "1,0950"},
       {0, 1, 1.0853, nullptr, 0, 1.095}},
      {{"a zero stop is no stop", false, false, false, 100000, nullptr, true, "0,0", "1,0950"},
       {0, 1, 1.0853, nullptr, 0, 1.095}},
      {{"junk left in the levels with stop/limit off", false, false, false, 100000, nullptr, false, "abc", "1.O"},
       {0, 1, 1.0853}},
      {{"a quote with a stop of abc", true, false, false, 100000, nullptr, true, "abc"}, {0, 0, 0, wrong}},
      {{"quote", true}, {0, 1, 0}},
      {{"quote with both trailing bits", true, false, false, 100000, nullptr, true, "25", nullptr, 3}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.name);
    std::string windowBox, harnessBox;
    const std::string sent = window(c.in, windowBox);
    const auto request = Harness(c.in, harnessBox);
    // The same box for the same field; each quotes the text as its own
    // edits left it.
    EXPECT_EQ(windowBox.substr(0, windowBox.find("»:")), harnessBox.substr(0, harnessBox.find("»:")));
    if (c.want.box) {
      EXPECT_EQ(harnessBox.rfind(c.want.box, 0), 0u) << harnessBox;
      EXPECT_FALSE(request);
      EXPECT_TRUE(sent.empty()) << "the window sent an order it refused";
      continue;
    }
    ASSERT_TRUE(request);
    EXPECT_EQ(Bytes(*request), sent);
    if (c.in.quote) {
      const QuoteRequestRecord record = dynamic_cast<QuoteRequest&>(*request).record();  // packed: copied
      EXPECT_EQ(static_cast<int>(record.trailingFlags), c.want.trailingFlags);
      EXPECT_EQ(static_cast<int>(record.lots), c.want.lots);
    } else {
      const OrderRecord record = dynamic_cast<OrderRequest&>(*request).record();  // packed: copied
      EXPECT_EQ(static_cast<int>(record.trailingFlags), c.want.trailingFlags);
      EXPECT_EQ(static_cast<int>(record.lots), c.want.lots);
      EXPECT_DOUBLE_EQ(static_cast<double>(record.price), c.want.price);
      EXPECT_DOUBLE_EQ(static_cast<double>(record.stop), c.want.stop);
      EXPECT_DOUBLE_EQ(static_cast<double>(record.limit), c.want.limit);
    }
  }
}

TEST_F(TicketRoad, AnOrderWhoseAnswerIsDroppedNamesItsTradeAsACandidateAndWaitsOnForTheAnswer) {
  // The order's reply loses its header: nothing names the order any more.
  // The open trades, read as the program reads them again after a loss,
  // show a trade like it, which nothing proves its own: named meanwhile as
  // a candidate while the window waits on for its answer, and again when
  // its time-out comes without one, the outcome left unknown.
  std::mutex lock;
  std::deque<std::function<void()>> answers;
  auto context = Context();
  context.orderTimeoutMs = 6000;
  std::atomic<int> finished{0};
  context.execute = [this, &finished](std::function<void()> work) {
    threads.emplace_back([work = std::move(work), &finished] {
      work();
      ++finished;
    });
  };
  context.post = [&](std::function<void()> answer) {
    std::lock_guard<std::mutex> guard(lock);
    answers.push_back(std::move(answer));
  };
  const auto openTrades = [this] {
    std::vector<TicketTrade> rows;
    for (const auto& t : ReadOpenTrades(session, 5000).value_or(std::vector<QueryResponse::TRADES>{}))
      rows.push_back({t.ID, t.INSTRUMENT, t.SIDE == 1, t.LOTS, t.OPENRATE});
    return rows;
  };
  auto ticket = std::make_unique<OrderTicket>(context, Plain());
  ticket->Open();
  ticket->OnTrades(openTrades());
  dealer::ReplyFault drop;
  drop.commandId = cmdOrder;
  drop.kind = dealer::ReplyFault::Drop;
  server->AddFault(drop);
  ticket->Buy();
  // A window's second passes as the test's loop turns: the outcome is
  // awaited with a generous bound of turns, never timed.
  bool toldMeanwhile = false;
  for (int turn = 0; turn < 1500 && ticket->state() == OrderTicket::kSent; ++turn) {
    toldMeanwhile = toldMeanwhile || Logged(*ticket, "Ответ брокера пока не получен, но в открытых позициях появилась");
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> guard(lock);
      now.swap(answers);
    }
    for (auto& answer : now) answer();
    ticket->OnTrades(openTrades());
    clock.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u) << "the dealer filled the order";
  EXPECT_EQ(ticket->state(), OrderTicket::kFailed) << ticket->log();
  EXPECT_TRUE(Logged(*ticket, "Ответ брокера не получен, но в открытых позициях появилась сделка N" +
                                  std::to_string(book.trades.front().id) +
                                  " того же инструмента, стороны и объема; Ваша ли она, неизвестно. Проверьте "
                                  "открытые позиции."))
      << ticket->log();
  EXPECT_TRUE(toldMeanwhile) << ticket->log();
  EXPECT_LT(ticket->waited(), 1) << "no longer waiting";
  EXPECT_GT(session.LostFrames(), 0u) << "the reply without its header was lost on the way";
  EXPECT_EQ(Sent(cmdOrder), 1) << "nothing sent twice";
  EXPECT_EQ(finished, 1) << "the worker's own time-out ended the wait";
  ticket.reset();
  session.Disconnect();
  for (std::thread& t : threads) t.join();
  threads.clear();
}
