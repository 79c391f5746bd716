// Automatic strategy orders against the local dealing server: the order
// as sent, a requote confirmed without asking, the trade bound to the
// strategy order, the chart window told; answers lost on the way found out
// on the server instead of taken as failures; orders that wait only for
// what they depend on; notices that hold no order.
#include "tests/trading/road/strategy_orders_fixture.h"

using namespace strategy_road;

TEST_F(StrategyOrders, AutomaticBuyConfirmsARequoteAndBindsItsTrade) {
  const QuickOrderContext context = LogOn("1001", "secret");
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
  const int id = SubmitStrategyOrder(Request(1, 2), true, -1, context);
  Settle(5000);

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
  Settle(5000);
  EXPECT_TRUE(server->Book("1001").trades.empty());
  EXPECT_EQ(told.load(), 2);
}

// Each cause once while its box is up, however many fills come between
// (orders filled and refused in turn); once the trader has closed it, the
// same cause is told again when it comes again.
TEST_F(StrategyOrders, RefusalsAreToldOncePerCauseUntilSeen) {
  const QuickOrderContext context = LogOn("1001", "secret");
  dialogs->HoldNotices();
  server->QueueDeal({dealer::DealAnswer::Header, std::nullopt, 8});
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  for (int i = 0; i < 3; ++i) {
    server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
    SubmitStrategyOrder(Request(1, 1), true, -1, context);
    ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
    SubmitStrategyOrder(Request(1, 1), true, -1, context);  // filled
    ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  }
  server->QueueDeal({dealer::DealAnswer::Requote, 1.0860});
  server->QueueDeal({dealer::DealAnswer::Empty, std::nullopt});  // the confirmation: no row
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  dialogs->CloseNotices();
  Settle(5000);
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  Settle(5000);

  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].text, "Не могу выполнить ордер. Автоторговля запрещена для данного типа счетов");
  EXPECT_EQ(records[0].caption, "MA cross — EUR/USD M1");
  EXPECT_EQ(records[0].kind, ui::NoticeKind::Error);
  EXPECT_EQ(records[1].text, kMarginFault);
  EXPECT_EQ(records[2].text, "Ошибка выполнения ордера. Нет ответа от брокера.");
  EXPECT_EQ(records[3].text, kMarginFault);
  EXPECT_EQ(told.load(), 3);
  EXPECT_EQ(registry.bindings().size(), 3u);
}

// A status the strategy has no text of its own for is the server's refusal:
// told as an execution fault with the general error text, the order not
// executed, and nothing looked up on the server (its answer came).
TEST_F(StrategyOrders, AStatusOutsideTheListIsToldAsTheServersRefusal) {
  const QuickOrderContext context = LogOn("1001", "secret");
  // -1 ("no such trade") answers a close; to an opening order it is a
  // refusal like any other, never passed over.
  for (const int status : {18, order_status::kNoSuchTrade}) {
    SCOPED_TRACE(status);
    dialogs->CloseNotices();
    ASSERT_TRUE(ui::WaitForPostedNotices(5000));
    const std::size_t noticesBefore = dialogs->Records().size();
    server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, status});
    const std::size_t queriesBefore = server->Requests().size();
    SubmitStrategyOrder(Request(1, 1), true, -1, context);
    Settle(5000);
    const auto records = dialogs->Records();
    ASSERT_EQ(records.size(), noticesBefore + 1);
    EXPECT_EQ(records.back().text, "Ошибка выполнения ордера. Ошибка. Попробуйте еще раз позже.");
    EXPECT_EQ(records.back().kind, ui::NoticeKind::Error);
    EXPECT_EQ(told.load(), 0);
    EXPECT_TRUE(registry.bindings().empty());
    // After the order, neither the open trades nor the order's trade are asked.
    int orders = 0, lookedUp = 0;
    const auto requests = server->Requests();
    for (std::size_t i = queriesBefore; i < requests.size(); ++i) {
      orders += requests[i].commandId == cmdOrder ? 1 : 0;
      if (orders > 0 && (requests[i].queryNumber == 122 || requests[i].queryNumber == 3004)) ++lookedUp;
    }
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(lookedUp, 0) << "no trade looked up for an order the server refused";
  }
  EXPECT_EQ(session.LostFrames(), 0u);
}

// The order went out and its answer was lost: the strategy looks on the
// server for what became of it instead of taking it as a failure. A filled
// one is bound and its exit closes it; one the server shows nothing of is
// told when its time-out has run out, watched through one more, then given
// up, naming it: its exit has nothing to close and sends nothing.
TEST_F(StrategyOrders, AnOrderWhoseAnswerIsLostIsFoundOutOnTheServer) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  struct Case {
    const char* name;
    std::function<void(dealer::Dealer&)> lose;
    bool filled;
  };
  const Case cases[] = {
      {"late", [](dealer::Dealer& d) { d.QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, 1500}); }, true},
      {"dropped", [](dealer::Dealer& d) { d.AddFault({cmdOrder, 0, dealer::ReplyFault::Drop}); }, true},
      {"unknown mode", [](dealer::Dealer& d) { d.AddFault({cmdOrder, 0, dealer::ReplyFault::Mode}); }, true},
      {"cut", [](dealer::Dealer& d) { d.AddFault({cmdOrder, 0, dealer::ReplyFault::Cut}); }, true},
      {"never answered", [](dealer::Dealer& d) { d.QueueDeal({dealer::DealAnswer::Silent, std::nullopt}); }, false},
  };
  int serial = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t notices = dialogs->Records().size();
    const int toldBefore = told.load();
    const int ordersBefore = OrdersSent();
    c.lose(*server);
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    Settle();
    EXPECT_EQ(Trades(), c.filled ? 1u : 0u);
    EXPECT_EQ(registry.tradeIdOf(entry) != 0, c.filled);
    EXPECT_EQ(registry.isExecuted(serial), c.filled);
    EXPECT_EQ(told.load(), toldBefore + (c.filled ? 1 : 0));
    // The exit closes what the entry opened, and nothing else.
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    Settle();
    EXPECT_EQ(Trades(), 0u);
    EXPECT_EQ(OrdersSent(), ordersBefore + (c.filled ? 2 : 1));
    const Texts now = Notices();
    EXPECT_EQ(Masked(Texts(now.begin() + static_cast<long>(notices), now.end())),
              (c.filled ? Texts{} : Texts{Unknown(Entry()), GivenUp(Entry())}));
  }
}

