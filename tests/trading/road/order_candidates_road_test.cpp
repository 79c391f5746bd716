// The order window after a lost answer, against the local dealing server:
// a new trade like its order's is only ever a candidate (a hand order
// carries nothing that proves a trade its own), a trade another window's
// answer named is none, and what the answers proved belongs to one logon.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "data/instrument_list.h"
#include "protocol/logon_info.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tests/trading/road/road_dealer.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/order_ticket.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"
#include "trading/core/trading_queries.h"

using namespace trading;

namespace {

const char* kTwoSessionsData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100
balance 1001 100000
)";

const std::string kOrderAnswerLost =
    "Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров.";

std::string CandidateLine(int trade) {
  return "Ответ брокера не получен, но в открытых позициях появилась сделка N" + std::to_string(trade) +
         " того же инструмента, стороны и объема; Ваша ли она, неизвестно. Проверьте открытые позиции.";
}

// Order windows on a session logged on to the dealer: their workers run on
// threads of their own, their answers come back to the test's loop, which
// feeds them the open trades as the program reads them again after a loss.
class WindowRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kTwoSessionsData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
    ASSERT_TRUE(instruments.LoadFromServer(session));
  }
  void TearDown() override {
    windows.clear();
    // The sessions' close ends a wait a failure left behind.
    session.Disconnect();
    other.Disconnect();
    for (std::thread& t : threads) t.join();
    if (server) server->Stop();
  }

  // `confirmMs`: also how long the trade an answer filled is asked for.
  OrderTicket& Open(int confirmMs = 30000) {
    OrderTicketContext context = trading_road::TicketContext(session, instruments, registry);
    context.confirmTimeoutMs = confirmMs;
    context.execute = [this](std::function<void()> work) {
      threads.emplace_back([this, work = std::move(work)] {
        work();
        ++finished;
      });
    };
    context.post = [this](std::function<void()> answer) {
      std::lock_guard<std::mutex> guard(lock);
      answers.push_back(std::move(answer));
    };
    context.clock = &clock;
    // A loss ends no wait: a lost answer is told at the order's time-out,
    // here a short one.
    context.orderTimeoutMs = 6000;
    OrderTicketSetup setup;
    setup.amount = 100000;
    setup.instrument = 1;
    windows.push_back(std::make_unique<OrderTicket>(std::move(context), setup));
    OrderTicket& ticket = *windows.back();
    ticket.Open();
    ticket.OnTrades(OpenTrades());
    return ticket;
  }
  std::vector<TicketTrade> OpenTrades() {
    std::vector<TicketTrade> rows;
    for (const auto& t : ReadOpenTrades(session, 5000).value_or(std::vector<QueryResponse::TRADES>{}))
      rows.push_back({t.ID, t.INSTRUMENT, t.SIDE == 1, t.LOTS, t.OPENRATE});
    return rows;
  }
  // The reply to the next order loses its header: nothing names the order
  // any more.
  void DropNextOrderReply() {
    dealer::ReplyFault drop;
    drop.commandId = cmdOrder;
    drop.kind = dealer::ReplyFault::Drop;
    server->AddFault(drop);
  }
  // The program's loop until `done`, within a generous bound of turns (never
  // timed): the answers delivered, with `trades` the open trades fed to
  // every window and, with `seconds`, a window's second passed at each turn.
  void Turn(const std::function<bool()>& done, bool seconds = true, bool trades = true) {
    for (int turn = 0; turn < 1500 && !done(); ++turn) {
      std::deque<std::function<void()>> now;
      {
        std::lock_guard<std::mutex> guard(lock);
        now.swap(answers);
      }
      for (auto& answer : now) answer();
      if (trades) {
        const std::vector<TicketTrade> open = OpenTrades();
        for (auto& window : windows) window->OnTrades(open);
      }
      if (seconds) clock.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static bool Logged(const OrderTicket& ticket, const std::string& text) {
    return ticket.log().find(text) != std::string::npos;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  SessionManager other;  // a second session of the same account
  LogonInfo info, otherInfo;
  InstrumentList instruments;
  Gpp_StrategyOrderRegistry registry;
  ManualTicketClock clock;
  std::mutex lock;
  std::deque<std::function<void()>> answers;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<OrderTicket>> windows;
};

}  // namespace

TEST_F(WindowRoad, ARefusedOrderWhoseAnswerWasLostNamesAnotherSessionsTradeAsACandidateOnly) {
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  DropNextOrderReply();
  OrderTicket& window = Open();
  window.Buy();
  ASSERT_TRUE(server->WaitForLog("refused with status 13", 10000));
  // The account's other session buys the same lots a moment later.
  ASSERT_TRUE(trading_road::LogonTo(other, *server, "1001", "secret", &otherInfo));
  OrderWork work;
  work.instrument = 1;
  work.amount = 100000;
  work.lotSize = 100000;
  work.price = "1.0853";
  ASSERT_EQ(DoWork(other, work, nullptr, 5000).result, 10);

  Turn([&] { return window.state() != OrderTicket::kSent; });
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u) << "the other session's trade, the window's order refused";
  EXPECT_EQ(window.state(), OrderTicket::kFailed) << "the outcome stays unknown: " << window.log();
  EXPECT_TRUE(Logged(window, CandidateLine(book.trades.front().id))) << window.log();
  EXPECT_FALSE(Logged(window, "Вы купили")) << window.log();
  EXPECT_GT(session.LostFrames(), 0u);
}

