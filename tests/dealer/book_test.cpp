// The dealer's account book against the terminal's own session and trading
// requests: orders fill, requote and refuse as scripted, pending orders
// fill once the market reaches them, stops and limits settle trades, and
// the account queries read what happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "data/typed_requests.h"
#include "tests/dealer/dealer_fixture.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/trading_queries.h"

using namespace dealertest;
using namespace trading;
using namespace QueryResponse;
using dealer::kEventAccount;
using dealer::kEventPending;
using dealer::kEventPositions;
using dealer::kEventSettled;
using dealer::kEventTrades;

namespace {

const char* kBookData = R"(
account 1001 secret number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 margin=1000
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28 margin=1000
instrument 3 GBP/USD pips=0.0001 bid=1.5001 ask=1.5005 margin=1000
instrument 5 EUR/JPY pips=0.01 bid=135.00 ask=135.04 margin=1000 plid=2 plinv=1
balance 1001 5000
trade 1001 7001 1 buy 1 1.2300 stop=1.2200 limit=1.2500
trade 1001 7002 3 sell 1 1.5000 trail=20
pending 1001 8001 2 buy 1 100.00 expiry="2001-01-01 00:00:00"
)";

class Book : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto data = Data(error);
    ASSERT_TRUE(data) << error;
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(session.SetServer(platform::net::kLoopback, server->Port(), kSessionTimeout));
    ASSERT_TRUE(session.Logon(login, password, 0, &info));
  }
  virtual std::optional<dealer::DealerData> Data(std::string& error) { return dealer::ParseDealerData(kBookData, error); }
  void TearDown() override {
    session.Disconnect();
    server->Stop();
  }

  Npp_TableHolder<ORDER_STATUS> Send(OrderRequest order, int timeoutMs = kSessionTimeout) {
    return RequestTable<ORDER_STATUS>(session, order, timeoutMs);
  }
  static OrderRequest Market(int instrument, int side, int lots, int kind = kMarketOpen, int close = 0) {
    return OrderRequest(instrument, side, 0, lots, -1, -1, kind, close, NoExpiryDate(), 0, 0, true, 0);
  }
  template <class T, class Q>
  Npp_TableHolder<T> Ask(std::unique_ptr<Q> query) {
    return RequestTable<T>(session, *query, kSessionTimeout);
  }
  template <class T>
  Npp_TableHolder<T> Read(std::uint32_t number) {
    GenericQuery query(number);
    return RequestTable<T>(session, query, kSessionTimeout);
  }
  // Collects pushed event kinds until every one wanted came (or time ran out).
  std::set<int> EventsUntil(std::set<int> wanted) {
    std::set<int> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionTimeout);
    while (std::chrono::steady_clock::now() < end) {
      if (std::includes(seen.begin(), seen.end(), wanted.begin(), wanted.end())) break;
      if (!session.WaitSysEvents(100)) continue;
      while (std::unique_ptr<CCommand<>> events{session.TakeSysEvents()})
        for (const SysEventRecord& e : static_cast<CCommand<ctResponse, cmdSysEvents>*>(events.get())->Events())
          seen.insert(e.eventId);
    }
    return seen;
  }
  void DrainEvents() {
    while (session.WaitSysEvents(50))
      while (std::unique_ptr<CCommand<>> events{session.TakeSysEvents()}) {
      }
  }
  const TRADES* FindTrade(const Npp_TableHolder<TRADES>& trades, int id) {
    if (trades.IsNull()) return nullptr;
    for (const TRADES& t : *trades.Get())
      if (t.ID == id) return &t;
    return nullptr;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  std::string login = "1001", password = "secret";
};

// The demo data that `scripts/run` serves, its clock held so that the
// market moves only as the test pushes it.
class DemoBook : public Book {
 protected:
  DemoBook() { login = password = "demo"; }
  std::optional<dealer::DealerData> Data(std::string& error) override {
    return dealer::LoadDealerData(CORVANT_DEALER_DEMO_DATA, error);
  }
  void SetUp() override {
    Book::SetUp();
    if (server) server->SetChartNow(46000.5);
  }
};

}  // namespace

TEST_F(Book, ConfirmedRequoteFillsAtTheOffer) {
  server->QueueDeal({dealer::DealAnswer::Requote, 1.2360});
  const auto requote = Send(Market(1, kBuy, 1));
  ASSERT_TRUE(requote.hasRecords());
  const ORDER_STATUS offered = (*requote.Get())[0];
  EXPECT_EQ(offered.Status, order_status::kRequote);
  EXPECT_DOUBLE_EQ(offered.Price, 1.2360);
  EXPECT_EQ(TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder(offered.OrderId))), std::nullopt);

  EXPECT_EQ(ResultOf(Ask<ORDER_CONFIRM>(MakeOrderConfirm(offered.OrderId))), order_status::kDone);
  const auto tradeId = TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder(offered.OrderId)));
  ASSERT_TRUE(tradeId);
  const auto trades = Read<TRADES>(122);
  const TRADES* trade = FindTrade(trades, *tradeId);
  ASSERT_NE(trade, nullptr);
  EXPECT_DOUBLE_EQ(trade->OPENRATE, 1.2360);
  EXPECT_EQ(trade->ACCOUNT, "123456");
  // The offer is taken: a second confirmation finds none.
  EXPECT_EQ(ResultOf(Ask<ORDER_CONFIRM>(MakeOrderConfirm(offered.OrderId))), order_status::kTimedOut);
}

