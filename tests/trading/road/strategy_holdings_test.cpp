// What a strategy holds, against the local dealing server: the proof of a
// trade taken when it is bound judges every exit, whatever group number the
// trade carries later and whatever a restarted server's fresh book numbers
// anew; the trades kept from the last run of the terminal bound again; a
// late trade bound when it appears; the looks of a waiting order spaced by
// its clock.
#include <mutex>
#include <vector>

#include "tests/trading/road/strategy_orders_fixture.h"

using namespace strategy_road;

// What proves a trade the strategy's is taken when the trade is bound, not
// read from its group number each time: the trader may set a trade's stop
// with the group field emptied, or a position's stop, which writes the last
// trade's group number on every trade of the position (a hand trade's, or
// another strategy's). Each exit closes its own trade all the same, the
// reversal never goes beside it, and nothing else is touched.
TEST_F(StrategyOrders, AnExitClosesItsTradeWhateverGroupNumberItCarriesNow) {
  QuickOrderContext context = LogOn("1001", "secret");
  const ui::WindowHandle otherChart =
      ui::CreateWindowHandle(loop, [](ui::UINT, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{0}; });
  // A second strategy, on another chart.
  const auto other = [&](std::uint8_t side, int serial) {
    StrategyOrderRequest r = Request(side, 1, serial);
    r.owner = otherChart;
    r.chart = "EUR/USD H1";
    return r;
  };
  const auto byHand = [&](Npp_Query& query) {
    SessionManager hand;
    LogonInfo handInfo;
    ASSERT_TRUE(trading_road::LogonTo(hand, *server, "1001", "secret", &handInfo));
    delete hand.Request(query.request(), 5000, false);
    hand.Disconnect();
  };
  const auto stops = [](int group) {
    StopLimitChange change;
    change.stop = "1.0";
    change.limit = "0";
    change.expiry = NoExpiryDate();
    change.group = group;
    return change;
  };
  enum Beside { kNothing, kHandTrade, kOtherStrategy };
  const struct Case {
    const char* name;
    Beside beside;
    bool position;  // a position's stop (else the strategy trade's own)
  } cases[] = {{"a trade's stop set with the group emptied", kNothing, false},
               {"a position's stop over a hand trade", kHandTrade, true},
               {"a position's stop over two strategies' trades", kOtherStrategy, true}};
  int serial = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    Settle();
    const int mine = registry.tradeIdOf(entry);
    ASSERT_NE(mine, 0);
    int otherEntry = -1, besideTrade = 0;
    if (c.beside == kHandTrade) {
      OrderRequest hand(1, kStrategyBuy, 1.0853, 10, -1, -1, kMarketOpen, 0, NoExpiryDate(), 0, 55, true, 0);
      ByHand(hand);
      besideTrade = server->Book("1001").trades.back().id;
    } else if (c.beside == kOtherStrategy) {
      otherEntry = SubmitStrategyOrder(other(1, ++serial), true, -1, context);
      Settle();
      besideTrade = registry.tradeIdOf(otherEntry);
    }
    // The position review pre-fills the group number of the position's
    // last trade; a trade's own stop is set with the field emptied.
    const int lastGroup = server->Book("1001").trades.back().group;
    if (c.position) byHand(*MakeSLTrailChange(1, 1, stops(lastGroup)));
    else byHand(*MakeSLActChange(mine, stops(0)));
    for (const auto& t : server->Book("1001").trades) {
      ASSERT_EQ(t.group, c.position ? lastGroup : 0) << "the stop change did not reach trade " << t.id;
    }

    // The strategy reverses.
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    const int reversal = SubmitStrategyOrder(Request(0, 1, serial), true, -1, context);
    Settle();
    dealer::AccountBook book = server->Book("1001");
    std::set<int> open;
    for (const auto& t : book.trades) open.insert(t.id);
    EXPECT_EQ(open.count(mine), 0u) << "its exit did not close its trade";
    EXPECT_EQ(open.count(registry.tradeIdOf(reversal)), 1u);
    if (besideTrade != 0) {
      EXPECT_EQ(open.count(besideTrade), 1u) << "the trade beside it was touched";
    }
    EXPECT_EQ(open.size(), besideTrade != 0 ? 2u : 1u);

    // Flat again for the next case: each exit closes its own.
    SubmitStrategyOrder(Request(1, 1, ++serial), true, reversal, context);
    if (otherEntry >= 0) SubmitStrategyOrder(other(0, ++serial), true, otherEntry, context);
    Settle();
    if (c.beside == kHandTrade) {
      OrderRequest close(1, kStrategySell, 1.0850, 10, -1, -1, kMarketClose, besideTrade, NoExpiryDate(), 0, 0, true, 0);
      ByHand(close);
    }
    ASSERT_EQ(Trades(), 0u);
  }
  EXPECT_TRUE(Notices().empty());
  ui::DestroyWindowHandle(otherChart);
}

