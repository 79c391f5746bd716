// Signals run as a strategy: when and at what price their orders fill,
// pyramiding, the stop exits, how signals run together, and what a signal
// read again keeps of its input texts.
#include <gtest/gtest.h>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace strategy_test;
using Strings = std::vector<std::string>;

namespace {

// Five bars; the last is the forming one.
std::vector<Gpp_Bar> FiveBars() {
  return HourlyBars({{1.1000, 1.1010, 1.0990, 1.1005},
               {1.1010, 1.1030, 1.1000, 1.1020},
               {1.1020, 1.1040, 1.1010, 1.1030},
               {1.1050, 1.1060, 1.1040, 1.1055},
               {1.1060, 1.1080, 1.1050, 1.1070}});
}

TEST(TradingStrategy, OrdersFillByTheirTiming) {
  struct Case {
    const char* source;
    Strings trades;  // buy spread 2 pips, sell spread 1
  };
  const Case cases[] = {
      // At market: the next bar's open plus the buy spread.
      {"If CurrentBar = 2 Then Buy (\"M\") Next Bar at Market;", {"B M 2 @1.10220 x1"}},
      // On close: the issuing bar's close; not on the forming last bar.
      {"If CurrentBar = 2 Then Buy (\"C\") This Bar on Close;", {"B C 1 @1.10220 x1"}},
      {"If CurrentBar = 5 Then Buy (\"C\") This Bar on Close;", {}},
      // No clauses: on close, one unit, the default name; pyramiding 0
      // refuses the later bars' entries.
      {"Buy;", {"B Buy 0 @1.10070 x1"}},
      {"If CurrentBar = 1 Then Buy (\"Q\") 2.9 Lots;", {"B Q 0 @1.10070 x2"}},
      // A stop is tested over the next bar's range.
      {"If CurrentBar = 2 Then Buy (\"P\") Next Bar at 1.1035 Stop;", {"B P 2 @1.10370 x1"}},
      // Out of that range: dropped, though the bar after would reach it.
      {"If CurrentBar = 2 Then Buy (\"P\") Next Bar at 1.1045 Stop;", {}},
      // On the last bar only its open is tested.
      {"If CurrentBar = 4 Then Buy (\"P\") Next Bar at 1.1075 Stop;", {}},
      {"If CurrentBar = 4 Then Buy (\"P\") Next Bar at 1.1055 Stop;", {"B P 4 @1.10620 x1"}},
      {"If CurrentBar = 2 Then Buy (\"Z\") Next Bar at 0 Stop;", {}},
      {"If CurrentBar = 2 Then Sell (\"S\") Next Bar at 1.1035 Limit;", {"S S 2 @1.10340 x1"}},
      {"If CurrentBar = 2 Then Sell (\"S\") Next Bar at 1.1005 Stop;", {}},
      // AT$ fixes the price from the bar of the open entry: 1.1005 + 0.0040.
      {"If CurrentBar = 1 Then Buy (\"E1\") This Bar on Close; "
       "If CurrentBar = 3 Then ExitLong (\"X\") From Entry (\"E1\") Next Bar At$ Close + 0.0040 Limit;",
       {"B E1 0 @1.10070 x1", "XL X 3 @1.10440 x1"}},
      // A plain price is the issuing bar's: 1.1030 + 0.0040 is out of reach.
      {"If CurrentBar = 1 Then Buy (\"E1\") This Bar on Close; "
       "If CurrentBar = 3 Then ExitLong (\"X\") From Entry (\"E1\") Next Bar at Close + 0.0040 Limit;",
       {"B E1 0 @1.10070 x1"}},
      // Exits: all, a total, per entry; an exit without a position is dropped.
      {"If CurrentBar = 1 Then Buy (\"A\") 3 Lots; If CurrentBar = 2 Then ExitLong (\"X\") 2 Lots Total;",
       {"B A 0 @1.10070 x3", "XL X 1 @1.10190 x2"}},
      {"If CurrentBar = 2 Then ExitShort (\"X\");", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    StrategyRun run(FiveBars());
    run.strategy.Props().buySpread = 2;
    run.strategy.Props().sellSpread = 1;
    run.Signal("S", c.source).Run();
    ASSERT_EQ(run.outcome.kind, script::EL_RunOutcome::Completed) << run.outcome.text;
    EXPECT_EQ(Trades(run.Book()), c.trades);
  }
}

TEST(TradingStrategy, PyramidingModes) {
  struct Case {
    int pyramiding;
    Strings trades;
  };
  const Case cases[] = {
      {0, {"B A 0 @1.10050 x1"}},
      // 1: only another signal adds.
      {1, {"B A 0 @1.10050 x1", "B B 1 @1.10200 x1"}},
      {2, {"B A 0 @1.10050 x1", "B A 1 @1.10200 x1", "B B 1 @1.10200 x1"}},
  };
  for (const auto& c : cases) {
    StrategyRun run(FiveBars());
    run.strategy.Props().pyramiding = c.pyramiding;
    run.Signal("A", "If CurrentBar <= 2 Then Buy (\"A\");").Signal("B", "If CurrentBar = 2 Then Buy (\"B\");").Run();
    EXPECT_EQ(Trades(run.Book()), c.trades) << c.pyramiding;
    EXPECT_EQ(run.Book().NetPosition(), static_cast<int>(c.trades.size()));
  }
}

TEST(TradingStrategy, StopLossAndProfitTarget) {
  struct Case {
    const char* stops;
    Prices bar;  // the bar after the entry at 1.3000
    Strings trades;
  };
  const Case cases[] = {
      // -100 of a 1-lot position at LotFactor 100000 lies at 1.2990 (less
      // the sell spread of 1 pip), between the range's ends.
      {"SetStopLoss(100);", {1.2995, 1.3005, 1.2980, 1.2990}, {"B L 0 @1.30000 x1", "XL StopLoss 1 @1.29890 x1"}},
      // Gapped through: the better end of the range.
      {"SetStopLoss(100);", {1.2950, 1.2960, 1.2940, 1.2955}, {"B L 0 @1.30000 x1", "XL StopLoss 1 @1.29590 x1"}},
      {"SetStopLoss(100);", {1.2995, 1.3005, 1.2995, 1.3000}, {"B L 0 @1.30000 x1"}},
      {"SetStopLoss(0);", {1.2950, 1.2960, 1.2940, 1.2955}, {"B L 0 @1.30000 x1"}},
      {"SetProfitTarget(100);", {1.2995, 1.3020, 1.2990, 1.3000}, {"B L 0 @1.30000 x1", "XL ProfitTarget 1 @1.30090 x1"}},
      {"SetProfitTarget(100);", {1.3030, 1.3040, 1.3020, 1.3035}, {"B L 0 @1.30000 x1", "XL ProfitTarget 1 @1.30190 x1"}},
      {"SetProfitTarget(-100);", {1.3030, 1.3040, 1.3020, 1.3035}, {"B L 0 @1.30000 x1"}},
      // Per contract: the average over two entries of 1 and 3 lots.
      {"SetStopContract; SetStopLoss(100); If CurrentBar = 1 Then Buy (\"M\") 3 Lots;",
       {1.2995, 1.3005, 1.2980, 1.2990},
       {"B M 0 @1.30000 x3", "B L 0 @1.30000 x1", "XL StopLoss 1 @1.29890 x4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stops);
    StrategyRun run(HourlyBars({{1.3, 1.3, 1.3, 1.3}, c.bar, {1.3, 1.3, 1.3, 1.3}}));
    run.strategy.Props().sellSpread = 1;
    run.strategy.Props().pyramiding = 2;
    run.Signal("S", std::string(c.stops) + " If CurrentBar = 1 Then Buy (\"L\");").Run();
    ASSERT_EQ(run.outcome.kind, script::EL_RunOutcome::Completed) << run.outcome.text;
    EXPECT_EQ(Trades(run.Book()), c.trades);
    if (c.trades.size() > 1) {
      EXPECT_EQ(run.Book().Events().back()->Signal(), "System");
    }
  }
}

TEST(TradingStrategy, StopsComeBeforeThePriceOrdersOfTheSameRange) {
  StrategyRun run(HourlyBars({{1.3, 1.3, 1.3, 1.3}, {1.2995, 1.3020, 1.2990, 1.3000}, {1.3, 1.3, 1.3, 1.3}}));
  run.Signal("S", "SetProfitTarget(100); If CurrentBar = 1 Then Begin Buy (\"L\"); "
                  "ExitLong (\"X\") Next Bar at 1.3005 Limit; End;")
      .Run();
  // The target exits first; the limit then finds no position.
  EXPECT_EQ(Trades(run.Book()), (Strings{"B L 0 @1.30000 x1", "XL ProfitTarget 1 @1.30100 x1"}));
  EXPECT_EQ(run.Book().DiscardedExits(), 1);
}

TEST(TradingStrategy, RecordsKeepTheBarIndexWhenBarsAreSkipped) {
  // The first two bars are skipped (Close[2] is before the chart), so bar
  // numbers run one behind the bar indices.
  StrategyRun run(HourlyBars({{7, 7, 7, 7}, {6, 6, 6, 6}, {5, 5, 5, 5}, {4, 4, 4, 4}, {3, 3, 3, 3},
                        {4.5, 4.6, 3.5, 4}, {4, 4, 4, 4}}));
  run.Signal("S", "Value1 = Close[2]; If CurrentBar = 1 Then Buy (\"E\") Next Bar at Market; "
                  "If CurrentBar = 3 Then ExitLong (\"X\") From Entry (\"E\") Next Bar At$ Open Stop;")
      .Run();
  ASSERT_EQ(run.strategy.m_skippedBars, 2);
  // Bought at index 3's open; AT$ reads the open of that same bar (4), not
  // of bar number 3's index (5).
  EXPECT_EQ(Trades(run.Book()), (Strings{"B E 3 @4.00000 x1", "XL X 5 @4.00000 x1"}));
  EXPECT_EQ(run.Word("BARSSINCEENTRY", 1), 3 - 6);
}

TEST(TradingStrategy, AFailingSignalLeavesTheOthersTheirBar) {
  // A reads beyond the chart on its third bar (the bar is ignored); B counts
  // its bars in a series variable and must trade as it does alone.
  const char* counter = "Vars: N(0); N = N[1] + 1; If N = 5 Then Buy (\"B\");";
  StrategyRun alone(FlatBars({1, 2, 3, 4, 5, 6, 7}));
  alone.Signal("B", counter).Run();
  ASSERT_EQ(Trades(alone.Book()).size(), 1u);

  StrategyRun run(FlatBars({1, 2, 3, 4, 5, 6, 7}));
  run.Signal("A", "If CurrentBar = 3 Then Value1 = Close[-100];").Signal("B", counter).Run();
  ASSERT_EQ(run.outcome.kind, script::EL_RunOutcome::Completed);
  EXPECT_EQ(run.strategy.IgnoredBars(), 1);
  EXPECT_EQ(Trades(run.Book()), Trades(alone.Book()));
}

TEST(TradingStrategy, CallSignal) {
  struct Case {
    const char* source;
    std::map<std::string, std::string> library;
    Strings trades;
    const char* error;  // the run's error, or empty
  };
  const Case cases[] = {
      // The included signal's orders carry its own name; the call's further
      // arguments are its inputs.
      {"IncludeSignal: \"T\", 3;", {{"T", "Input: Nth(1); If CurrentBar = Nth Then Buy (\"T\");"}},
       {"B T 2 @3.00000 x1"}, ""},
      {"IncludeSignal: \"NONE\";", {}, {}, "Неизвестный сигнал: NONE"},
      {"Value1 = Call_Signal(5);", {}, {}, "Неправильный формат IncludeSystem"},
      // Itself, or a cycle: ends at the language's nesting bound.
      {"IncludeSignal: \"S\";", {{"S", "IncludeSignal: \"S\";"}}, {}, "Слишком глубокая вложенность вызовов: S"},
      {"IncludeSignal: \"P\";", {{"P", "IncludeSignal: \"Q\";"}, {"Q", "IncludeSignal: \"P\";"}}, {},
       "Слишком глубокая вложенность вызовов: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    StrategyRun run(FlatBars({1, 2, 3, 4}));
    run.library = c.library;
    run.Signal("S", c.source).Run();
    EXPECT_EQ(Trades(run.Book()), c.trades);
    if (*c.error) {
      EXPECT_EQ(run.outcome.kind, script::EL_RunOutcome::Failed);
      EXPECT_EQ(run.outcome.text.rfind(c.error, 0), 0u) << run.outcome.text;
    } else {
      EXPECT_EQ(run.outcome.kind, script::EL_RunOutcome::Completed) << run.outcome.text;
    }
  }
}

TEST(TradingStrategy, EveryFullRunStartsAfresh) {
  StrategyRun run(FiveBars());
  run.Signal("S", "SetStopLoss(1); If CurrentBar = 2 Then Buy (\"M\") Next Bar at Market;").Run();
  const Strings first = Trades(run.Book());
  run.Run();
  EXPECT_EQ(Trades(run.Book()), first);
  EXPECT_EQ(run.strategy.StopLoss(), -1);
}

}  // namespace

namespace {

struct CountingOrderSink : StrategyOrderSink {
  int orders = 0;
  int SubmitStrategyOrder(const StrategyOrderRequest&, bool, int) override { return ++orders; }
};

TEST(TradingStrategy, OnlyLiveFillsSendOrders) {
  struct Case {
    int mode;
    bool optimising;
    int orders;  // after the full run and one incremental run
  };
  const Case cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 1}, {1, true, 0}};
  for (const auto& c : cases) {
    std::vector<double> closes = {1, 2, 3, 4};
    StrategyRun run(FlatBars(closes));
    CountingOrderSink sink;
    run.strategy.SetOrderSink(&sink);
    run.strategy.Props().mode = c.mode;
    run.strategy.SetOptimising(c.optimising);
    // Bar 4 is the forming one in the full run; it completes with the next.
    run.Signal("S", "If CurrentBar = 4 Then Buy (\"L\");").Run();
    EXPECT_EQ(run.Book().Events().size(), 0u);
    closes.push_back(5);
    run.chart.SetBars(FlatBars(closes));
    run.strategy.IncrementalRun(run.state);
    EXPECT_EQ(Trades(run.Book()), Strings{"B L 3 @4.00000 x1"}) << c.mode;
    EXPECT_EQ(sink.orders, c.orders) << c.mode << " " << c.optimising;
    EXPECT_EQ(run.Book().Events()[0]->LiveOrder(), c.orders > 0);
  }
}

}  // namespace

namespace {

TEST(TradingStrategy, SettingsSurviveSaveAndLoad) {
  auto make = [] {
    auto run = std::make_unique<StrategyRun>(FlatBars({1, 2}));
    run->Signal("Brk", "Inputs: Len(10), Tag(\"x\"); Value1 = Len;").Signal("Other", "Input: K(2); Value1 = K;");
    return run;
  };
  auto saved = make();
  TradingStrategy& strategy = saved->strategy;
  strategy.Props() = {2, 1, 3, 4, 0, 0};
  strategy.Colors().sell = 0x123456;
  strategy.Signals()[0]->InputTexts()["LEN"] = "5..20:5";
  strategy.Signals()[0]->InputTexts()["TAG"] = "\"a<b & \"c\"";
  testsupport::TempDir dir;
  const auto path = dir.path() / "graph.xml";
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(path));
    writer.OpenElement("TradingStrategy");
    strategy.WriteAttributes(writer);
    writer.CloseElement("TradingStrategy");
    ASSERT_TRUE(writer.Close());
  }
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(path));
  ASSERT_NE(root, nullptr);