TEST_F(Book, MarketOrdersFillCloseOrAreRefused) {
  // The default answer fills at the market: ask for a buy, bid for a sell.
  struct Case {
    const char* what;
    int instrument, side, lots, kind, close;
    int status;
    double price;
  } cases[] = {
      {"buy at the ask", 1, kBuy, 1, kMarketOpen, 0, order_status::kDone, 1.2348},
      {"sell at the bid", 2, kSell, 1, kMarketOpen, 0, order_status::kDone, 110.25},
      {"more than the margin allows", 1, kBuy, 4, kMarketOpen, 0, order_status::kMarginShort, 1.2348},
      {"closing a trade that is not there", 1, kSell, 1, kMarketClose, 999, order_status::kNoSuchTrade, 1.2345},
      // A close in another instrument would be booked at that market's price.
      {"closing a EUR/USD buy with a USD/JPY sell", 2, kSell, 1, kMarketClose, 7001, order_status::kNoSuchTrade, 0},
      {"closing a buy with a buy", 1, kBuy, 1, kMarketClose, 7001, order_status::kNoSuchTrade, 0},
      {"closing a trade", 1, kSell, 1, kMarketClose, 7001, order_status::kDone, 1.2345},
      {"an instrument the dealer lacks", 9, kBuy, 1, kMarketOpen, 0, order_status::kBadInstrument, 0},
      {"no lots", 1, kBuy, 0, kMarketOpen, 0, order_status::kBadAccountOrLots, 0},
  };
  for (const Case& c : cases) {
    const auto reply = Send(Market(c.instrument, c.side, c.lots, c.kind, c.close));
    ASSERT_TRUE(reply.hasRecords()) << c.what;
    EXPECT_EQ((*reply.Get())[0].Status, c.status) << c.what;
    if (c.status == order_status::kDone) {
      EXPECT_DOUBLE_EQ((*reply.Get())[0].Price, c.price) << c.what;
    }
  }
  EXPECT_EQ(EventsUntil({kEventTrades, kEventSettled, kEventAccount, kEventPositions}).count(kEventSettled), 1u);
  const auto trades = Read<TRADES>(122);
  EXPECT_EQ(FindTrade(trades, 7001), nullptr);
  const auto settled = Read<SETTLED>(73);
  ASSERT_TRUE(settled.hasRecords());
  EXPECT_EQ((*settled.Get())[0].ID, 7001);
  EXPECT_NEAR((*settled.Get())[0].PL, 450, 1e-6);  // 100000 x (1.2345 - 1.2300)
  // Three trades of 1000 margin each are open: the equity's rest is usable.
  const auto state = Read<ACCOUNT_STATE>(133);
  ASSERT_TRUE(state.hasRecords());
  const ACCOUNT_STATE& s = (*state.Get())[0];
  EXPECT_NEAR(s.CURRBALANCE, 5450, 1e-6);
  EXPECT_NEAR(s.USEDMARGIN, 3000, 1e-6);
  EXPECT_NEAR(s.USABLEMARGIN, s.EQUITY - 3000, 1e-6);
  EXPECT_NEAR(s.EQUITY, s.CURRBALANCE + s.REVALUE, 1e-6);
}

TEST_F(Book, AccountStateSplitsRealisedFromOpenProfit) {
  // Open: 7001 buys EUR/USD at 1.2300 (bid 1.2345: +450), 7002 sells
  // GBP/USD at 1.5000 (ask 1.5005: -50). Closing 7001 moves its 450 from
  // the open profit into the realised one and the balance; equity stays.
  struct Moment {
    const char* what;
    double realised, open, balance;
  };
  const auto check = [&](const Moment& m) {
    const auto state = Read<ACCOUNT_STATE>(133);
    ASSERT_TRUE(state.hasRecords()) << m.what;
    const ACCOUNT_STATE& s = (*state.Get())[0];
    EXPECT_NEAR(s.PL, m.realised, 1e-6) << m.what;
    EXPECT_NEAR(s.REVALUE, m.open, 1e-6) << m.what;
    EXPECT_NEAR(s.CURRBALANCE, m.balance, 1e-6) << m.what;
    EXPECT_NEAR(s.EQUITY, 5400, 1e-6) << m.what;
  };
  check({"nothing settled yet", 0, 400, 5000});
  const auto closed = Send(Market(1, kSell, 1, kMarketClose, 7001));
  ASSERT_TRUE(closed.hasRecords());
  ASSERT_EQ((*closed.Get())[0].Status, order_status::kDone);
  check({"7001 settled", 450, -50, 5450});
}

TEST_F(Book, JournalGivesExecutedOrdersTheirExecutionTime) {
  // The dealer's clock: UTC, to the millisecond.
  const auto Days = [] {
    using namespace std::chrono;
    return 25569.0 + duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 86400000.0;
  };
  const double ms = 1.0 / 86400000;
  const double start = Days();
  const auto filled = Send(Market(1, kBuy, 1));
  ASSERT_TRUE(filled.hasRecords());
  const int marketId = (*filled.Get())[0].OrderId;
  const auto placed = Send(OrderRequest(1, kBuy, 1.2400, 1, -1, -1, kPending, 0, NoExpiryDate(), 0, 0, true, 0));
  ASSERT_TRUE(placed.hasRecords());
  const int pendingId = (*placed.Get())[0].OrderId;
  const auto Line = [&](int id) {
    const auto journal = Read<HISTORY>(79);
    HISTORY found;
    if (!journal.IsNull())
      for (const HISTORY& h : *journal.Get())
        if (h.ID == id) found = h;
    return found;
  };
  // The waiting pending order has no execution yet.
  EXPECT_EQ(Line(pendingId).NSTATUS, order_status::kAccepted);

  // Later the market reaches it: its execution time is the fill's, not the
  // placement's.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double beforeFill = Days();
  server->PushTicks({{1, 1.2399, 1.2402}});
  EXPECT_TRUE(EventsUntil({kEventPending, kEventTrades}).count(kEventTrades));
  struct Case {
    const char* what;
    int id;
    double from;
  } cases[] = {{"market order", marketId, start}, {"pending order", pendingId, beforeFill}};
  for (const Case& c : cases) {
    const HISTORY h = Line(c.id);
    ASSERT_EQ(h.ID, c.id) << c.what;
    EXPECT_EQ(h.STATUS, "Executed") << c.what;
    EXPECT_EQ(h.NSTATUS, order_status::kDone) << c.what;
    EXPECT_EQ(h.CANCELTIME.GetStatus(), OleDateTime::valid) << c.what;
    EXPECT_GE(h.CANCELTIME.GetDays(), c.from - 5 * ms) << c.what;
    EXPECT_LE(h.CANCELTIME.GetDays(), Days() + 5 * ms) << c.what;
    EXPECT_GE(h.CANCELTIME.GetDays(), h.TIME.GetDays()) << c.what;
  }
  EXPECT_GT(Line(pendingId).CANCELTIME.GetDays(), Line(pendingId).TIME.GetDays() + 50 * ms);
}

TEST_F(Book, PendingBuyStopFillsWhenTheAskCrossesIt) {
  const auto placed = Send(OrderRequest(1, kBuy, 1.2400, 1, 1.2300, -1, kPending, 0, NoExpiryDate(), 0, 0, true, 0));
  ASSERT_TRUE(placed.hasRecords());
  EXPECT_EQ((*placed.Get())[0].Status, order_status::kAccepted);
  const int orderId = (*placed.Get())[0].OrderId;
  EXPECT_TRUE(EventsUntil({kEventPending}).count(kEventPending));
  auto pending = Read<GTC>(119);
  ASSERT_TRUE(pending.hasRecords());
  EXPECT_EQ((*pending.Get())[0].STATUS, "Active");

  server->PushTicks({{1, 1.2390, 1.2393}});  // not yet
  EXPECT_EQ(Read<GTC>(119).Get()->size(), 1u);
  DrainEvents();
  server->PushTicks({{1, 1.2399, 1.2402}});
  const auto seen = EventsUntil({kEventPending, kEventTrades});
  EXPECT_TRUE(seen.count(kEventPending) && seen.count(kEventTrades));
  EXPECT_EQ(Read<GTC>(119).Get()->size(), 0u);
  const auto tradeId = TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder(orderId)));
  ASSERT_TRUE(tradeId);
  const auto trades = Read<TRADES>(122);
  const TRADES* trade = FindTrade(trades, *tradeId);
  ASSERT_NE(trade, nullptr);
  EXPECT_DOUBLE_EQ(trade->OPENRATE, 1.2402);
  EXPECT_DOUBLE_EQ(trade->STOP, 1.2300);
}