// A close in doubt is judged by its trade's proof: the dealer killed while
// the close waited for its answer and started again with a fresh book, in
// which the trader's own trade has the strategy trade's number. The close
// is settled as soon as the open trades are read again (its trade gone, the
// number another's, told), the trader's trade is not touched, and the
// reversal's entry, which waited for the close (told once), goes then, not
// at the end of the close's five minutes.
TEST_F(StrategyOrders, ACloseInDoubtWhoseNumberAFreshBookGaveAnotherTradeIsSettledByItsProof) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 300000;
  const int entry = SubmitStrategyOrder(Request(1, 1, 3101), true, -1, context);
  Settle();
  const int held = registry.tradeIdOf(entry);
  ASSERT_NE(held, 0);
  server->QueueDeal({dealer::DealAnswer::Silent, std::nullopt});
  SubmitStrategyOrder(Request(0, 1, 3102), true, entry, context);
  const int reversal = SubmitStrategyOrder(Request(0, 1, 3102), true, -1, context);
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == 2; }));
  // The server restarted with a book of its own: the trader's trade under
  // the strategy trade's number, opened now.
  server->Stop();
  const std::string fresh =
      std::string(kStrategyData) + "trade 1001 " + std::to_string(held) + " 1 buy 10 1.0853 group=0 opened=\"2026-01-05 10:00:00\"\n";
  server = trading_road::StartDealer(fresh.c_str());
  ASSERT_TRUE(server);
  ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
  ASSERT_TRUE(QuickOrderThread::WaitForAll(60000)) << "the close waited out its time-out";
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 2u);
  EXPECT_EQ(book.trades.front().id, held);
  EXPECT_TRUE(book.trades.front().buy) << "the trader's trade was closed";
  EXPECT_FALSE(book.trades.back().buy);
  EXPECT_EQ(registry.tradeIdOf(reversal), book.trades.back().id);
  const Texts told = Masked(Notices());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), Capital(Close(held)) + ": сделки " + Held(held) +
                             " среди открытых позиций больше нет; под номером " + std::to_string(held) +
                             " теперь другая сделка (покупка объемом 10, открыта ДД.ММ.ГГГГ ЧЧ:ММ:СС), ее "
                             "стратегия не трогает.");
  // Settled within seconds of the reconnect, or told in doubt first (and
  // then what waits for it).
  const Texts before(told.begin(), told.end() - 1);
  EXPECT_TRUE(before.empty() || before == (Texts{Unknown(Close(held)), HeldBack(Close(held))})) << before.size();
}