// A close whose answer was lost is settled by its trade: gone (or fewer
// lots) is closed; still open when its watch ends, it is given up, told,
// and its trade stays the strategy's.
TEST_F(StrategyOrders, AClosingOrderWhoseAnswerIsLostIsSettledByItsTrade) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  int entry = SubmitStrategyOrder(Request(1, 1, 201), true, -1, context);
  Settle();
  server->QueueDeal({dealer::DealAnswer::Fill, std::nullopt, 0, 1, 1500});
  SubmitStrategyOrder(Request(0, 1, 202), true, entry, context);
  Settle();
  EXPECT_EQ(Trades(), 0u);
  EXPECT_TRUE(registry.isExecuted(202));
  EXPECT_EQ(told.load(), 2);
  EXPECT_TRUE(Notices().empty());

  entry = SubmitStrategyOrder(Request(1, 1, 203), true, -1, context);
  Settle();
  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt});
  SubmitStrategyOrder(Request(0, 1, 204), true, entry, context);
  Settle();
  EXPECT_EQ(Trades(), 1u);
  EXPECT_FALSE(registry.isExecuted(204));
  EXPECT_EQ(Masked(Notices()), (Texts{Unknown(Close(registry.tradeIdOf(entry))), CloseGivenUp(registry.tradeIdOf(entry))}));
}

// A reversal whose close did not close its trade (never answered and given
// up with its trade open, or refused by the server) never leaves the
// account long and short at once: the new entry waits while the close is in
// flight (told once, when the close is in doubt), the close goes again
// before it, and only once the old trade is gone does the entry go.
TEST_F(StrategyOrders, AReversalWhoseCloseLeftItsTradeOpenClosesItBeforeTheEntry) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  struct Case {
    const char* name;
    dealer::DealAnswer close;
    bool answered;  // else its time-out ran out
  };
  const Case cases[] = {
      {"never answered", {dealer::DealAnswer::Silent, std::nullopt}, false},
      {"refused", {dealer::DealAnswer::Refuse, std::nullopt, 13}, true},
  };
  int serial = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t notices = dialogs->Records().size();
    const int entry = SubmitStrategyOrder(Request(1, 2, ++serial), true, -1, context);
    Settle();
    const int oldTrade = registry.tradeIdOf(entry);
    ASSERT_NE(oldTrade, 0);
    const int ordersBefore = OrdersSent();
    server->QueueDeal(c.close);
    SubmitStrategyOrder(Request(0, 2, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 2, serial), true, -1, context);
    Settle(20000);
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u);
    EXPECT_NE(book.trades.front().id, oldTrade);
    EXPECT_FALSE(book.trades.front().buy);
    EXPECT_EQ(book.trades.front().lots, 20);
    EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
    EXPECT_TRUE(registry.isExecuted(serial));
    EXPECT_EQ(OrdersSent(), ordersBefore + 3) << "the close, the close again, the entry";
    const Texts now = Notices();
    const Texts expected = c.answered ? Texts{kMarginFault}
                                      : Texts{Unknown(Close(oldTrade)), HeldBack(Close(oldTrade)), CloseGivenUp(oldTrade)};
    EXPECT_EQ(Masked(Texts(now.begin() + static_cast<long>(notices), now.end())), expected);
    SubmitStrategyOrder(Request(1, 2, ++serial), true, reversal, context);
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
}

// The close not filled twice (sent again and still not answered): the new
// entry is not sent, told once naming the trade left open, and nothing else
// goes. The strategy's next signal reverses back to that trade's side and
// size: the trade is kept for it, and nothing is sent (no spread paid to
// close a trade and open it again).
TEST_F(StrategyOrders, AnEntryIsHeldWhileTheTradeItsReversalClosedStaysOpen) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  const int entry = SubmitStrategyOrder(Request(1, 2, 1101), true, -1, context);
  Settle();
  const int oldTrade = registry.tradeIdOf(entry);
  ASSERT_NE(oldTrade, 0);
  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt, 0, 2});
  dialogs->HoldNotices();  // the trader has not closed the first box yet
  SubmitStrategyOrder(Request(0, 2, 1102), true, entry, context);
  const int shortEntry = SubmitStrategyOrder(Request(0, 2, 1102), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(30000));
  dialogs->CloseNotices();
  Settle();
  EXPECT_EQ(OrdersSent(), 3) << "the entry, the close twice; never the short entry";
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(server->Book("1001").trades.front().id, oldTrade);
  EXPECT_EQ(registry.tradeIdOf(shortEntry), 0);
  EXPECT_EQ(Masked(Notices()), (Texts{Unknown(Close(oldTrade)), HeldBack(Close(oldTrade)), CloseGivenUp(oldTrade),
                                      LeftOpen(oldTrade)}));

  // The next signal reverses again, to long: the short not sent has nothing
  // to close, and the old long is the new long's.
  SubmitStrategyOrder(Request(1, 2, 1103), true, shortEntry, context);
  const int longEntry = SubmitStrategyOrder(Request(1, 2, 1103), true, -1, context);
  Settle(20000);
  EXPECT_EQ(OrdersSent(), 3) << "a close or an entry went for a position the account holds";
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_EQ(book.trades.front().id, oldTrade);
  EXPECT_EQ(registry.tradeIdOf(longEntry), oldTrade);
  EXPECT_EQ(Masked(Notices()).back(), KeptOpenTrade(oldTrade, true, 20));
}