TEST_F(Book, StopsAndTrailingStopsSettleTrades) {
  // The sell's trailing stop keeps 20 points above the lowest ask.
  server->PushTicks({{3, 1.4946, 1.4950}});
  server->PushTicks({{3, 1.4956, 1.4960}});
  auto trades = Read<TRADES>(122);
  const TRADES* trailing = FindTrade(trades, 7002);
  ASSERT_NE(trailing, nullptr);
  EXPECT_DOUBLE_EQ(trailing->STOP, 20);
  EXPECT_EQ(trailing->TRAIL, 2);
  EXPECT_NEAR(trailing->PEAK, 1.4970, 1e-9);
  const auto positions = Read<POSITION_REVIEW>(125);
  ASSERT_TRUE(positions.hasRecords());
  EXPECT_EQ(positions.Get()->size(), 2u);
  // The trailing position's limited loss is what the terminal makes of it
  // on the next tick: from the stop level to the market.
  for (const POSITION_REVIEW& p : *positions.Get())
    if (p.TRAIL != 0) {
      EXPECT_NEAR(p.PEAK, 1.4970, 1e-9);
      EXPECT_NEAR(p.LIMITEDLOSS, -1 * (p.TOTALVOLUME) * (p.CURRENTRATE - p.PEAK), 1e-6);
    }

  DrainEvents();
  server->PushTicks({{1, 1.2199, 1.2202}, {3, 1.4967, 1.4971}});
  EXPECT_TRUE(EventsUntil({kEventSettled}).count(kEventSettled));
  trades = Read<TRADES>(122);
  EXPECT_TRUE(trades.IsNull() || trades.Get()->empty());
  const auto settled = Read<SETTLED>(73);
  ASSERT_TRUE(settled.hasRecords());
  ASSERT_EQ(settled.Get()->size(), 2u);
  for (const SETTLED& s : *settled.Get()) EXPECT_EQ(s.REASON, "Stop") << s.ID;
  const auto state = Read<ACCOUNT_STATE>(133);
  EXPECT_NEAR((*state.Get())[0].CURRBALANCE, 5000 - 1010 + 100000 * (1.5000 - 1.4971), 1e-6);
  EXPECT_TRUE(server->WaitForLog("trade 7001 closed (Stop)", 1000));
}

// A position is bounded by a stop or a limit only when every one of its
// trades has it: a second buy without levels leaves the position unbounded.
TEST_F(Book, APositionsLevelsBoundItOnlyWhenEveryTradeHasThem) {
  const auto euroBuy = [this]() -> POSITION_REVIEW {
    const auto positions = Read<POSITION_REVIEW>(125);
    for (const POSITION_REVIEW& p : *positions.Get())
      if (p.INSTRUMENT == 1 && p.BUYSELL == "BUY") return p;
    ADD_FAILURE() << "no EUR/USD buy";
    return {};
  };
  POSITION_REVIEW p = euroBuy();
  EXPECT_DOUBLE_EQ(p.SLRATE, 1.2200);
  EXPECT_DOUBLE_EQ(p.TPRATE, 1.2500);
  EXPECT_LT(p.LIMITEDLOSS, 0);
  EXPECT_GT(p.LIMITEDPROFIT, 0);
  ASSERT_EQ((*Send(Market(1, kBuy, 1)).Get())[0].Status, order_status::kDone);
  p = euroBuy();
  EXPECT_EQ(p.SLRATE, 0);
  EXPECT_EQ(p.TPRATE, 0);
  EXPECT_EQ(p.LIMITEDLOSS, 0);
  EXPECT_EQ(p.LIMITEDPROFIT, 0);
}

TEST_F(Book, ScriptedRefusalsAndSilence) {
  server->QueueDeal({dealer::DealAnswer::Header, std::nullopt, 8});
  EXPECT_TRUE(Send(Market(1, kBuy, 1)).IsNull());
  EXPECT_EQ(session.GetLastStatus(), 8);

  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, -4});
  auto refused = Send(Market(1, kBuy, 1));
  ASSERT_TRUE(refused.hasRecords());
  EXPECT_EQ((*refused.Get())[0].Status, order_status::kMarketClosed);

  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt});
  const auto waited = Elapsed([&] { EXPECT_TRUE(Send(Market(1, kBuy, 1), 300).IsNull()); });
  EXPECT_GE(waited.count(), 300);

  // count= answers that many; then the default again.
  server->QueueDeal({dealer::DealAnswer::Accept, std::nullopt, 0, 2});
  for (int i = 0; i < 2; ++i) EXPECT_EQ((*Send(Market(2, kBuy, 1)).Get())[0].Status, order_status::kAccepted);
  EXPECT_EQ((*Send(Market(2, kBuy, 1)).Get())[0].Status, order_status::kDone);
  // A confirmation answered with no row is no reply.
  server->QueueDeal({dealer::DealAnswer::Empty, std::nullopt});
  EXPECT_EQ(ResultOf(Ask<ORDER_CONFIRM>(MakeOrderConfirm(1))), std::nullopt);
}

// A walk steers the desk while the terminal trades: deal lines given to the
// running dealer answer the next orders, behind those queued before them.
TEST_F(Book, DealLinesSteeredInAnswerTheNextOrdersInTurn) {
  server->QueueDeal({dealer::DealAnswer::Accept, std::nullopt});
  std::string error;
  ASSERT_TRUE(server->Steer("deal refuse status=-4", error)) << error;
  ASSERT_TRUE(server->Steer("  deal header status=8 count=2", error)) << error;
  EXPECT_FALSE(server->Steer("deal refuse", error));
  EXPECT_NE(error.find("wants status=N"), std::string::npos) << error;
  EXPECT_FALSE(server->Steer("deal fill later=100 delay=100", error));

  EXPECT_EQ((*Send(Market(1, kBuy, 1)).Get())[0].Status, order_status::kAccepted);
  EXPECT_EQ((*Send(Market(1, kBuy, 1)).Get())[0].Status, order_status::kMarketClosed);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Send(Market(1, kBuy, 1)).IsNull());
    EXPECT_EQ(session.GetLastStatus(), 8);
  }
  EXPECT_EQ((*Send(Market(1, kBuy, 1)).Get())[0].Status, order_status::kDone);
}