// A terminal restarted while its strategy held trades: the strategy hands
// them to order entry at its first run, each is bound again to a strategy
// order of its own, and the strategy's exit closes it. What the account no
// longer holds as it was (gone, its number given to another trade, opened
// at another time) is told at start, naming it, and no exit goes for it; a
// trade another strategy of the terminal already holds is not taken twice.
TEST_F(StrategyOrders, TradesKeptFromTheLastRunAreBoundAgainAndWhatIsGoneIsTold) {
  QuickOrderContext context = LogOn("1001", "secret");
  const int first = SubmitStrategyOrder(Request(1, 1, 3201), true, -1, context);
  const int second = SubmitStrategyOrder(Request(1, 1, 3202), true, -1, context);
  Settle();
  const auto proofOf = [&](int order) {
    const std::optional<Gpp_TradeProof> proof = registry.proofOf(order);
    EXPECT_TRUE(proof && proof->openTime != 0) << "bound without its open time";
    return proof.value_or(Gpp_TradeProof{});
  };
  const Gpp_TradeProof kept = proofOf(first), alsoKept = proofOf(second);
  Gpp_TradeProof gone = kept, reused = kept, otherTime = alsoKept;
  gone.trade = 9999;
  reused.buy = false;             // a trade of the other side under its number
  otherTime.openTime -= 1;        // opened a day before
  // The terminal starts again: a registry of its own.
  Gpp_StrategyOrderRegistry restarted;
  context.registry = &restarted;
  const std::vector<int> ids = AdoptHeldTrades(Request(1, 1), Records({kept, gone, reused, otherTime}), context);
  ASSERT_EQ(ids.size(), 4u);
  for (const int id : ids) EXPECT_NE(id, 0);
  Settle();
  EXPECT_EQ(restarted.tradeIdOf(ids[0]), kept.trade);
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(restarted.tradeIdOf(ids[i]), 0) << i;
  // Those whose number is now another trade's name that trade, left alone.
  EXPECT_EQ(Masked(Notices()),
            Texts{"Сделок, которые стратегия держала до перезапуска терминала, среди открытых позиций нет: "
                  "9999 (покупка объемом 10, открыта ДД.ММ.ГГГГ ЧЧ:ММ:СС), " +
                  std::to_string(reused.trade) + " (продажа объемом 10, открыта ДД.ММ.ГГГГ ЧЧ:ММ:СС) — под номером " +
                  std::to_string(reused.trade) + " теперь другая сделка (покупка объемом 10, открыта ДД.ММ.ГГГГ "
                  "ЧЧ:ММ:СС), " + Held(otherTime.trade) + " — под номером " + std::to_string(otherTime.trade) +
                  " теперь другая сделка (покупка объемом 10, открыта ДД.ММ.ГГГГ ЧЧ:ММ:СС). Стратегия их больше не "
                  "ведет и выходов из них не отправит. Сделки под их номерами теперь чужие: стратегия их не трогает."});
  // Its exits: the bound one closes its trade, the others send nothing.
  const int ordersBefore = OrdersSent();
  for (std::size_t i = 0; i < ids.size(); ++i) SubmitStrategyOrder(Request(0, 1, 3203), true, ids[i], context);
  Settle();
  EXPECT_EQ(OrdersSent(), ordersBefore + 1);
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(server->Book("1001").trades.front().id, alsoKept.trade);
  // A second strategy (a screen loaded twice) does not take what one holds.
  StrategyOrderRequest copy = Request(1, 1);
  copy.chart = "EUR/USD H1";
  const std::vector<int> twice = AdoptHeldTrades(copy, Records({alsoKept, alsoKept}), context);
  EXPECT_NE(twice[0], 0);
  EXPECT_EQ(twice[1], 0);
  Settle();
  EXPECT_EQ(Masked(Notices()).back(),
            "Сделку " + Held(alsoKept.trade) + " уже ведет другая стратегия терминала: эта стратегия ее не берет.");
}