// A close whose trade is gone (closed by hand meanwhile) leaves nothing open
// and sends nothing, told naming the trade: the reversal's entry goes at
// once.
TEST_F(StrategyOrders, AReversalWhoseTradeIsGoneSendsItsEntry) {
  QuickOrderContext context = LogOn("1001", "secret");
  const int entry = SubmitStrategyOrder(Request(1, 1, 1201), true, -1, context);
  Settle();
  const int held = registry.tradeIdOf(entry);
  OrderRequest close(1, kStrategySell, 1.0850, 10, -1, -1, kMarketClose, held, NoExpiryDate(), 0, 0, true, 0);
  ByHand(close);
  ASSERT_EQ(Trades(), 0u);
  const int ordersBefore = OrdersSent();
  SubmitStrategyOrder(Request(0, 1, 1202), true, entry, context);
  const int reversal = SubmitStrategyOrder(Request(0, 1, 1202), true, -1, context);
  Settle();
  EXPECT_EQ(OrdersSent(), ordersBefore + 1) << "only the entry";
  ASSERT_EQ(Trades(), 1u);
  EXPECT_FALSE(server->Book("1001").trades.front().buy);
  EXPECT_EQ(registry.tradeIdOf(reversal), server->Book("1001").trades.front().id);
  // The exit that did not go is told, naming the trade.
  EXPECT_EQ(registry.tradeIdOf(entry), 0) << "the entry holds no trade any more";
  EXPECT_EQ(Masked(Notices()), Texts{ExitTradeGone(held)});
}

// The trader's case: every order answer of a reversing strategy lost on the
// way. Each outcome is found out, so the close closes the entry's trade and
// the book never holds a long beside the short.
TEST_F(StrategyOrders, LostAnswersOfAReversalLeaveOnlyTheNewSide) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  int serial = 300;
  for (const auto kind : {dealer::ReplyFault::Drop, dealer::ReplyFault::Cut}) {
    SCOPED_TRACE(kind == dealer::ReplyFault::Drop ? "dropped" : "cut");
    const int ordersBefore = OrdersSent();
    server->AddFault({cmdOrder, 0, kind, 0, 3});
    const int entry = SubmitStrategyOrder(Request(1, 2, ++serial), true, -1, context);
    // The next signal reverses: the entry's close and the new short entry
    // carry the same record.
    SubmitStrategyOrder(Request(0, 2, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 2, serial), true, -1, context);
    Settle();
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u);
    EXPECT_FALSE(book.trades.front().buy);
    EXPECT_EQ(book.trades.front().lots, 20);
    EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
    EXPECT_EQ(OrdersSent(), ordersBefore + 3);
    EXPECT_TRUE(Notices().empty());
    // The short closed again, for the next case.
    SubmitStrategyOrder(Request(1, 2, ++serial), true, reversal, context);
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
}

// A server restarted with a fresh book numbers its trades from the start
// again, so a trade a lost answer leaves to be found may carry the id of a
// trade bound and closed before the restart. It is the new order's all the
// same: found filled, not told otherwise, and the reversal's close closes it
// instead of leaving it beside the new side.
TEST_F(StrategyOrders, ATradeIdGivenAgainAfterARestartIsFoundForALostAnswer) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  const int before = SubmitStrategyOrder(Request(1, 1, 351), true, -1, context);
  Settle();
  const int reused = registry.tradeIdOf(before);
  ASSERT_NE(reused, 0);
  SubmitStrategyOrder(Request(0, 1, 352), true, before, context);
  Settle();
  ASSERT_EQ(Trades(), 0u);

  ASSERT_NO_FATAL_FAILURE(RestartWithAFreshBook());
  server->AddFault({cmdOrder, 0, dealer::ReplyFault::Cut, 0, 3});
  const int entry = SubmitStrategyOrder(Request(1, 1, 353), true, -1, context);
  Settle();
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(server->Book("1001").trades.front().id, reused);
  EXPECT_EQ(registry.tradeIdOf(entry), reused);
  EXPECT_TRUE(registry.isExecuted(353));
  SubmitStrategyOrder(Request(0, 1, 354), true, entry, context);
  const int reversal = SubmitStrategyOrder(Request(0, 1, 354), true, -1, context);
  Settle();
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_FALSE(book.trades.front().buy);
  EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
  EXPECT_TRUE(Notices().empty());
}

// When the server cannot tell what became of an order (its tables are not
// answered), the order is watched past its time-out, and what depends on
// it waits, told once: its exit, and the new entry of the reversal, which
// never goes beside it. Once the server answers again, a filled entry's
// trade is bound, its exit closes it and the reversal's entry goes after
// it; one the server shows nothing of is given up, told, its exit sends
// nothing and the reversal's entry goes alone.
TEST_F(StrategyOrders, AnOutcomeNotKnownHoldsBackWhatDependsOnIt) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  std::atomic<int> reads{0};
  std::atomic<bool> mute{false};
  MuteTables(reads, mute);
  const struct Case {
    const char* name;
    dealer::DealAnswer entryAnswer;
    bool filled;
  } cases[] = {{"filled, its answer late", {dealer::DealAnswer::Fill, std::nullopt, 0, 1, 1500}, true},
               {"never filled", {dealer::DealAnswer::Silent, std::nullopt}, false}};
  int serial = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ordersBefore = OrdersSent();
    const std::size_t noticesBefore = Notices().size();
    server->QueueDeal(c.entryAnswer);
    // The open trades are read before the entry, then not answered.
    reads = 0;
    mute = true;
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    ASSERT_TRUE(Within(10000, [&] { return Notices().size() > noticesBefore; })) << "the doubt was not told";
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 1, serial), true, -1, context);
    ASSERT_TRUE(Within(10000, [&] { return Notices().size() > noticesBefore + 1; })) << "the wait was not told";
    // Well past the entry's watch: it is not given up while nothing can be
    // read, and nothing else goes.
    ASSERT_FALSE(QuickOrderThread::WaitForAll(2000));
    EXPECT_EQ(OrdersSent(), ordersBefore + 1);
    EXPECT_EQ(registry.tradeIdOf(entry), 0);
    mute = false;
    Settle();
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u) << "the entry's trade was left open beside the short";
    EXPECT_FALSE(book.trades.front().buy);
    EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
    EXPECT_EQ(OrdersSent(), ordersBefore + (c.filled ? 3 : 2));
    EXPECT_EQ(registry.isExecuted(serial - 1), c.filled);
    const int trade = registry.tradeIdOf(entry);
    EXPECT_EQ(trade != 0, c.filled);
    const std::string ended = c.filled ? FoundFilled(Entry(), trade) : GivenUp(Entry());
    EXPECT_EQ(Masked(NoticesSince(noticesBefore)), (Texts{Unknown(Entry()), HeldBack(Entry()), ended}));
    // Flat again for the next case.
    SubmitStrategyOrder(Request(1, 1, ++serial), true, reversal, context);
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
}