// A late answer holds nothing but itself: what it answers is booked when
// the request comes and its events go out at once, as a server's events
// follow its book; only the answer waits.
TEST_F(Book, AHeldAnswerHoldsBackNeitherTheChangeNorItsEvents) {
  constexpr int kHeldMs = 120000;  // far beyond the look at the events
  const struct Case {
    const char* what;
    int event;
    std::function<std::unique_ptr<Npp_Query>()> request;
    std::function<bool(const dealer::AccountBook&)> booked;
  } cases[] = {
      {"a market order's fill", kEventTrades,
       [this] {
         server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, kHeldMs});
         return std::make_unique<OrderRequest>(1, kBuy, 0, 1, -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 0, true, 0);
       },
       [](const dealer::AccountBook& book) { return book.trades.size() == 3; }},
      {"a position's new stop", kEventPositions,
       [this] {
         server->AddFault({cmdTransparent, 124, dealer::ReplyFault::Delay, kHeldMs});
         StopLimitChange change;
         change.stop = "1.21";
         change.expiry = NoExpiryDate();
         return std::unique_ptr<Npp_Query>(MakeSLTrailChange(1, kBuy, change));
       },
       [](const dealer::AccountBook& book) {
         const dealer::BookTrade* trade = book.trades.Find(7001);
         return trade && trade->stop == 1.21;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrainEvents();
    const std::unique_ptr<Npp_Query> request = c.request();
    std::atomic<bool> over{false}, answered{false};
    RequestWatch watch;
    watch.settled = [&over] { return over.load(); };
    watch.everyMs = 20;
    std::thread waiting([&] {
      std::unique_ptr<CCommand<>>(session.Request(request->request(), kHeldMs, false, {}, watch));
      answered = true;
    });
    EXPECT_TRUE(EventsUntil({c.event}).count(c.event)) << "no event while the answer is held";
    EXPECT_TRUE(c.booked(server->Book("1001")));
    EXPECT_FALSE(answered) << "the answer was not held";
    over = true;
    waiting.join();
  }
}

// A dealing desk that takes its time: the fill is booked, its events pushed
// and the order answered only when due, while other requests are served;
// with its reply lost on the way the fill stands all the same.
TEST_F(Book, AFillPutOffIsBookedAndAnsweredWhenDue) {
  const struct Case {
    const char* what;
    bool dropped;
  } cases[] = {{"answered", false}, {"its reply's header dropped", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrainEvents();
    dealer::DealAnswer later{dealer::DealAnswer::Fill, 1.2350};
    later.laterMs = 2000;
    server->QueueDeal(later);
    if (c.dropped) server->AddFault({cmdOrder, 0, dealer::ReplyFault::Drop});
    const auto tradesBefore = Read<TRADES>(122);
    ASSERT_FALSE(tradesBefore.IsNull());
    std::atomic<bool> answered{false};
    Npp_TableHolder<ORDER_STATUS> reply;
    std::thread order([&] {
      reply = Send(Market(1, kBuy, 1), 5000);
      answered = true;
    });
    ASSERT_TRUE(server->WaitForLog("to be filled in 2000 ms as scripted", kSessionTimeout));
    // Meanwhile: served, and nothing of the order in the book yet.
    const auto meanwhile = Read<TRADES>(122);
    const auto journal = Read<HISTORY>(79);
    const bool early = !answered;
    ASSERT_FALSE(meanwhile.IsNull());
    EXPECT_EQ(meanwhile.Get()->size(), tradesBefore.Get()->size());
    EXPECT_TRUE(early) << "answered before it was due";
    EXPECT_TRUE(EventsUntil({kEventTrades}).count(kEventTrades)) << "no event of the fill";
    order.join();
    const auto after = Read<TRADES>(122);
    ASSERT_FALSE(after.IsNull());
    ASSERT_EQ(after.Get()->size(), tradesBefore.Get()->size() + 1);
    const TRADES& booked = (*after.Get())[after.Get()->size() - 1];
    EXPECT_DOUBLE_EQ(booked.OPENRATE, 1.2350);
    if (c.dropped) {
      EXPECT_TRUE(reply.IsNull());
      EXPECT_TRUE(server->WaitForLog("the reply to command 11 its header dropped as scripted", kSessionTimeout));
    } else {
      ASSERT_TRUE(reply.hasRecords());
      EXPECT_EQ((*reply.Get())[0].Status, order_status::kDone);
      EXPECT_EQ(TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder((*reply.Get())[0].OrderId))), booked.ID);
    }
    for (std::size_t i = 0; !journal.IsNull() && i < journal.Get()->size(); ++i)
      EXPECT_NE((*journal.Get())[i].TRADEID, booked.ID) << "journalled before it was made";
    // Closed again, for the next case.
    ASSERT_TRUE(Send(Market(1, kSell, 1, kMarketClose, booked.ID)).hasRecords());
  }
}

TEST_F(Book, QuotesAndTheirConfirmation) {
  const QuoteRequest quote(3, 1, "-1", "-1", kQuote, NoExpiryDate(), 0, true, "");
  auto quoted = RequestTable<QUOTE_STATUS>(session, const_cast<QuoteRequest&>(quote), kSessionTimeout);
  ASSERT_TRUE(quoted.hasRecords());
  const QUOTE_STATUS q = (*quoted.Get())[0];
  EXPECT_EQ(q.Status, order_status::kQuoted);
  EXPECT_DOUBLE_EQ(q.Bid, 1.5001);
  EXPECT_DOUBLE_EQ(q.Ask, 1.5005);
  // The orders journal keeps the quote with its two sides, as the journal
  // view shows a quote; the confirmation that fills it makes it executed,
  // on the side chosen, with its trade.
  const auto Line = [&] {
    const auto journal = Read<HISTORY>(79);
    HISTORY found;
    if (!journal.IsNull())
      for (const HISTORY& h : *journal.Get())
        if (h.ID == q.QuoteId) found = h;
    return found;
  };
  const HISTORY offered = Line();
  ASSERT_EQ(offered.ID, q.QuoteId) << "the quote is missing from the journal";
  EXPECT_EQ(offered.NTYPE, kQuote);
  EXPECT_EQ(offered.NSTATUS, order_status::kQuoted);
  EXPECT_EQ(offered.TYPE, "Quote");
  EXPECT_DOUBLE_EQ(offered.PRICE, 1.5001);
  EXPECT_DOUBLE_EQ(offered.CLIENTRATE, 1.5005);
  server->PushTicks({{3, 1.5101, 1.5105}});  // the quote holds its prices
  EXPECT_EQ(ResultOf(Ask<QUOTE_CONFIRM>(MakeQuoteConfirm(q.QuoteId, 1))), order_status::kDone);
  const auto tradeId = TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder(q.QuoteId)));
  ASSERT_TRUE(tradeId);
  const auto trades = Read<TRADES>(122);
  ASSERT_NE(FindTrade(trades, *tradeId), nullptr);
  EXPECT_DOUBLE_EQ(FindTrade(trades, *tradeId)->OPENRATE, 1.5005);
  const HISTORY done = Line();
  EXPECT_EQ(done.NSTATUS, order_status::kDone);
  EXPECT_EQ(done.STATUS, "Executed");
  EXPECT_EQ(done.BUYSELL, "BUY");
  EXPECT_EQ(done.TRADEID, *tradeId);
  EXPECT_GE(done.CANCELTIME.GetDays(), done.TIME.GetDays());
}