// An entry whose desk fills it after its time-out: told not answered yet
// when the time-out runs out, watched on, and its trade, appearing with its
// group number, bound when it appears, told, without waiting for the
// strategy's next order.
TEST_F(StrategyOrders, ALateTradeIsBoundWhenItAppears) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 4000;
  FillLater(5500);
  const int entry = SubmitStrategyOrder(Request(1, 1, 3301), true, -1, context);
  ASSERT_TRUE(Within(30000, [&] { return registry.tradeIdOf(entry) != 0; })) << "not bound when it appeared";
  Settle();
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(registry.tradeIdOf(entry), server->Book("1001").trades.front().id);
  EXPECT_TRUE(registry.isExecuted(3301));
  const int trade = registry.tradeIdOf(entry);
  EXPECT_EQ(Masked(Notices()), (Texts{Unknown(Entry()), FoundFilled(Entry(), trade)}));
  EXPECT_EQ(OrdersSent(), 1);
}

// While an order waits for its answer the open trades are looked at on the
// order's own schedule (LookSchedule), by the clock the order entry is
// given: while that clock stands still nothing is asked after the order
// went, and each step of it brings one look. The watch reads the clock once
// per tick, so the reads of it count the ticks that went by.
TEST_F(StrategyOrders, TheLooksOfAWaitingOrderFollowItsClock) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 60000;
  auto now = std::make_shared<std::atomic<long long>>(0);
  auto reads = std::make_shared<std::atomic<int>>(0);
  context.now = [now, reads] {
    ++*reads;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now->load()));
  };
  // Two whole ticks after this call: the first read after it may belong to
  // a tick under way, the second begins once that one has ended.
  const auto twoTicks = [&] {
    const int from = reads->load();
    return Within(20000, [&] { return reads->load() >= from + 2; });
  };
  FillLater(8000);
  SubmitStrategyOrder(Request(1, 1, 3401), true, -1, context);
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == 1; }));
  const int readsAtSend = Sent(cmdTransparent, 122);
  ASSERT_TRUE(twoTicks()) << "the watch does not tick";
  EXPECT_EQ(Sent(cmdTransparent, 122), readsAtSend) << "looked while no look was due";
  *now = 1500;
  ASSERT_TRUE(Within(5000, [&] { return Sent(cmdTransparent, 122) == readsAtSend + 1; })) << "the due look";
  *now = 2900;
  ASSERT_TRUE(twoTicks()) << "the watch does not tick";
  EXPECT_EQ(Sent(cmdTransparent, 122), readsAtSend + 1) << "the next look comes 1.5 s after the first";
  Settle(20000);
  EXPECT_EQ(Trades(), 1u);
}

// An entry whose answer was still awaited when the terminal closed is kept
// by the group number it went with, as what the strategy has in flight;
// at start its trade, filled meanwhile, is found by that number, bound,
// told, and the exit closes it.
TEST_F(StrategyOrders, AnEntryAwaitedWhenTheTerminalClosedIsFoundByItsGroupNumber) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 20000;
  FillLater(1500);
  const int entry = SubmitStrategyOrder(Request(1, 1, 3501), true, -1, context);
  ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == 1; }));
  const std::vector<Gpp_HeldOrder> inFlight = OrdersInFlight(Request(1, 1), context);
  ASSERT_EQ(inFlight.size(), 1u);
  const Gpp_HeldOrder awaited = inFlight.front();
  EXPECT_EQ(awaited.orderId, entry);
  EXPECT_EQ(awaited.proof.trade, 0);
  EXPECT_NE(awaited.proof.group, 0);
  EXPECT_EQ(awaited.proof.lots, 10);
  EXPECT_EQ(awaited.quantity, 1);
  ASSERT_TRUE(Within(10000, [&] { return Trades() == 1; })) << "the late fill never came";
  const int trade = server->Book("1001").trades.front().id;

  Gpp_StrategyOrderRegistry restarted;
  QuickOrderContext again = context;
  again.registry = &restarted;
  StrategyOrderRequest after = Request(1, 1);
  after.chart = "EUR/USD H1";  // another line: the old worker's notices are not these
  const std::vector<int> ids = AdoptHeldTrades(after, {awaited}, again);
  ASSERT_EQ(ids.size(), 1u);
  Settle();
  EXPECT_EQ(restarted.tradeIdOf(ids[0]), trade);
  const std::string told = Masked(Notices()).back();
  EXPECT_EQ(told, "Исполнены ордера, ответа на которые стратегия ждала до перезапуска терминала: " + Entry() +
                      " — сделка " + std::to_string(trade) + ".");
  StrategyOrderRequest exit = Request(0, 1, 3502);
  exit.chart = "EUR/USD H1";
  SubmitStrategyOrder(exit, true, ids[0], again);
  Settle();
  EXPECT_EQ(Trades(), 0u);
}