// A dealing desk that takes longer than the ten seconds an answer used to
// be given. With no sign of a loss the order waits its time-out (five
// minutes, as in the program): the fill is its answer, its trade is bound
// and its exit closes it, nothing told. After a sign of a loss (a pushed
// frame whose header was lost) the order is settled on its trade when that
// comes (its own reply lost too), the exit signalled meanwhile waits for
// it (told once), and the doubt and how it ended are told once each,
// naming the order.
TEST_F(StrategyOrders, ASlowDealerIsNoLostAnswer) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 300000;
  const struct Case {
    const char* name;
    int fillMs;
    bool lost;
  } cases[] = {{"filled at 12 s, nothing lost", 12000, false},
               {"a frame lost, then filled at 8 s, its reply lost", 8000, true}};
  int serial = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ordersBefore = OrdersSent();
    const std::size_t noticesBefore = Notices().size();
    const std::size_t logFrom = server->LogLines().size();
    FillLater(c.fillMs);
    if (c.lost) server->AddFault({cmdOrder, 0, dealer::ReplyFault::Drop});
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    ASSERT_TRUE(server->WaitForLog("to be filled in " + std::to_string(c.fillMs) + " ms", 10000));
    if (c.lost) {
      server->AddFault({cmdSysEvents, 0, dealer::ReplyFault::Drop});
      server->PushSysEventTo("1001", 3, 0);
      ASSERT_TRUE(Within(20000, [&] { return Notices().size() > noticesBefore; })) << "the doubt was not told";
    }
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    ASSERT_TRUE(QuickOrderThread::WaitForAll(60000));
    ASSERT_TRUE(ui::WaitForPostedNotices(5000));
    const int trade = registry.tradeIdOf(entry);
    ASSERT_NE(trade, 0) << "the trade is not bound";
    EXPECT_TRUE(registry.isExecuted(serial - 1));
    EXPECT_EQ(Trades(), 0u) << "the exit left the trade open";
    EXPECT_EQ(OrdersSent(), ordersBefore + 2);
    EXPECT_LT(LoggedAt("filled: buy 10 EUR/USD", logFrom), LoggedAt("order kind 1 for instrument 1", logFrom))
        << "the exit went before its entry was filled";
    EXPECT_EQ(Masked(NoticesSince(noticesBefore)),
              (c.lost ? Texts{Unknown(Entry()), HeldBack(Entry()), FoundFilled(Entry(), trade)} : Texts{}));
  }
}

// The line drops while a slow dealing desk still holds the order, and the
// session logs on again only after the doubt was told (a reconnect): the
// order is watched on across it, never taken as not filled. The reversal
// signalled meanwhile waits for it (told once); the trade that comes with
// the order's group number is bound, the exit closes it, and only then the
// short goes: the account is never long and short at once.
TEST_F(StrategyOrders, AnOrderWhoseLineDroppedIsWatchedAcrossTheReconnect) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 60000;
  FillLater(8000);
  const int entry = SubmitStrategyOrder(Request(1, 1, 2101), true, -1, context);
  ASSERT_TRUE(server->WaitForLog("to be filled in 8000 ms", 10000));
  session.Disconnect();
  ASSERT_TRUE(Within(20000, [&] { return !Notices().empty(); })) << "the doubt was not told";
  ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
  SubmitStrategyOrder(Request(0, 1, 2102), true, entry, context);
  const int reversal = SubmitStrategyOrder(Request(0, 1, 2102), true, -1, context);
  Settle(60000);
  ASSERT_TRUE(server->WaitForLog("filled: buy 10 EUR/USD", 20000)) << "the slow fill never came";

  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u) << "the long was left beside the short";
  EXPECT_FALSE(book.trades.front().buy);
  EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
  const int trade = registry.tradeIdOf(entry);
  EXPECT_NE(trade, 0) << "the long's trade was not bound";
  EXPECT_EQ(OrdersSent(), 3) << "the long, its close, the short";
  EXPECT_EQ(Masked(Notices()), (Texts{Unknown(Entry()), HeldBack(Entry()), FoundFilled(Entry(), trade)}));
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, ui::NoticeKind::Error) << "the doubt";
  EXPECT_EQ(records[2].kind, ui::NoticeKind::Information) << "the order found filled is good news";
}