// A withdrawal that goes through moves the account's balance and its sum
// of withdrawals alike (the account view's "Списание"); a refused one moves
// neither.
class CashBook : public Book {
 protected:
  std::optional<dealer::DealerData> Data(std::string& error) override {
    return dealer::ParseDealerData("account 1001 secret number=123456 kind=10 access=0\nbalance 1001 1000\n", error);
  }
};

TEST_F(CashBook, AWithdrawalMovesTheBalanceAndTheWithdrawnSum) {
  struct Step {
    double amount;
    int status;
    double withdrawn, balance;
  } steps[] = {{300, 0, 300, 700}, {200, 0, 500, 500}, {600, -2, 500, 500}, {0, -6, 500, 500}};
  for (const Step& step : steps) {
    GenericQuery withdraw(47);
    withdraw.AddParam(step.amount);
    const auto answer = RequestTable<WITHDRAW>(session, withdraw, kSessionTimeout);
    ASSERT_TRUE(answer.hasRecords()) << step.amount;
    EXPECT_EQ((*answer.Get())[0].Status, step.status) << step.amount;
    const auto state = Read<ACCOUNT_STATE>(133);
    ASSERT_TRUE(state.hasRecords());
    EXPECT_DOUBLE_EQ((*state.Get())[0].WITHDRAW, step.withdrawn) << step.amount;
    EXPECT_DOUBLE_EQ((*state.Get())[0].CURRBALANCE, step.balance) << step.amount;
  }
}

TEST_F(Book, PendingOrdersAndLevelsChange) {
  const auto placed = Send(OrderRequest(2, kSell, 109.00, 1, -1, -1, kPending, 0, NoExpiryDate(), 0, 0, true, 0));
  const std::string id = std::to_string((*placed.Get())[0].OrderId);

  PendingChange change;
  change.orderId = id;
  change.price = "108.5";
  change.stop = "109.5";
  change.expiry = NoExpiryDate();
  change.active = false;
  EXPECT_EQ(ResultOf(Ask<GTC_CHANGE>(MakeGTCChange(change))), 1);
  auto pending = Read<GTC>(119);
  ASSERT_TRUE(pending.hasRecords());
  EXPECT_DOUBLE_EQ((*pending.Get())[0].PRICE, 108.5);
  EXPECT_EQ((*pending.Get())[0].STATUS, "Dormant");
  change.orderId = "999";
  EXPECT_EQ(ResultOf(Ask<GTC_CHANGE>(MakeGTCChange(change))), 2);
  EXPECT_EQ(ResultOf(Ask<GTC_CANCEL>(MakeGTCCancel(id))), 1);
  EXPECT_EQ(ResultOf(Ask<GTC_CANCEL>(MakeGTCCancel(id))), 2);

  StopLimitChange levels;
  levels.expiry = NoExpiryDate();
  levels.stop = "1,2100";
  levels.limit = "1.2600";
  EXPECT_EQ(ResultOf(Ask<SLACT_CHANGE>(MakeSLActChange(7001, levels))), 2);
  levels.stop = "1.2400";  // above the bid of a buy: too close
  EXPECT_EQ(ResultOf(Ask<SLACT_CHANGE>(MakeSLActChange(7001, levels))), 0);
  levels.stop = "15";
  levels.trailingStop = true;
  EXPECT_EQ(ResultOf(Ask<SLTRAIL_CHANGE>(MakeSLTrailChange(3, 0, levels))), 2);
  EXPECT_EQ(ResultOf(Ask<SLTRAIL_CHANGE>(MakeSLTrailChange(3, 1, levels))), 3);  // no such position
  const auto trades = Read<TRADES>(122);
  EXPECT_DOUBLE_EQ(FindTrade(trades, 7001)->STOP, 1.21);
  EXPECT_DOUBLE_EQ(FindTrade(trades, 7002)->STOP, 15);
  EXPECT_NEAR(FindTrade(trades, 7002)->PEAK, 1.5020, 1e-9);
}

// A dealing centre refuses a stop or limit on the wrong side of the price:
// a buy's stop must lie below it and its limit above, a sell's the other
// way round (a pending order's own price, the market a position closes at
// for a market order). New orders get 14, which the order window words as
// a price too close to the market; a pending order's change gets 0 ("too
// close"), like a position's stop/limit change.
TEST_F(Book, StopsAndLimitsOnTheWrongSideAreRefused) {
  struct Case {
    const char* what;
    int instrument, side;
    double price, stop, limit;
    int kind, trailing;
    int status;
  } cases[] = {
      {"a pending buy with a stop of 100000", 1, kBuy, 1.2400, 100000, -1, kPending, 0, order_status::kTooClose},
      {"a pending buy with its stop at its price", 1, kBuy, 1.2400, 1.2400, -1, kPending, 0, order_status::kTooClose},
      {"a pending buy with its limit below its price", 1, kBuy, 1.2400, -1, 1.2300, kPending, 0, order_status::kTooClose},
      {"a pending sell with its limit above its price", 1, kSell, 1.2200, -1, 1.2300, kPending, 0, order_status::kTooClose},
      {"a pending sell with its stop below its price", 1, kSell, 1.2200, 1.2100, -1, kPending, 0, order_status::kTooClose},
      {"a market buy with its stop above the bid", 1, kBuy, 1.2348, 1.2346, -1, kMarketOpen, 0, order_status::kTooClose},
      {"a market sell with its limit above the ask", 3, kSell, 1.5001, -1, 1.5010, kMarketOpen, 0, order_status::kTooClose},
      {"a pending buy inside its levels", 1, kBuy, 1.2400, 1.2300, 1.2500, kPending, 0, order_status::kAccepted},
      {"a pending sell inside its levels", 3, kSell, 1.4900, 1.5000, 1.4800, kPending, 0, order_status::kAccepted},
      {"a market buy inside its levels", 1, kBuy, 1.2348, 1.2300, 1.2500, kMarketOpen, 0, order_status::kDone},
      {"a market sell with a trailing stop of 20 points", 3, kSell, 1.5001, 20, -1, kMarketOpen, kTrailingStop,
       order_status::kDone},
  };
  for (const Case& c : cases) {
    const std::size_t pending = server->Book("1001").pending.size(), trades = server->Book("1001").trades.size();
    const auto reply = Send(OrderRequest(c.instrument, c.side, c.price, 1, c.stop, c.limit, c.kind, 0, NoExpiryDate(),
                                         c.trailing, 0, true, 0));
    ASSERT_TRUE(reply.hasRecords()) << c.what;
    const int status = (*reply.Get())[0].Status;
    EXPECT_EQ(status, c.status) << c.what;
    if (c.status != order_status::kTooClose) continue;
    EXPECT_EQ(OrderResultText(status), "Предложенная Вами цена по отложенному ордеру слишком близка к рыночной") << c.what;
    EXPECT_EQ(server->Book("1001").pending.size(), pending) << c.what << ": nothing placed";
    EXPECT_EQ(server->Book("1001").trades.size(), trades) << c.what << ": nothing opened";
    EXPECT_EQ(server->Book("1001").journal.back().reason, "Stop or limit on the wrong side of the price") << c.what;
  }

  // A pending order's change and a quote's confirmation are measured the same way.
  const auto placed = Send(OrderRequest(1, kBuy, 1.2400, 1, 1.2300, -1, kPending, 0, NoExpiryDate(), 0, 0, true, 0));
  PendingChange change;
  change.orderId = std::to_string((*placed.Get())[0].OrderId);
  change.price = "1.2400";
  change.stop = "1.2450";
  change.expiry = NoExpiryDate();
  EXPECT_EQ(ResultOf(Ask<GTC_CHANGE>(MakeGTCChange(change))), 0);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending.back().stop, 1.2300) << "the order as it was";
  const QuoteRequest quote(3, 1, "1.6000", "-1", kQuote, NoExpiryDate(), 0, true, "");
  const auto quoted = RequestTable<QUOTE_STATUS>(session, const_cast<QuoteRequest&>(quote), kSessionTimeout);
  ASSERT_TRUE(quoted.hasRecords());
  EXPECT_EQ(ResultOf(Ask<QUOTE_CONFIRM>(MakeQuoteConfirm((*quoted.Get())[0].QuoteId, 1))), order_status::kTooClose)
      << "bought with a stop above the market";
}