// An exit answered "no such trade" whose trade the open trades no longer
// hold either (closed by its stop as the exit went): nothing is left to
// close, and the answer is told like every refusal, naming the order.
TEST_F(StrategyOrders, AnExitAnsweredNoSuchTradeWhoseTradeIsGoneIsTold) {
  QuickOrderContext context = LogOn("1001", "secret");
  const int entry = SubmitStrategyOrder(Request(1, 1, 3601), true, -1, context);
  Settle();
  const int trade = registry.tradeIdOf(entry);
  ASSERT_NE(trade, 0);
  // The read before the exit goes shows the trade; those after it, none.
  std::atomic<int> reads{0};
  server->SetQueryHandler(122, [&reads](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
    if (++reads == 1) return std::nullopt;
    dealer::QueryReply none;
    none.number = 122;
    return none;
  });
  server->QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, order_status::kNoSuchTrade});
  SubmitStrategyOrder(Request(0, 1, 3602), true, entry, context);
  Settle();
  EXPECT_EQ(registry.tradeIdOf(entry), 0) << "the entry holds no trade any more";
  EXPECT_EQ(Masked(Notices()), Texts{Capital(Close(trade)) + ", не исполнен: брокер ответил, что такой сделки нет, и "
                                                             "среди открытых позиций ее уже нет."});
}

