// Order statements queue orders with the strategy and fill when it asks.
#include <gtest/gtest.h>

#include "script/el_orders.h"
#include "tests/script/run_support.h"
#include "tests/script/script_test_support.h"

namespace script {
namespace {

// A strategy stand-in: runs one signal, records what the orders ask of it.
struct RecordingStrategy : EL_ExecutionContext, EL_OrderHost {
  std::unique_ptr<ELang_Script> signal;
  std::vector<std::string> log;
  // The requests are copies, but the orders are held by address, so whatever owns them must
  // outlive this list.
  std::vector<std::pair<ELang_TradeOrder*, EL_OrderRequest>> queued;
  // The answer FindSignalEntry gives whatever names it is asked for; a test sets it before Run.
  std::optional<int> entryBar;

  void ExecuteProgram(EL_RunState& state) override { signal->Execute(state); }
  // Logs "expr" when the price is an expression still to be computed at fill time, otherwise the
  // number with six decimals, as in "market BREAKOUT S 0.000000".
  void Queue(const char* kind, ELang_TradeOrder& order, const EL_OrderRequest& request) {
    log.push_back(std::string(kind) + " " + request.signalName + " " + order.EntryName() +
                  (request.priceExpression ? " expr" : " " + std::to_string(request.price)));
    queued.emplace_back(&order, request);
  }
  void AddOnCloseOrder(ELang_TradeOrder& o, EL_OrderRequest r) override { Queue("close", o, r); }
  void AddAtMarketOrder(ELang_TradeOrder& o, EL_OrderRequest r) override { Queue("market", o, r); }
  void AddAtPriceOrder(ELang_TradeOrder& o, EL_OrderRequest r) override { Queue("price", o, r); }
  std::optional<int> FindSignalEntry(const std::string& signal, const std::string& entry) override {
    log.push_back("find " + signal + " " + entry);
    return entryBar;
  }
  // Returning true tells the caller that the order was taken, so TryFill can succeed. The signal
  // name does not reach the log.
  bool Entry(const char* kind, const std::string& entry, double price, int quantity) {
    char text[96];
    std::snprintf(text, sizeof text, "%s '%s' %.5f x%d", kind, entry.c_str(), price, quantity);
    log.push_back(text);
    return true;
  }
  bool Buy(EL_RunState&, const std::string&, const std::string& entry, double price, int quantity) override {
    return Entry("buy", entry, price, quantity);
  }
  bool Sell(EL_RunState&, const std::string&, const std::string& entry, double price, int quantity) override {
    return Entry("sell", entry, price, quantity);
  }
  // Label and entry name are joined by a slash, so 'LX/' is an exit tied to no named entry and
  // 'X/E' one that closes entry E.
  bool ExitLong(EL_RunState&, const std::string&, const std::string& label, const std::string& from, double price,
                int quantity) override {
    return Entry("exitlong", label + "/" + from, price, quantity);
  }
  bool ExitShort(EL_RunState&, const std::string&, const std::string& label, const std::string& from, double price,
                 int quantity) override {
    return Entry("exitshort", label + "/" + from, price, quantity);
  }
};

struct SignalRun {
  // The state points at the chart and strategy members beside it, so a SignalRun must stay where
  // it was built.
  TestChart chart;
  RecordingStrategy strategy;
  EL_RunState state;
  SignalRun(const std::string& source, TestChart bars) : chart(std::move(bars)) {
    // The function names are shared by all parses, so they are emptied before this one to drop
    // what an earlier test left.
    EL_GetFunctionNames().Replace({});
    strategy.signal = ParseScript("Breakout", source, EL_ModeSignal);
    state.m_chart = &chart;
    state.m_context = &strategy;
    state.SetCurrentFunction(nullptr, false);
  }
  EL_RunOutcome Run() { return strategy.GuardedFullRun(state); }
  // Fills every queued order over a bar from low to high.
  void FillAll(double low, double high) {
    // Fills happen on the last bar. With two bars that is index 1, the one after the bar that
    // issued the orders.
    strategy.m_currentBar = chart.BarCount() - 1;
    for (auto& [order, request] : strategy.queued) {
      // Each order works on its own copy of the state, so what one request sets there does not
      // carry over to the next.
      EL_RunState at = state;
      at.m_context = &strategy;
      // Must come before TryFill: it computes a price left as an expression, and until then the
      // request has no price to test against the bar.
      request.Run(at);
      if (!order->TryFill(at, low, high, request)) strategy.log.push_back("no fill");
    }
  }
};

TEST(OrderStatements, QueueAndFillByTimingAndQuantity) {
  struct Case {
    const char* source;
    std::vector<std::string> log;  // queueing on the single bar, then filling over 1.1990..1.2010
  };
  // The quantity in the log shows how lots are passed on: entries default to 1 and 2.9 is cut to
  // 2, an exit without lots passes 0, and "3 Lots Total" passes -3 to tell it from a plain 3.
  // Orders without a price fill at the low of the bar. A stop at 0 stays unfilled, although every
  // price in the range is above it.
  const Case cases[] = {
      // Unnamed entries and exits get the default names.
      {"Buy;", {"close BREAKOUT Buy 0.000000", "buy 'Buy' 1.19900 x1"}},
      {"Sell (\"S\") 2.9 Lots Next Bar at Market;", {"market BREAKOUT S 0.000000", "sell 'S' 1.19900 x2"}},
      {"ExitLong;", {"close BREAKOUT LX 0.000000", "exitlong 'LX/' 1.19900 x0"}},
      {"ExitLong (\"X\") 3 Lots Total;", {"close BREAKOUT X 0.000000", "exitlong 'X/' 1.19900 x-3"}},
      {"Begin Sell (\"E\"); ExitShort (\"X\") From Entry (\"E\") 3 Lots; End;",
       {"close BREAKOUT E 0.000000", "close BREAKOUT X 0.000000", "sell 'E' 1.19900 x1", "exitshort 'X/E' 1.19900 x3"}},
      {"Buy (\"B\") Next Bar at 1.2 Stop;", {"price BREAKOUT B expr", "buy 'B' 1.20000 x1"}},
      {"Sell (\"L\") Next Bar at 1.2 Stop;", {"price BREAKOUT L expr", "sell 'L' 1.20000 x1"}},
      {"Buy (\"Z\") Next Bar at 0 Stop;", {"price BREAKOUT Z expr", "no fill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Two bars so the price expression is read on the issuing bar.
    SignalRun run(std::string("If CurrentBar = 1 Then ") + c.source, TestChart::Closes({1.2, 1.2}));
    ASSERT_EQ(run.Run().kind, EL_RunOutcome::Completed);
    run.FillAll(1.1990, 1.2010);
    EXPECT_EQ(run.strategy.log, c.log);
  }
}

TEST(OrderStatements, PriceKindsFillByRange) {
  struct Case {
    int kind;
    double low, high;
    bool fills;
    double price;
  };
  // Or Higher needs the high to reach the price and fills at the larger of price and low, so a bar
  // from 1.2005 to 1.2030 fills at 1.2005. Or Lower mirrors it with the smaller of price and high:
  // 1.1950 to 1.1990 fills at 1.1990.
  const Case cases[] = {
      {EL_NodeOrHigher, 1.1990, 1.2010, true, 1.2000}, {EL_NodeOrHigher, 1.2005, 1.2030, true, 1.2005},
      {EL_NodeOrHigher, 1.1950, 1.1990, false, 0},     {EL_NodeOrLower, 1.1990, 1.2010, true, 1.2000},
      {EL_NodeOrLower, 1.1950, 1.1990, true, 1.1990},  {EL_NodeOrLower, 1.2005, 1.2030, false, 0},
  };
  for (const auto& c : cases) {
    ELang_OrderTiming timing(c.kind, Num(1.2));
    double fill = c.low;
    EXPECT_EQ(timing.TestFill(c.low, c.high, 1.2, fill), c.fills) << c.kind << " " << c.low;
    if (c.fills) {
      EXPECT_DOUBLE_EQ(fill, c.price);
    }
  }
}

TEST(OrderStatements, AtDollarTakesThePriceOfTheEntryBar) {
  const char* source = "If CurrentBar = 1 Then Buy (\"E1\") Next Bar at Market; If CurrentBar = 5 Then ExitLong (\"X\") From Entry (\"E1\") Next Bar At$ Close Stop;";
  SignalRun run(source, TestChart::Closes({1.1, 1.2, 1.3, 1.4, 1.5}));
  // Bar indices start at 0, so the entry bar closed at 1.2. That close becomes a fixed price in
  // the queued exit, not the 1.5 of the issuing bar.
  run.strategy.entryBar = 1;
  run.Run();
  EXPECT_EQ(run.strategy.log, (std::vector<std::string>{"market BREAKOUT E1 0.000000", "find BREAKOUT E1",
                                                        "price BREAKOUT X 1.200000"}));

  SignalRun none(source, TestChart::Closes({1.1, 1.2, 1.3, 1.4, 1.5}));
  none.Run();  // no open entry: the price comes from the issuing bar
  // Index 0 is the entry and index 1 the exit, whose price is still an expression.
  ASSERT_EQ(none.strategy.queued.size(), 2u);
  EXPECT_NE(none.strategy.queued[1].second.priceExpression, nullptr);
}

TEST(OrderStatements, PriceThatCannotBeComputedNeverFills) {
  SignalRun run("Buy (\"B\") Next Bar at Close[1] Stop;", TestChart::Closes({1.2, 1.3}));
  run.Run();
  ASSERT_EQ(run.strategy.queued.size(), 2u);
  // The first bar's order reads the bar before the chart: the bar is counted
  // as skipped and the order keeps price 0.
  auto& [order, request] = run.strategy.queued[0];
  const int skipped = run.strategy.m_skippedBars;
  // Bar 1 does have a bar before it, but the request still looks back from bar 0, where it was
  // issued.
  run.strategy.m_currentBar = 1;
  // Running the request through RunBar turns the missing bar into a skipped one instead of letting
  // the failure reach the test.
  run.strategy.RunBar(run.state, [&](EL_RunState& s) { request.Run(s); });
  EXPECT_EQ(run.strategy.m_skippedBars, skipped + 1);
  EXPECT_EQ(request.price, 0);
  EXPECT_FALSE(order->TryFill(run.state, 1.0, 2.0, request));
}

TEST(OrderStatements, OnlyStrategiesTakeOrders) {
  IndicatorRun run("Plot1(1);", TestChart::Count(1));
  // The parser refuses orders in indicator mode, so the program is parsed as a signal and swapped
  // in to reach the check made at run time.
  run.context.SetProgram(ParseScript("T", "Buy;", EL_ModeSignal));
  run.Run();
  EXPECT_EQ(run.outcome.text, "Order statements run only in trading signals");
}

}  // namespace
}  // namespace script