TEST_F(WindowRoad, ATradeAnotherWindowsAnswerNamedIsNoCandidate) {
  // Two windows of the same size: the first refused with its answer lost,
  // the second filled and answered.
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  DropNextOrderReply();
  OrderTicket& lost = Open();
  OrderTicket& answered = Open();
  lost.Buy();
  ASSERT_TRUE(server->WaitForLog("refused with status 13", 10000));
  answered.Buy();
  // The answered window's worker has asked which trade its order opened
  // before the lost window sees the open trades again: between the fill and
  // its answer the trade is rightly a candidate of unknown owner.
  Turn([&] { return answered.state() == OrderTicket::kDone && finished == 1; }, false, false);
  ASSERT_EQ(answered.state(), OrderTicket::kDone) << answered.log();
  ASSERT_EQ(finished, 1);
  Turn([&] { return lost.state() != OrderTicket::kSent; });

  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_TRUE(Logged(answered, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0853")) << answered.log();
  EXPECT_EQ(OrderLedger().Taken(session.LogonSerial()), std::set<int>{book.trades.front().id});
  EXPECT_EQ(lost.state(), OrderTicket::kFailed);
  EXPECT_TRUE(Logged(lost, kOrderAnswerLost)) << lost.log();
  EXPECT_FALSE(Logged(lost, "появилась сделка")) << "only one window tells of the one trade: " << lost.log();
}

TEST_F(WindowRoad, WhatTheAnswersTookIsForgottenWithTheLogon) {
  OrderTicket& first = Open();
  first.Buy();
  Turn([&] { return first.state() == OrderTicket::kDone && finished == 1; }, false);
  ASSERT_EQ(first.state(), OrderTicket::kDone) << first.log();
  ASSERT_EQ(server->Book("1001").trades.size(), 1u);
  const int taken = server->Book("1001").trades.front().id;
  ASSERT_EQ(OrderLedger().Taken(session.LogonSerial()), std::set<int>{taken});

  // A server reached anew numbers its trades from the start again.
  session.Disconnect();
  server->Stop();
  server = trading_road::StartDealer(kTwoSessionsData);
  ASSERT_TRUE(server);
  ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
  DropNextOrderReply();
  OrderTicket& second = Open();
  second.Buy();
  Turn([&] { return second.state() != OrderTicket::kSent; });
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u) << "the dealer filled the order";
  ASSERT_EQ(book.trades.front().id, taken) << "the number repeats";
  EXPECT_TRUE(Logged(second, CandidateLine(taken))) << "the look is not blind to it: " << second.log();
  EXPECT_EQ(second.state(), OrderTicket::kFailed);
}

TEST_F(WindowRoad, AFrameLostOnTheDataConnectionCostsTheWaitingOrderNothing) {
  // Orders travel on the trading connection; other users' texts and every
  // other reading on the data connection. A frame lost there while a slow
  // desk fills the order neither ends the window's wait nor makes it look
  // for its work: the answer, when it comes, is told.
  server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, 0, 3000});
  OrderTicket& window = Open();
  window.Buy();
  dealer::ReplyFault drop;
  drop.commandId = cmdTransparent;
  drop.queryNumber = 3001;
  drop.kind = dealer::ReplyFault::Drop;
  server->AddFault(drop);
  CCommand<ctRequest, cmdTransparent> messages;
  messages.SetQueryNumber(3001);
  messages.AddParam("0");
  std::unique_ptr<CCommand<>> reply(session.Request(&messages, 10000, false));
  EXPECT_TRUE(reply) << "the reading is asked again and answered";
  ASSERT_GT(session.LostFrames(), 0u) << "the frame was lost on the data connection";
  Turn([&] { return window.state() != OrderTicket::kSent; });
  EXPECT_EQ(window.state(), OrderTicket::kDone) << window.log();
  EXPECT_TRUE(Logged(window, "Сделка заключена. Вы купили 100000 EUR за USD по 1.0853")) << window.log();
  EXPECT_FALSE(Logged(window, "не получен")) << window.log();
  EXPECT_EQ(session.TradingLostFrames(), 0u);
}

// A window whose order was answered is no longer another's unanswered rival,
// also when the look-up of the trade it filled (query 3004) was lost: the
// other window names the new trades as candidates of unknown owner, not as
// those of "another order that has no answer either", and the answered
// order stays settled for the rest of the logon.
TEST_F(WindowRoad, AnAnsweredWindowWhoseTradeWasNotLearntIsNoRival) {
  DropNextOrderReply();
  OrderTicket& lost = Open();
  lost.Buy();
  ASSERT_TRUE(server->WaitForLog("filled", 10000));
  dealer::QueryReply silent;
  silent.number = 3004;
  silent.silent = true;
  server->SetQueryReply(silent);
  OrderTicket& answered = Open(1000);
  answered.Buy();
  Turn([&] { return answered.state() == OrderTicket::kDone && finished == 1; }, false);
  ASSERT_EQ(answered.state(), OrderTicket::kDone) << answered.log();
  ASSERT_EQ(finished, 1) << "the answered window's look-up of its trade did not end";
  Turn([&] { return lost.state() != OrderTicket::kSent; });

  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 2u);
  EXPECT_EQ(lost.state(), OrderTicket::kFailed);
  EXPECT_TRUE(Logged(lost,
                     "Ответ брокера не получен, но в открытых позициях появились сделки того же инструмента, "
                     "стороны и объема: N" +
                         std::to_string(book.trades.front().id) + ", N" + std::to_string(book.trades.back().id) +
                         "; Ваша ли какая-нибудь из них, неизвестно. Проверьте открытые позиции."))
      << lost.log();
}