// The terminal killed, or closed normally, while a strategy's close waits
// for a slow desk: what the strategy keeps holds that trade with its close
// in flight. Restarted, the strategy's new entry of the other side waits
// for that close: filled after the restart, its trade is seen gone and the
// entry goes; refused, the close is watched to its end, the trade closed
// again, and only then the entry goes. The account is never long and short
// at once, and the strategy never loses the trade.
TEST_F(StrategyOrders, ACloseInFlightOutlivesAKillAndANormalClose) {
  QuickOrderContext context = LogOn("1001", "secret");
  // The desk answers the close 3 s after it came: within the restarted
  // strategy's watch of it (twice the time-out).
  context.timeoutMs = 2000;
  const struct Case {
    const char* name;
    bool normalClose;  // else killed
    dealer::DealAnswer desk;
    bool filled;
    bool filledBeforeTheRestart;
  } cases[] = {{"killed, the close filled after the restart", false,
                {dealer::DealAnswer::Fill, std::nullopt, 0, 1, 0, 3000}, true, false},
               {"killed, the close filled before the restart", false,
                {dealer::DealAnswer::Fill, std::nullopt, 0, 1, 0, 1000}, true, true},
               {"closed normally, the close refused after the restart", true,
                {dealer::DealAnswer::Refuse, std::nullopt, 13, 1, 3000}, false, false}};
  int serial = 3700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int entry = SubmitStrategyOrder(Request(1, 1, ++serial), true, -1, context);
    Settle();
    const int trade = registry.tradeIdOf(entry);
    ASSERT_NE(trade, 0);
    const int ordersBefore = OrdersSent();
    const std::size_t logFrom = server->LogLines().size();
    server->QueueDeal(c.desk);
    SubmitStrategyOrder(Request(0, 1, ++serial), true, entry, context);
    ASSERT_TRUE(Within(10000, [&] { return OrdersSent() == ordersBefore + 1; }));
    if (c.normalClose) {
      ui::BeginShutdown();
      ASSERT_TRUE(QuickOrderThread::WaitForAll(10000));
    }
    // What the strategy keeps with its screen now.
    const std::vector<Gpp_HeldOrder> kept = OrdersInFlight(Request(1, 1), context);
    if (c.normalClose) ui::ResetShutdown();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].proof.trade, trade);
    EXPECT_EQ(kept[0].quantity, 0);
    EXPECT_EQ(kept[0].closing, 1);
    EXPECT_NE(kept[0].sent, 0);

    if (c.filledBeforeTheRestart) {
      ASSERT_TRUE(Within(10000, [&] { return Trades() == 0; }));
    }
    const std::size_t noticesBefore = Notices().size();
    // The terminal starts again; its strategy's position is short now.
    Gpp_StrategyOrderRegistry restarted;
    QuickOrderContext again = context;
    again.registry = &restarted;
    StrategyOrderRequest after = Request(0, 1, ++serial);
    after.chart = "EUR/USD H1";
    ASSERT_NE(AdoptHeldTrades(after, kept, again)[0], 0);
    const int shortEntry = SubmitStrategyOrder(after, true, -1, again);
    if (!c.filledBeforeTheRestart) {
      ASSERT_FALSE(QuickOrderThread::WaitForAll(1000));
      EXPECT_EQ(OrdersSent(), ordersBefore + 1) << "the short went beside the long";
    }
    Settle(20000);
    const dealer::AccountBook book = server->Book("1001");
    ASSERT_EQ(book.trades.size(), 1u) << "long and short at once";
    EXPECT_FALSE(book.trades.front().buy);
    EXPECT_EQ(restarted.tradeIdOf(shortEntry), book.trades.front().id);
    EXPECT_LT(LoggedAt("trade " + std::to_string(trade) + " closed", logFrom),
              LoggedAt("filled: sell 10 EUR/USD", logFrom))
        << "the short went before the long was closed";
    EXPECT_EQ(OrdersSent(), ordersBefore + (c.filled ? 2 : 3)) << "the close (again when refused), the short";
    if (c.filledBeforeTheRestart) {
      // Told once, as the close it was: not also as a kept trade gone.
      EXPECT_EQ(Masked(NoticesSince(noticesBefore)),
                Texts{"Исполнены ордера на закрытие, ответа на которые стратегия ждала до перезапуска терминала: " +
                      Close(trade) + "."});
    }
    // Flat again for the next case.
    StrategyOrderRequest exit = after;
    exit.side = 1;
    SubmitStrategyOrder(exit, true, shortEntry, again);
    Settle();
    ASSERT_EQ(Trades(), 0u);
  }
}

// An entry sent to a slow desk when the terminal was killed: kept by its
// group number, it is watched again after the restart and bound when its
// trade appears; the restarted strategy, whose position is short now,
// closes that trade first and only then opens the short.
TEST_F(StrategyOrders, AnEntryKeptOverAKillIsBoundWhenItFillsAfterTheRestart) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 3000;
  FillLater(3000);
  SubmitStrategyOrder(Request(1, 1, 3801), true, -1, context);
  ASSERT_TRUE(server->WaitForLog("to be filled in 3000 ms", 10000));
  const std::vector<Gpp_HeldOrder> kept = OrdersInFlight(Request(1, 1), context);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].proof.trade, 0);

  Gpp_StrategyOrderRegistry restarted;
  QuickOrderContext again = context;
  again.registry = &restarted;
  StrategyOrderRequest after = Request(0, 1, 3802);
  after.chart = "EUR/USD H1";
  const int adopted = AdoptHeldTrades(after, kept, again)[0];
  ASSERT_NE(adopted, 0);
  // The book's position no longer holds it: its close, then the short.
  SubmitStrategyOrder(after, true, adopted, again);
  const int shortEntry = SubmitStrategyOrder(after, true, -1, again);
  ASSERT_FALSE(QuickOrderThread::WaitForAll(1000));
  EXPECT_EQ(OrdersSent(), 1) << "an order went beside the entry that may fill";
  Settle(20000);
  const int trade = restarted.tradeIdOf(adopted);
  EXPECT_NE(trade, 0) << "not bound when it appeared";
  EXPECT_EQ(OrdersSent(), 3) << "the entry, its close, the short";
  const dealer::AccountBook book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u) << "long and short at once";
  EXPECT_FALSE(book.trades.front().buy);
  EXPECT_EQ(restarted.tradeIdOf(shortEntry), book.trades.front().id);
  EXPECT_LT(LoggedAt("trade " + std::to_string(trade) + " closed"), LoggedAt("filled: sell 10 EUR/USD"));
}