// Prices and distances out of the instrument's range (not finite, not
// above 0, or more points than a tick carries: 429496.7295 for EUR/USD)
// never reach the book, so they never reach a client's view either. A new
// order gets 14, a change "too close" (0): the answers the order and
// pending-order windows explain.
TEST_F(Book, PricesAndDistancesOutOfTheInstrumentsRangeAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int side;
    double price, stop, limit;
    int kind, trailing;
    double activation;
  } cases[] = {
      {"a pending buy at NaN", kBuy, kNaN, -1, -1, kPending, 0, 0},
      {"a pending buy at inf", kBuy, kInf, -1, -1, kPending, 0, 0},
      {"a pending sell at -1", kSell, -1, -1, -1, kPending, 0, 0},
      {"a pending sell at 0", kSell, 0, -1, -1, kPending, 0, 0},
      {"a pending buy at 1e308", kBuy, 1e308, -1, -1, kPending, 0, 0},
      {"a pending buy a point beyond what a tick carries", kBuy, 429496.7296, -1, -1, kPending, 0, 0},
      {"a trailing entry of inf points", kBuy, kInf, -1, -1, kPending, kTrailingEntry, 0},
      {"a trailing entry of 1e308 points", kSell, 1e308, -1, -1, kPending, kTrailingEntry, 0},
      {"a trailing entry of NaN points", kSell, kNaN, -1, -1, kPending, kTrailingEntry, 0},
      {"a pending buy with a trailing stop of inf points", kBuy, 1.2400, kInf, -1, kPending, kTrailingStop, 0},
      {"a pending buy with a trailing stop of 1e308 points", kBuy, 1.2400, 1e308, -1, kPending, kTrailingStop, 0},
      {"a pending sell with a NaN stop", kSell, 1.2200, kNaN, -1, kPending, 0, 0},
      {"a pending buy with a limit of 1e308", kBuy, 1.2400, -1, 1e308, kPending, 0, 0},
      {"a pending buy with an activation price of inf", kBuy, 1.2400, -1, -1, kPending, 0, kInf},
      {"a market buy with a trailing stop of inf points", kBuy, 0, kInf, -1, kMarketOpen, kTrailingStop, 0},
      {"a market sell with a limit of NaN", kSell, 0, -1, kNaN, kMarketOpen, 0, 0},
  };
  for (const Case& c : cases) {
    const std::size_t pending = server->Book("1001").pending.size(), trades = server->Book("1001").trades.size();
    const auto reply = Send(OrderRequest(1, c.side, c.price, 1, c.stop, c.limit, c.kind, 0, NoExpiryDate(), c.trailing,
                                         0, true, c.activation));
    ASSERT_TRUE(reply.hasRecords()) << c.what;
    EXPECT_EQ((*reply.Get())[0].Status, order_status::kTooClose) << c.what;
    EXPECT_EQ(server->Book("1001").pending.size(), pending) << c.what << ": nothing placed";
    EXPECT_EQ(server->Book("1001").trades.size(), trades) << c.what << ": nothing opened";
    EXPECT_EQ(server->Book("1001").journal.back().reason, "Price or distance out of range") << c.what;
  }
  EXPECT_EQ(OrderResultText(order_status::kTooClose),
            "Предложенная Вами цена по отложенному ордеру слишком близка к рыночной");
  // Nor does the orders journal send such a value back.
  const auto journal = Read<HISTORY>(79);
  ASSERT_TRUE(journal.hasRecords());
  for (const HISTORY& h : *journal.Get()) {
    EXPECT_TRUE(std::isfinite(h.PRICE) && std::isfinite(h.STOP) && std::isfinite(h.LIMIT)) << h.ID;
    EXPECT_LT(std::fabs(h.PRICE), 1e300) << h.ID;
  }
  // The range's own edges are taken.
  for (const auto& [price, trailing] : {std::pair{429496.7295, 0}, std::pair{4294967295.0, int{kTrailingEntry}}}) {
    const auto reply =
        Send(OrderRequest(1, kBuy, price, 1, -1, -1, kPending, 0, NoExpiryDate(), trailing, 0, true, 0));
    ASSERT_TRUE(reply.hasRecords());
    EXPECT_EQ((*reply.Get())[0].Status, order_status::kAccepted) << price;
  }

  // Changes to such values leave the order and the trade as they were.
  const auto placed = Send(OrderRequest(1, kBuy, 1.2400, 1, 1.2300, -1, kPending, 0, NoExpiryDate(), 0, 0, true, 0));
  PendingChange change;
  change.orderId = std::to_string((*placed.Get())[0].OrderId);
  change.expiry = NoExpiryDate();
  struct Change {
    const char *price, *stop, *limit;
    int trailing;
  } changes[] = {{"nan", "", "", 0},       {"inf", "", "", 0},        {"-1", "", "", 0},
                 {"0", "", "", 0},         {"1e308", "", "", 0},      {"1e308", "", "", kTrailingEntry},
                 {"1.24", "inf", "", kTrailingStop}, {"1.24", "1e308", "", kTrailingStop},
                 {"1.24", "nan", "", 0},   {"1.24", "", "1e308", 0}};
  for (const Change& c : changes) {
    change.price = c.price;
    change.stop = c.stop;
    change.limit = c.limit;
    change.trailingFlags = c.trailing;
    EXPECT_EQ(ResultOf(Ask<GTC_CHANGE>(MakeGTCChange(change))), 0) << c.price << " " << c.stop << " " << c.limit;
    // A copy: the dealer hands out a copy of the book, gone after this line.
    const dealer::BookPending kept = server->Book("1001").pending.back();
    EXPECT_DOUBLE_EQ(kept.price, 1.2400) << c.price;
    EXPECT_DOUBLE_EQ(kept.stop, 1.2300) << c.stop;
    EXPECT_EQ(kept.trail, 0) << c.price;
  }
  StopLimitChange levels;
  levels.expiry = NoExpiryDate();
  for (const auto& [stop, limit, trailing] : {std::tuple{"inf", "", true}, std::tuple{"1e308", "", true},
                                              std::tuple{"nan", "", false}, std::tuple{"", "inf", false}}) {
    levels.stop = stop;
    levels.limit = limit;
    levels.trailingStop = trailing;
    EXPECT_EQ(ResultOf(Ask<SLACT_CHANGE>(MakeSLActChange(7001, levels))), 0) << stop << " " << limit;
    EXPECT_EQ(ResultOf(Ask<SLTRAIL_CHANGE>(MakeSLTrailChange(1, 1, levels))), 0) << stop << " " << limit;
  }
  const auto trades = Read<TRADES>(122);
  const TRADES* kept = FindTrade(trades, 7001);
  ASSERT_NE(kept, nullptr);
  EXPECT_DOUBLE_EQ(kept->STOP, 1.22);
  EXPECT_DOUBLE_EQ(kept->LIMIT, 1.25);
  EXPECT_EQ(kept->TRAIL, 0);
}