  auto loaded = make();
  loaded->strategy.ReadSettings(*root);
  EXPECT_EQ(loaded->strategy.Name(), "TEST");
  const StrategyProps& props = loaded->strategy.Props();
  EXPECT_EQ((std::vector<int>{props.mode, props.pyramiding, props.buySpread, props.sellSpread, props.showPriceFlag,
                              props.showOrderName}),
            (std::vector<int>{2, 1, 3, 4, 0, 0}));
  EXPECT_EQ(loaded->strategy.Colors().sell, 0x123456u);
  EXPECT_EQ(loaded->strategy.Colors().buy, 0xFF0000u);
  EXPECT_EQ(loaded->strategy.Signals()[0]->InputTexts(), strategy.Signals()[0]->InputTexts());
  EXPECT_EQ(loaded->strategy.Signals()[1]->InputTexts().at("K"), "2");

  // Nothing saved: defaults, and the signals keep their own texts.
  std::unique_ptr<XML_Parser::Tag> empty(XML_Parser::Parser().ParseString(
      R"(<?xml version="1.0" encoding="windows-1251"?><TradingStrategy><name>low</name></TradingStrategy>)"));
  ASSERT_NE(empty, nullptr);
  loaded->strategy.ReadSettings(*empty);
  EXPECT_EQ(loaded->strategy.Name(), "LOW");
  EXPECT_EQ(loaded->strategy.Props().mode, 0);
  EXPECT_EQ(loaded->strategy.Props().showPriceFlag, 1);
  EXPECT_EQ(loaded->strategy.Colors().sell, 0xFF00FFu);
  EXPECT_EQ(loaded->strategy.Signals()[0]->InputTexts().at("LEN"), "5..20:5");
}

}  // namespace