// A close held behind its entry's answer that the position no longer needs
// by the time it could go (the strategy went long again, of the same size):
// not sent, and the new entry takes the trade over; nothing is sent for
// either, no spread paid for nothing.
TEST_F(StrategyOrders, AHeldCloseThePositionNoLongerNeedsIsNotSent) {
  QuickOrderContext context = LogOn("1001", "secret");
  context.timeoutMs = 30000;
  FillLater(2000);
  const int entry = SubmitStrategyOrder(Request(1, 1, 3901), true, -1, context);
  ASSERT_TRUE(server->WaitForLog("to be filled in 2000 ms", 10000));
  SubmitStrategyOrder(Request(0, 1, 3902), true, entry, context);
  const int again = SubmitStrategyOrder(Request(1, 1, 3903), true, -1, context);
  Settle();
  EXPECT_EQ(OrdersSent(), 1) << "the close and the entry went for a position the account holds";
  ASSERT_EQ(Trades(), 1u);
  EXPECT_EQ(registry.tradeIdOf(again), server->Book("1001").trades.front().id);
  EXPECT_EQ(registry.tradeIdOf(entry), 0) << "the trade is the new entry's alone";
  // The new entry's exit closes it.
  SubmitStrategyOrder(Request(0, 1, 3904), true, again, context);
  Settle();
  EXPECT_EQ(Trades(), 0u);
}

// What the strategy keeps with its screen is written again whenever it
// changes, the last time once the order has left the strategy's queue: the
// record a filled close leaves behind holds no close in flight, so that a
// terminal killed afterwards neither waits for that close nor tells of it
// again at its start.
TEST_F(StrategyOrders, TheRecordWrittenLastAfterAFilledCloseHoldsNoClose) {
  QuickOrderContext context = LogOn("1001", "secret");
  StrategyOrderRequest request = Request(1, 1, 3951);
  std::mutex writing;
  std::vector<Gpp_HeldOrder> written;
  int writes = 0;
  // As the chart writes its screen: what the strategy has in flight, read
  // when it hears of a change.
  const ui::WindowHandle screen = ui::CreateWindowHandle(loop, [&](ui::UINT message, ui::WPARAM, ui::LPARAM) {
    if (message == ui::msg::kStrategyHeldChanged) {
      std::vector<Gpp_HeldOrder> kept = OrdersInFlight(request, context);
      std::lock_guard<std::mutex> guard(writing);
      written = std::move(kept);
      ++writes;
    }
    return ui::LRESULT{0};
  });
  request.owner = screen;
  const int entry = SubmitStrategyOrder(request, true, -1, context);
  Settle();
  ASSERT_NE(registry.tradeIdOf(entry), 0);
  StrategyOrderRequest exit = request;
  exit.side = 0;
  exit.entryId = 3952;
  SubmitStrategyOrder(exit, true, entry, context);
  Settle();
  ASSERT_EQ(Trades(), 0u);
  // Messages to a window run in order: once this one has, so has every
  // change posted before it.
  ui::SendMessage(screen, ui::WM_USER, 0, 0);
  {
    std::lock_guard<std::mutex> guard(writing);
    EXPECT_GT(writes, 0);
    for (const Gpp_HeldOrder& kept : written)
      ADD_FAILURE() << "kept: trade " << kept.proof.trade << " quantity " << kept.quantity << " closing "
                    << kept.closing;
  }
  ui::DestroyWindowHandle(screen);
}