// A server restarted with a fresh book gives its trade numbers anew, and the
// trader's own trade of the same size and side may take the number of a
// trade the strategy holds (bound before the restart, or a close of it left
// open). That trade is not the strategy's (it carries no group number of
// it): the strategy's exit sends nothing to close it, and the reversal's
// entry goes. Nothing of the trader's is touched.
TEST_F(StrategyOrders, ATradeNumberGivenAgainToTheTradersTradeIsNeverClosed) {
  QuickOrderContext context = LogOn("1001", "secret");
  const struct Case {
    const char* name;
    bool leftOpen;  // the close was answered "no such trade" while the trade was open
  } cases[] = {{"the exit of the bound trade", false}, {"a close left open, sent again", true}};
  int serial = 2200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    Settle();
    const int held = registry.tradeIdOf(entry);
    ASSERT_NE(held, 0);
    const std::time_t opened = std::time(nullptr);
    int next = entry;
    if (c.leftOpen) {
      server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, order_status::kNoSuchTrade, 2});
      SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
      next = SubmitStrategyOrder(Request(0, 1, serial), true, -1, context);
      Settle();
      ASSERT_EQ(Trades(), 1u) << "the close left its trade open";
    }

    ASSERT_NO_FATAL_FAILURE(RestartWithAFreshBook());
    // A server restarts in more than a second: the trader's trade opens in
    // a later one than the strategy's.
    ASSERT_TRUE(Within(3000, [&] { return std::time(nullptr) > opened; }));
    OrderRequest hand(1, kStrategyBuy, 1.0853, 10, -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 0, true, 0);
    ByHand(hand);
    ASSERT_EQ(Trades(), 1u);
    ASSERT_EQ(server->Book("1001").trades.front().id, held) << "the fresh book gave another number";

    // The strategy reverses (for a close left open: back to long, the close
    // sent again before the entry).
    const std::uint8_t side = c.leftOpen ? 1 : 0;
    SubmitStrategyOrder(Request(side, 1, ++serial), true, next, context);
    const int reversal = SubmitStrategyOrder(Request(side, 1, serial), true, -1, context);
    Settle();
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 2u) << "the trader's trade was closed";
    EXPECT_EQ(book.trades.front().id, held);
    EXPECT_EQ(Sent(cmdOrder), 2) << "the trader's order and the entry, no close";
    EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.back().id);
    EXPECT_EQ(book.trades.back().buy, side != 0);

    // Flat again, on a fresh server, for the next case.
    ASSERT_NO_FATAL_FAILURE(RestartWithAFreshBook());
  }
}

// A desk that fills an entry after its time-out, while the trader's own
// trade of the same shape is open: at the time-out the order is told as
// not answered yet, the hand trade named as a trade not shown to be its
// own; the order is watched on, and its trade, carrying its group number,
// is bound when it appears. The reversal signalled meanwhile waits for it:
// its exit closes the strategy's own trade, never the hand trade, and the
// short goes only then. No second entry goes.
TEST_F(StrategyOrders, ALateFillAfterTheTimeOutIsBoundBesideAHandTradeOfItsShape) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 1500;
  FillLater(2500);
  const int entry = SubmitStrategyOrder(Request(1, 1, 1601), true, -1, context);
  ASSERT_TRUE(server->WaitForLog("to be filled in 2500 ms", 10000));
  OrderRequest hand(1, kStrategyBuy, 1.0853, 10, -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 0, true, 0);
  ByHand(hand);
  ASSERT_EQ(Trades(), 1u);
  const int handId = server->Book("1001").trades.front().id;
  ASSERT_TRUE(Within(10000, [&] { return !Notices().empty(); })) << "the time-out was not told";
  SubmitStrategyOrder(Request(0, 1, 1602), true, entry, context);
  const int reversal = SubmitStrategyOrder(Request(0, 1, 1602), true, -1, context);
  Settle();
  const int own = registry.tradeIdOf(entry);
  ASSERT_NE(own, 0) << "the late trade was not bound";
  EXPECT_NE(own, handId);
  EXPECT_TRUE(registry.isExecuted(1601));
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 2u);
  EXPECT_EQ(book.trades.front().id, handId) << "the hand trade was touched";
  EXPECT_FALSE(book.trades.back().buy);
  EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.back().id);
  EXPECT_EQ(OrdersSent(), 4) << "the entry, the trader's, the exit, the short: no second entry";
  EXPECT_EQ(Masked(Notices()),
            (Texts{"Ответа брокера на " + Entry() +
                       " пока нет. Среди открытых позиций есть сделки того же инструмента, направления и объема, "
                       "которые не доказано открыты этим ордером: " +
                       std::to_string(handId) +
                       ". Стратегия не считает их своими. Стратегия следит за ним до ЧЧ:ММ:СС; пока его исход не "
                       "известен, она не отправит ордеров, которые от него зависят. Проверьте открытые позиции.",
                   HeldBack(Entry()), FoundFilled(Entry(), own)}));
}

// A close answered "no such trade" while the open trades still hold its
// trade: the trade is not taken as gone. The close goes again before the
// reversal's entry, and the entry goes only once the trade is closed: the
// account is never long and short at once. Closed the second time, nothing
// is told; still open, the entry is not sent, told once naming the trade.
TEST_F(StrategyOrders, ACloseAnsweredNoSuchTradeWhileItsTradeIsOpenKeepsIt) {
  QuickOrderContext context = LogOn("1001", "secret");
  const struct Case {
    const char* name;
    int refusals;  // of the close, the close again...
    bool shortOpened;
  } cases[] = {{"once", 1, true}, {"every time", 2, false}};
  int serial = 1700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t noticesBefore = Notices().size();
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    Settle();
    const int old = registry.tradeIdOf(entry);
    ASSERT_NE(old, 0);
    const int ordersBefore = OrdersSent();
    server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, order_status::kNoSuchTrade, c.refusals});
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 1, serial), true, -1, context);
    Settle();
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u);
    EXPECT_EQ(!book.trades.front().buy, c.shortOpened);
    EXPECT_EQ(book.trades.front().id == old, !c.shortOpened);
    EXPECT_EQ(OrdersSent(), ordersBefore + (c.shortOpened ? 3 : 2)) << "the close, the close again, the entry";
    EXPECT_EQ(NoticesSince(noticesBefore), (c.shortOpened ? Texts{} : Texts{LeftOpen(old)}));
    if (c.shortOpened) {
      EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
      SubmitStrategyOrder(Request(1, 1, ++serial), true, reversal, context);
      Settle();
      EXPECT_EQ(Trades(), 0u);
    }
  }
}

// The price an order carries is the market's as it leaves, read after the
// open trades it is told apart by (the market moves while they are read).
TEST_F(StrategyOrders, AnOrderCarriesThePriceOfTheMomentItLeaves) {
  QuickOrderContext context = LogOn("1001", "secret");
  std::atomic<double> ask{1.0853};
  context.bidAsk = [&ask](int, double& b, double& a) {
    a = ask;
    b = a - 0.0003;
    return true;
  };
  server->SetQueryHandler(122, [&ask](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
    ask = 1.0861;
    return std::nullopt;
  });
  SubmitStrategyOrder(Request(1, 1, 1801), true, -1, context);
  Settle();
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.journal.size(), 1u);
  EXPECT_DOUBLE_EQ(book.journal[0].price, 1.0861);
}