namespace {

// A signal compiled again: each input text stays while the new script has
// the input and the text fits its type (a range only a number), else the
// new default; texts of inputs gone go. Nothing found: the signal as it was.
TEST(StrategySignal, AReloadKeepsTheTextsTheNewScriptStillTakes) {
  using Texts = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    Texts set;
    Texts expected;
  };
  const Case cases[] = {
      {"kept", "Inputs: Len(10), Tag(\"a\");", "Inputs: Len(10), Tag(\"a\");", {{"LEN", "12"}, {"TAG", "\"b\""}},
       {{"LEN", "12"}, {"TAG", "\"b\""}}},
      {"range kept", "Inputs: Len(10);", "Inputs: Len(3);", {{"LEN", "5..20:5"}}, {{"LEN", "5..20:5"}}},
      {"new and gone", "Inputs: Len(10), Gone(1);", "Inputs: Len(10), Extra(7);", {{"LEN", "12"}, {"GONE", "2"}},
       {{"EXTRA", "7"}, {"LEN", "12"}}},
      {"number to text", "Inputs: Len(10);", "Inputs: Len(\"x\");", {{"LEN", "12"}}, {{"LEN", "\"x\""}}},
      {"range to true/false", "Inputs: Len(10);", "Inputs: Len(True);", {{"LEN", "5..20:5"}}, {{"LEN", "True"}}},
      {"condition kept", "Inputs: Up(True);", "Inputs: Up(False);", {{"UP", "Close > Open"}},
       {{"UP", "Close > Open"}}},
      {"type shown at run time", "Inputs: Price(Close);", "Inputs: Price(Close);", {{"PRICE", "High"}},
       {{"PRICE", "High"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = std::string(c.before) + " Value1 = 1;";
    const StrategySignalLoader loader = [&source](const std::string& name, script::EL_SignalInfo&) {
      return ParseSignal(name, source);
    };
    StrategySignal signal("S");
    ASSERT_TRUE(signal.Load(loader, true));
    signal.TakeDefaultTexts();
    for (const auto& [name, text] : c.set) signal.InputTexts()[name] = text;
    source = std::string(c.after) + " Value1 = 1;";
    EXPECT_TRUE(signal.Reload(loader));
    EXPECT_EQ(signal.InputTexts(), c.expected);
    EXPECT_EQ(signal.Script()->InputNames().size(), c.expected.size());
  }

  StrategySignal signal("S");
  ASSERT_TRUE(signal.Load([](const std::string& name, script::EL_SignalInfo&) {
    return ParseSignal(name, "Inputs: Len(10); Value1 = Len;");
  }, true));
  signal.InputTexts()["LEN"] = "12";
  const script::ELang_Script* before = signal.Script();
  EXPECT_FALSE(signal.Reload([](const std::string&, script::EL_SignalInfo&) { return nullptr; }));
  EXPECT_EQ(signal.Script(), before);
  EXPECT_EQ(signal.InputTexts(), (Texts{{"LEN", "12"}}));
}

}  // namespace