TEST_F(Book, ProfitIsConvertedAsTheTerminalDoes) {
  // EUR/JPY converts through USD/JPY, inverted: yen divided by its ask.
  const auto reply = Send(Market(5, kBuy, 1));
  ASSERT_TRUE(reply.hasRecords());
  server->PushTicks({{5, 136.00, 136.04}});
  const auto trades = Read<TRADES>(122);
  const TRADES* trade = nullptr;
  for (const TRADES& t : *trades.Get())
    if (t.INSTRUMENT == 5) trade = &t;
  ASSERT_NE(trade, nullptr);
  EXPECT_DOUBLE_EQ(trade->PL, 870.51) << "100000 x (136.00 - 135.04) / 110.28 = 870.5114..., in cents";
}

TEST_F(Book, PendingOrdersExpireWithTheClock) {
  // No rate was pushed: the read itself finds the expiry past.
  const auto pending = Read<GTC>(119);
  ASSERT_FALSE(pending.IsNull());
  for (const GTC& p : *pending.Get()) EXPECT_NE(p.ID, 8001);
  EXPECT_TRUE(server->WaitForLog("pending order 8001 expired", 1000));
  EXPECT_TRUE(EventsUntil({kEventPending}).count(kEventPending));
  EXPECT_TRUE(server->Book("1001").pending.empty());
}

// A client that never confirms, keeps sending refused orders or keeps adding
// profile keys leaves a bounded book behind.
TEST(BookBounds, OffersLapseAndJournalsAreCapped) {
  std::string error;
  auto data = dealer::ParseDealerData(kBookData, error);
  ASSERT_TRUE(data) << error;
  dealer::DealerBooks books;
  dealer::BookNews news;
  const double t0 = 45000.0, second = 1.0 / 86400;
  const QuoteRequestRecord quote{3, 1, -1, -1, 4, 35937.0, 0, 1, 0};
  const auto first = books.Quote("1001", quote, *data, t0, news).quote.quoteId;
  EXPECT_EQ(books.Find("1001")->offers.count(first), 1u);
  for (int i = 0; i < 3000; ++i) books.Quote("1001", quote, *data, t0 + 10 * second, news);
  EXPECT_EQ(books.Find("1001")->offers.size(), dealer::kMaxOffers);
  EXPECT_EQ(books.Find("1001")->offers.count(first), 0u);
  books.Quote("1001", quote, *data, t0 + 100 * second, news);  // the rest lapsed meanwhile
  EXPECT_EQ(books.Find("1001")->offers.size(), 1u);

  OrderRecord refused{};
  refused.instrumentId = 9;  // no such instrument
  refused.side = 1;
  refused.lots = 1;
  for (int i = 0; i < 3000; ++i) books.PlaceOrder("1001", refused, *data, t0, news);
  const auto& journal = books.Find("1001")->journal;
  ASSERT_EQ(journal.size(), dealer::kMaxJournalLines);
  EXPECT_EQ(journal.back().statusText, "Refused");
  EXPECT_GT(journal.front().id, 2000);  // the newest are kept
}

TEST_F(Book, ScriptedRowsStillWin) {
  server->SetQueryReply(Reply(122, [](dealer::QueryReply& r) { r.status = 5; }));
  EXPECT_TRUE(Read<TRADES>(122).IsNull());
  EXPECT_EQ(session.GetLastStatus(), 5);
}

TEST_F(DemoBook, ARoundTripInEveryInstrumentMovesTheBalanceByItsProfitInDollars) {
  // Ten lots of 100000 (the order window's default 1,000,000 units) opened
  // at the demo's rates, the market moved, closed. A yen or franc profit
  // is divided by the USD/JPY or USD/CHF ask of the moment of the close.
  struct Case {
    const char* what;
    int instrument, side;
    std::vector<std::tuple<std::int32_t, double, double>> market;  // before the close
    double profit;
  } cases[] = {
      {"EUR/USD bought at 1.0853, sold at 1.0900", 1, kBuy, {{1, 1.0900, 1.0903}}, 1e6 * (1.0900 - 1.0853)},
      {"USD/JPY bought at 149.23, sold at 150.23", 2, kBuy, {{2, 150.23, 150.26}}, 1e6 * (150.23 - 149.23) / 150.26},
      {"USD/CHF sold at 0.8820, bought at 0.8723", 4, kSell, {{4, 0.8720, 0.8723}}, 1e6 * (0.8820 - 0.8723) / 0.8723},
      {"EUR/JPY bought at 161.94, sold at 160.90", 5, kBuy, {{5, 160.90, 160.94}, {2, 150.03, 150.06}},
       1e6 * (160.90 - 161.94) / 150.06},
  };
  double balance = 100000;
  for (const Case& c : cases) {
    const auto opened = Send(Market(c.instrument, c.side, 10));
    ASSERT_TRUE(opened.hasRecords()) << c.what;
    ASSERT_EQ((*opened.Get())[0].Status, order_status::kDone) << c.what;
    const auto trade = TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder((*opened.Get())[0].OrderId)));
    ASSERT_TRUE(trade) << c.what;
    server->PushTicks(c.market);
    const auto closed = Send(Market(c.instrument, c.side == kBuy ? kSell : kBuy, 10, kMarketClose, *trade));
    ASSERT_TRUE(closed.hasRecords()) << c.what;
    ASSERT_EQ((*closed.Get())[0].Status, order_status::kDone) << c.what;
    balance += std::round(c.profit * 100) / 100;  // booked in cents
    const auto state = Read<ACCOUNT_STATE>(133);
    ASSERT_TRUE(state.hasRecords()) << c.what;
    EXPECT_NEAR((*state.Get())[0].CURRBALANCE, balance, 1e-6) << c.what;
  }
  // 100000 + 4700 + 6655.13 + 11120.03 - 6930.56: every order still fits
  // the margin.
  EXPECT_NEAR(balance, 115544.60, 1e-6);
  const auto more = Send(Market(2, kBuy, 10));
  ASSERT_TRUE(more.hasRecords());
  EXPECT_EQ((*more.Get())[0].Status, order_status::kDone);
}