// What a strategy tells of a batch of its orders (the bars it caught up) is
// told at once: the orders that went out or are on their way (an exit of
// an entry that got no trade sends nothing), and how many wait behind an
// earlier order of the strategy (an exit behind its entry, an entry of the
// other side behind both); those are told once known, under the caption of
// the strategy's order notices.
TEST_F(StrategyOrders, ABatchIsToldAtOnceAndWhatWaitsWhenKnown) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 30000;
  const auto request = [this](std::uint8_t side, int quantity, int serial) {
    StrategyOrderRequest r = Request(side, quantity, serial);
    r.parameters = "5, 20";
    return r;
  };
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  const int refused = SubmitStrategyOrder(request(1, 1, 1901), true, -1, context);
  Settle();
  const std::size_t noticesBefore = Notices().size();
  // An entry filled late; its exit waits for it.
  FillLater(3000);
  const int late = SubmitStrategyOrder(request(1, 1, 1902), true, -1, context);
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == 2; }));
  const std::vector<int> ids = {SubmitStrategyOrder(request(0, 1, 1903), true, refused, context),
                                SubmitStrategyOrder(request(0, 1, 1903), true, late, context),
                                SubmitStrategyOrder(request(0, 2, 1904), true, -1, context)};
  TellAfterOrders(
      request(0, 1, 1903), ids,
      [](int went, int waiting) { return "went " + std::to_string(went) + ", waiting " + std::to_string(waiting); },
      [](int went, int of) { return "then " + std::to_string(went) + " of " + std::to_string(of); }, context);
  ASSERT_TRUE(Within(5000, [&] { return Notices().size() == noticesBefore + 1; })) << "not told at once";
  EXPECT_EQ(Notices().back(), "went 0, waiting 2") << "the refused entry's exit sends nothing";
  EXPECT_EQ(OrdersSent(), 2) << "the short went beside the long that may fill";
  Settle();
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), noticesBefore + 2);
  EXPECT_EQ(records.back().text, "then 2 of 2");
  EXPECT_EQ(records.back().caption, "MA cross (5, 20) — EUR/USD M1");
  EXPECT_EQ(records.back().kind, ui::NoticeKind::Warning);
  EXPECT_EQ(Trades(), 1u) << "the late entry closed, the short open";
}

TEST_F(StrategyOrders, AnOrderThatNeverLeftIsToldSo) {
  const QuickOrderContext context = LogOn("1001", "secret");
  server->Stop();
  ASSERT_TRUE(Within(5000, [&] { return !session.IsConnected(); }));
  dialogs->HoldNotices();
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  SubmitStrategyOrder(Request(1, 1), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  dialogs->CloseNotices();
  Settle(5000);
  // Told once for both.
  EXPECT_EQ(Notices(), Texts{"Ордер не отправлен: нет соединения с сервером."});
  EXPECT_FALSE(registry.isExecuted(77));
  EXPECT_EQ(told.load(), 0);
}

// A trade look-up woken by another request's damaged frame is asked again,
// on the automatic road and on the order window's.
TEST_F(StrategyOrders, ATradeLookUpWokenByADamagedFrameIsAskedAgain) {
  const QuickOrderContext context = LogOn("1001", "secret");
  const auto damageWhileAsked = [&] {
    server->AddFault({cmdTransparent, 3004, dealer::ReplyFault::Delay, 1500});
    server->AddFault({cmdTransparent, 3002, dealer::ReplyFault::Drop});
    const int asked = Sent(cmdTransparent, 3004);
    ASSERT_TRUE(Within(5000, [&] { return Sent(cmdTransparent, 3004) > asked; }));
    ServerTimeQuery damaged;  // on the data connection, as the look-up
    delete session.Request(damaged.request(), 5000, false);
  };

  const int asked = Sent(cmdTransparent, 3004);
  const int entry = SubmitStrategyOrder(Request(1, 1, 501), true, -1, context);
  damageWhileAsked();
  Settle();
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(registry.tradeIdOf(entry), server->Book("1001").trades.front().id);
  EXPECT_EQ(Sent(cmdTransparent, 3004), asked + 2);
  SubmitStrategyOrder(Request(0, 1, 502), true, entry, context);
  Settle();
  EXPECT_EQ(Trades(), 0u);

  // The order window of a strategy's order binds its trade the same way.
  const OrderWork work = WindowOrder(registry.newOrderId());
  std::thread window([&] { DoWork(session, work, &registry, 5000, {}); });
  damageWhileAsked();
  window.join();
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(registry.tradeIdOf(work.strategyOrderId), server->Book("1001").trades.front().id);
  EXPECT_EQ(Sent(cmdTransparent, 3004), asked + 4);
  EXPECT_TRUE(Notices().empty());
}

// The trade of an executed entry whose look-up is never answered: the
// automatic road finds it among the open trades, so its exit closes it; the
// order window's exit says it cannot, instead of sending nothing.
TEST_F(StrategyOrders, AnExitOfAnEntryWithATradeIsNeverSilent) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  dealer::QueryReply silent;
  silent.number = 3004;
  silent.silent = true;
  server->SetQueryReply(silent);
  const int entry = SubmitStrategyOrder(Request(1, 1, 601), true, -1, context);
  Settle();
  EXPECT_EQ(registry.tradeIdOf(entry), server->Book("1001").trades.front().id);
  SubmitStrategyOrder(Request(0, 1, 602), true, entry, context);
  Settle();
  EXPECT_EQ(Trades(), 0u);

  const OrderWork work = WindowOrder(registry.newOrderId());
  DoWork(session, work, &registry, 700, {});
  EXPECT_EQ(Trades(), 1u);
  EXPECT_TRUE(registry.isTradeUnknown(work.strategyOrderId));
  SubmitStrategyOrder(Request(0, 1, 603), false, work.strategyOrderId, context);
  Settle();
  EXPECT_EQ(Notices(), Texts{kExitTradeUnknown});
}

// A box nobody answers holds no order: the later signals go out while it
// stays open, and are told after it.
TEST_F(StrategyOrders, ANoticeLeftOpenHoldsNoOrder) {
  const QuickOrderContext context = LogOn("1001", "secret");
  dialogs->HoldNotices();
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  SubmitStrategyOrder(Request(1, 1, 701), true, -1, context);
  ASSERT_TRUE(Within(5000, [&] { return dialogs->Records().size() == 1; }));
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 14});
  SubmitStrategyOrder(Request(1, 1, 702), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  const int filled = SubmitStrategyOrder(Request(1, 1, 703), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  EXPECT_EQ(Trades(), 1u);
  EXPECT_NE(registry.tradeIdOf(filled), 0);
  EXPECT_EQ(dialogs->Records().size(), 1u);  // the first box is still up
  dialogs->CloseNotices();
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  EXPECT_EQ(Notices(), (Texts{kMarginFault, "Ошибка выполнения ордера. Предложенная Вами цена по отложенному ордеру "
                                            "слишком близка к рыночной"}));
}

// An entry never goes beside an entry of the other side that may fill:
// while the first entry's answer is still on its way (a slow desk), the
// reversal's exit and the short wait for it, and go once its trade is
// bound, the exit first. An entry of the same side (the book pyramids)
// waits for nothing.
TEST_F(StrategyOrders, AnEntryOfTheOtherSideWaitsForAnEntryThatMayFill) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 60000;
  const struct Case {
    const char* name;
    std::uint8_t side;
    bool waits;
  } cases[] = {{"the other side", 0, true}, {"the same side", 1, false}};
  int serial = 800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ordersBefore = OrdersSent();
    FillLater(3000);
    const int first = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == ordersBefore + 1; }));
    if (c.waits) SubmitStrategyOrder(Request(0, 1, ++serial), true, first, context);
    const int second = SubmitStrategyOrder(Request(c.side, 2, c.waits ? serial : ++serial), true, -1, context);
    if (!c.waits) {
      ASSERT_TRUE(Within(10000, [&] { return registry.tradeIdOf(second) != 0; })) << "the same side waited";
      EXPECT_EQ(registry.tradeIdOf(first), 0);
    }
    Settle();
    EXPECT_NE(registry.tradeIdOf(first), 0);
    EXPECT_NE(registry.tradeIdOf(second), 0);
    EXPECT_EQ(OrdersSent(), ordersBefore + (c.waits ? 3 : 2));
    if (c.waits) {
      EXPECT_LT(LoggedAt("order kind 1 for instrument 1"), LoggedAt("filled: sell 20 EUR/USD"))
          << "the short went before the long was closed";
      ASSERT_EQ(Trades(), 1u) << "long and short at once";
      SubmitStrategyOrder(Request(1, 2, ++serial), true, second, context);
    } else {
      ASSERT_EQ(Trades(), 2u);
      SubmitStrategyOrder(Request(0, 1, ++serial), true, first, context);
      SubmitStrategyOrder(Request(0, 2, serial), true, second, context);
    }
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
  EXPECT_TRUE(Notices().empty());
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
  Settle();
  EXPECT_EQ(OrdersSent(), 2);
  EXPECT_TRUE(server->Book("1001").trades.empty()) << "the entry's trade is left open";
  EXPECT_NE(registry.tradeIdOf(entry), 0);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(StrategyOrders, NothingIsSentWithoutTheRightOrWithoutAnEntryTrade) {
  const QuickOrderContext context = LogOn("viewer", "look");
  const int first = SubmitStrategyOrder(Request(1, 1), true, -1, context);
  Settle(5000);
  EXPECT_EQ(Notices(), Texts{"У Вас нет прав на заключение сделок"});
  // An exit whose entry has no trade: no order, but an id all the same.
  const int second = SubmitStrategyOrder(Request(0, 1), true, first, context);
  EXPECT_EQ(second, first + 1);
  Settle(5000);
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

// The trader's case: a reply dropped or lengthened on the way, with the
// order's own time-out of five minutes. The open trades tell what the
// server did within seconds, so an entry, its exit and a reversal each
// settle long before the time-out, and the orders sent are the position
// changes, no more.
TEST_F(StrategyOrders, ALostAnswerIsSettledFromTheTablesWithinSeconds) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 300000;
  int serial = 900;
  for (const auto kind : {dealer::ReplyFault::Drop, dealer::ReplyFault::Lengthen}) {
    SCOPED_TRACE(kind == dealer::ReplyFault::Drop ? "dropped" : "lengthened");
    const int ordersBefore = OrdersSent();
    server->AddFault({cmdOrder, 0, kind});
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    ASSERT_TRUE(QuickOrderThread::WaitForAll(60000)) << "the entry waited out its time-out";
    EXPECT_NE(registry.tradeIdOf(entry), 0);
    server->AddFault({cmdOrder, 0, kind});
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 1, serial), true, -1, context);
    ASSERT_TRUE(QuickOrderThread::WaitForAll(60000)) << "the exit waited out its time-out";
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u);
    EXPECT_FALSE(book.trades.front().buy);
    EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.front().id);
    EXPECT_EQ(OrdersSent(), ordersBefore + 3);
    SubmitStrategyOrder(Request(1, 1, ++serial), true, reversal, context);
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
  EXPECT_TRUE(Notices().empty());
}

// A refusal whose answer was lost is read in the server's orders journal by
// the order's group number: settled within seconds, not at the end of its
// five minutes, told naming the order and the journal's reason; its exit
// then has nothing to wait for and sends nothing.
TEST_F(StrategyOrders, ARefusalWhoseAnswerIsLostIsReadInTheJournal) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 300000;
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
  server->AddFault({cmdOrder, 0, dealer::ReplyFault::Drop});
  const int entry = SubmitStrategyOrder(Request(1, 1, 1951), true, -1, context);
  ASSERT_TRUE(QuickOrderThread::WaitForAll(60000)) << "the entry waited out its time-out";
  SubmitStrategyOrder(Request(0, 1, 1952), true, entry, context);
  Settle();
  EXPECT_EQ(registry.tradeIdOf(entry), 0);
  EXPECT_FALSE(registry.isExecuted(1951));
  EXPECT_EQ(OrdersSent(), 1);
  EXPECT_EQ(Masked(Notices()),
            Texts{Capital(Entry()) + ", не исполнен: в журнале ордеров сервера он отклонен (Not enough margin)."});
}