namespace {

long long InCents(double money) { return std::llround(money * 100); }
// The decimal text of a sum the book answers has no digit past the cent.
bool IsCents(double money) { return std::abs(money * 100 - std::round(money * 100)) < 1e-6; }

}  // namespace

// The book keeps money in cents, as a dealing centre does: yen and francs
// turned into dollars make fractions of a cent (a profit of 1950.46821),
// which are never booked, so the balance has no digit past the cent and
// every view's rows add up to its totals to the cent.
TEST_F(DemoBook, MoneyIsBookedInCentsAndTheRowsAddUpToTheTotals) {
  struct Deal {
    int instrument, side, lots;
    std::vector<std::tuple<std::int32_t, double, double>> market;  // pushed once it is open
    int closeLots;  // 0: left open
  } deals[] = {
      {2, kBuy, 10, {{2, 149.57, 149.60}}, 3},                    // a part closed, the rest open
      {5, kSell, 30, {{5, 162.37, 162.41}, {2, 149.61, 149.64}}, 30},  // closed whole
      {4, kBuy, 7, {{4, 0.8841, 0.8844}}, 7},
      {2, kSell, 20, {{2, 149.58, 149.61}}, 0},
  };
  for (const Deal& d : deals) {
    const auto opened = Send(Market(d.instrument, d.side, d.lots));
    ASSERT_TRUE(opened.hasRecords());
    ASSERT_EQ((*opened.Get())[0].Status, order_status::kDone);
    const auto trade = TradeIdOf(Ask<TRADEID4ORDERID>(MakeTradeIdForOrder((*opened.Get())[0].OrderId)));
    ASSERT_TRUE(trade);
    server->PushTicks(d.market);
    if (d.closeLots == 0) continue;
    const auto closed = Send(Market(d.instrument, d.side == kBuy ? kSell : kBuy, d.closeLots, kMarketClose, *trade));
    ASSERT_TRUE(closed.hasRecords());
    ASSERT_EQ((*closed.Get())[0].Status, order_status::kDone);
  }
  server->PushTicks({{2, 149.49, 149.52}, {4, 0.8833, 0.8836}, {1, 1.0871, 1.0874}});

  const auto settled = Read<SETTLED>(73);
  const auto trades = Read<TRADES>(122);
  const auto positions = Read<POSITION_REVIEW>(125);
  const auto state = Read<ACCOUNT_STATE>(133);
  ASSERT_TRUE(settled.hasRecords() && trades.hasRecords() && positions.hasRecords() && state.hasRecords());
  ASSERT_EQ(settled.Get()->size(), 3u);
  const ACCOUNT_STATE& s = (*state.Get())[0];
  long long settledPl = 0, charges = 0, openPl = 0, realised = 0, unrealised = 0;
  for (const SETTLED& r : *settled.Get()) {
    EXPECT_TRUE(IsCents(r.PL) && IsCents(r.COMM) && IsCents(r.INTEREST)) << "settled " << r.ID << ": " << r.PL;
    settledPl += InCents(r.PL);
    charges += InCents(r.COMM) + InCents(r.INTEREST);
  }
  for (const TRADES& r : *trades.Get()) {
    EXPECT_TRUE(IsCents(r.PL) && IsCents(r.COMM) && IsCents(r.INTEREST)) << "trade " << r.ID << ": " << r.PL;
    openPl += InCents(r.PL);
  }
  for (const POSITION_REVIEW& r : *positions.Get()) {
    for (double money : {r.REALIZEDPL, r.UNREALIZEDPL, r.TOTALPL, r.LIMITEDLOSS, r.LIMITEDPROFIT})
      EXPECT_TRUE(IsCents(money)) << r.INSTNAME << " " << r.BUYSELL << ": " << money;
    EXPECT_EQ(InCents(r.TOTALPL), InCents(r.REALIZEDPL) + InCents(r.UNREALIZEDPL)) << r.INSTNAME;
    realised += InCents(r.REALIZEDPL);
    unrealised += InCents(r.UNREALIZEDPL);
  }
  for (double money : {s.BEGBALANCE, s.CURRBALANCE, s.PL, s.REVALUE, s.EQUITY, s.USEDMARGIN, s.USABLEMARGIN,
                       s.COMM, s.INTEREST, s.SELFFUNDS})
    EXPECT_TRUE(IsCents(money)) << money;
  EXPECT_NE(settledPl % 100, 0) << "the deals make cents, or the check shows nothing";
  EXPECT_EQ(InCents(s.PL), settledPl) << "«Закрытые позиции» add up to the account's P/L";
  EXPECT_EQ(realised, settledPl);
  EXPECT_EQ(InCents(s.REVALUE), openPl) << "«Открытые позиции» add up to the account's open P/L";
  EXPECT_EQ(unrealised, openPl);
  EXPECT_EQ(InCents(s.CURRBALANCE), InCents(s.BEGBALANCE) + settledPl - charges) << "the balance is its history";
  EXPECT_EQ(InCents(s.EQUITY), InCents(s.CURRBALANCE) + openPl);
  EXPECT_EQ(InCents(s.USABLEMARGIN), InCents(s.EQUITY) - InCents(s.USEDMARGIN));
}

// A withdrawal moves whole cents: a fraction of one is a wrong amount (-6)
// and the balance stays as it was.
TEST(BookMoney, AWithdrawalOfAFractionOfACentIsAWrongAmount) {
  std::string error;
  auto data = dealer::ParseDealerData("account 1 p number=1 kind=2 access=0\nbalance 1 1000.10\n", error);
  ASSERT_TRUE(data) << error;
  dealer::DealerBooks books(data->books, {});
  struct Case {
    const char* amount;  // as the terminal sends it: "%f"
    std::int32_t result;
    double balance;
  } cases[] = {
      {"0.005000", -6, 1000.10},
      {"10.555000", -6, 1000.10},
      {"10000000000000.500000", -6, 1000.10},  // beyond what a double holds to the cent
      {"99999999999.999900", -6, 1000.10},     // a hundredth of a cent at the bound
      {"1e306", -6, 1000.10},
      {"10.550000", 0, 989.55},
      {"0.290000", 0, 989.26}};
  for (const Case& c : cases) {
    dealer::BookNews news;
    const dealer::QueryReply reply = books.Payment(47, {c.amount}, "1", news);
    ASSERT_EQ(news.lines.size(), 1u);
    EXPECT_EQ(news.lines[0], std::string("withdraw: login=1 amount=") + c.amount +
                                 " result=" + std::to_string(c.result));
    EXPECT_DOUBLE_EQ(books.Find("1")->balance, c.balance) << c.amount;
    EXPECT_TRUE(IsCents(books.Find("1")->balance)) << c.amount;
  }
}