// Signals that queue up behind an order waiting for its answer are netted:
// round trips given meanwhile send nothing, only the last position goes.
// Told once, though they net in several rounds and the trader closes the
// notice between them.
TEST_F(StrategyOrders, SignalsQueuedBehindAWaitingOrderSendOnlyThePositionChange) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 30000;
  const int entry = SubmitStrategyOrder(Request(1, 1, 950), true, -1, context);
  Settle();
  const int ordersBefore = OrdersSent();
  // The close is filled, and answered, late: well after the rounds below
  // have netted, however slowly a sanitizer build runs them.
  FillLater(15000);
  // SE, LE, SE, LE while the close waits: each reversal closes the one before.
  SubmitStrategyOrder(Request(0, 1, 951), true, entry, context);
  int last = SubmitStrategyOrder(Request(0, 1, 951), true, -1, context);
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t side = i % 2 == 0 ? 1 : 0;
    SubmitStrategyOrder(Request(side, 1, 952 + i), true, last, context);
    last = SubmitStrategyOrder(Request(side, 1, 952 + i), true, -1, context);
    ASSERT_TRUE(Within(4000, [&] { return !Notices().empty(); })) << "round " << i;
    ASSERT_TRUE(ui::WaitForPostedNotices(4000));
  }
  // The close reaches the dealer in its own time (it reads the open trades
  // first); nothing else went meanwhile.
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() >= ordersBefore + 1; }));
  EXPECT_EQ(OrdersSent(), ordersBefore + 1) << "the close's answer came before the rounds netted";
  Settle(40000);
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_TRUE(book.trades.front().buy);
  EXPECT_EQ(registry.tradeIdOf(last), book.trades.front().id);
  EXPECT_EQ(OrdersSent(), ordersBefore + 2) << "the close and the last entry";
  EXPECT_EQ(Notices(), Texts{"Сигналы стратегии, поданные, пока предыдущий ордер ждал ответа, сведены: отправлены "
                             "только ордера, которые приводят позицию счета к текущей позиции стратегии."});
}

// A trade of the same instrument, side and lots opened by hand while the
// strategy's answer is lost is never taken for the strategy's: not bound
// when the strategy's order never reached the server (the order stays in
// doubt, naming it), and the strategy's own trade, not the older hand-made
// one, is bound when it did.
TEST_F(StrategyOrders, AHandMadeTradeOfTheSameSizeIsNeverTakenNorClosed) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 700;
  const auto handTrade = [&] {
    OrderRequest order(1, kStrategyBuy, 1.0853, 10, -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 0, true, 0);
    ByHand(order);
  };
  // The strategy's order never answered (nor filled); the trader buys by hand meanwhile.
  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt});
  const int entry = SubmitStrategyOrder(Request(1, 1, 970), true, -1, context);
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == 1; }));
  handTrade();
  Settle();
  ASSERT_EQ(Trades(), 1u);
  const int handId = server->Book("1001").trades.front().id;
  EXPECT_EQ(registry.tradeIdOf(entry), 0);
  SubmitStrategyOrder(Request(0, 1, 971), true, entry, context);
  Settle();
  EXPECT_EQ(Trades(), 1u) << "the hand-made trade was closed";
  EXPECT_EQ(server->Book("1001").trades.front().id, handId);
  const Texts notices = Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.front().find(std::to_string(handId)), std::string::npos) << notices.front();

  // Filled, its answer dropped, with the older hand-made trade beside it:
  // its own trade is bound and its exit closes that one.
  server->AddFault({cmdOrder, 0, dealer::ReplyFault::Drop});
  const int second = SubmitStrategyOrder(Request(1, 1, 972), true, -1, context);
  Settle(60000);
  ASSERT_EQ(Trades(), 2u);
  EXPECT_NE(registry.tradeIdOf(second), 0);
  EXPECT_NE(registry.tradeIdOf(second), handId);
  SubmitStrategyOrder(Request(0, 1, 973), true, second, context);
  Settle();
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(server->Book("1001").trades.front().id, handId);
}

// Strategies of one name: each notice names its chart and its inputs, and
// two alike in all of that (on two chart windows) are numbered; each is
// shown while the others are still up.
TEST_F(StrategyOrders, StrategiesNoticesAreToldApartAndWaitForNoOther) {
  const QuickOrderContext context = LogOn("1001", "secret");
  const ui::WindowHandle second =
      ui::CreateWindowHandle(loop, [](ui::UINT, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{0}; });
  dialogs->HoldNotices();
  const struct Case {
    const char* chart;
    const char* parameters;
    ui::WindowHandle owner;
  } cases[] = {
      {"EUR/USD M1", "", chart}, {"EUR/USD H1", "", chart}, {"EUR/USD M1", "5, 20", chart}, {"EUR/USD M1", "", second}};
  for (const Case& c : cases) {
    server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, 13});
    StrategyOrderRequest request = Request(1, 1);
    request.chart = c.chart;
    request.parameters = c.parameters;
    request.owner = c.owner;
    SubmitStrategyOrder(request, true, -1, context);
    ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
  }
  ASSERT_TRUE(Within(10000, [&] { return dialogs->Records().size() == 4; })) << "a notice waits behind another";
  std::set<std::string> captions;
  for (const auto& r : dialogs->Records()) captions.insert(r.caption);
  EXPECT_EQ(captions, (std::set<std::string>{"MA cross — EUR/USD M1", "MA cross — EUR/USD H1",
                                             "MA cross (5, 20) — EUR/USD M1", "MA cross — EUR/USD M1 №2"}));
  dialogs->CloseNotices();
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  ui::DestroyWindowHandle(second);
}
