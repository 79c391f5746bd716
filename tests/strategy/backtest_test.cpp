// The back-test runner the tools and the optimisation use: loading signals
// from files, their inputs, repeated runs and the figures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "strategy/backtest.h"
#include "strategy/trading_strategy.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace strategy_test;

namespace {

std::string WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  return path.string();
}

// A long signal entering when the close crosses above Level and leaving on
// the next bar's open.
struct BacktestFiles {
  testsupport::TempDir dir;
  BacktestOptions options;
  BacktestFiles() {
    options.bars = FlatBars({1.10, 1.12, 1.11, 1.13, 1.12, 1.15, 1.14});
    options.signals = {
        WriteText(dir.path() / "Cross.txt", "Inputs: Level(1.115), Tag(\"a\"); "
                                            "If Close Crosses Above Level Then Buy (\"L\") Next Bar at Market; "
                                            "If MarketPosition = 1 Then ExitLong (\"X\") Next Bar at Market;"),
        WriteText(dir.path() / "idle.signal.txt", "Input: Len(3); Value1 = Len;"),
    };
  }
};

TEST(Backtest, InputsAndRepeatedRuns) {
  BacktestFiles files;
  Backtest backtest;
  std::string error;
  ASSERT_TRUE(backtest.Load(files.options, error)) << error;
  // Signal order, then input name order; names by the file stem in upper case.
  std::vector<std::string> inputs;
  for (const auto& input : backtest.Inputs()) inputs.push_back(input.signal + "." + input.name + "=" + input.text);
  EXPECT_EQ(inputs, (std::vector<std::string>{"CROSS.LEVEL=1.115", "CROSS.TAG=\"a\"", "IDLE.SIGNAL.LEN=3"}));

  // Crossings of 1.115 at 1.12 (bar 1) and 1.13 (bar 3): entries at the next
  // bars' opens, exits one bar later.
  const BacktestFigures first = backtest.Run();
  EXPECT_FALSE(backtest.LastOutcome().failed);
  EXPECT_EQ(first.events, 4);
  EXPECT_EQ(first.volume, 2);
  EXPECT_NEAR(first.money, 100000 * ((1.13 - 1.11) + (1.15 - 1.12)), 1e-6);
  EXPECT_NEAR(first.points, 500, 1e-6);
  EXPECT_NEAR(first.net_profit, first.gross_profit - first.gross_loss, 1e-9);
  EXPECT_EQ(first.net_position, 0);
  // The same again: every run starts afresh.
  EXPECT_EQ(backtest.Run().events, first.events);

  // A number, as optimisation passes bind it: only the crossing of 1.145.
  ASSERT_TRUE(backtest.SetInput("cross.level", 1.145));
  const BacktestFigures higher = backtest.Run();
  EXPECT_EQ(higher.events, 1);
  EXPECT_EQ(higher.net_position, 1);
  EXPECT_EQ(backtest.Inputs()[0].text, "1.145");
  // A text is an expression; the dotted signal name splits at the last dot.
  ASSERT_TRUE(backtest.SetInput("CROSS.LEVEL", "1.1 + 0.015", error)) << error;
  EXPECT_EQ(backtest.Run().events, first.events);
  EXPECT_TRUE(backtest.SetInput("IDLE.SIGNAL.LEN", 4));
  EXPECT_EQ(backtest.Strategy().Signals().size(), 2u);
}

// Options handed over with their bars run as the same options copied.
TEST(Backtest, OptionsTakenWithTheirBarsRunAlike) {
  BacktestFiles files;
  Backtest copied, taken;
  std::string error;
  ASSERT_TRUE(copied.Load(files.options, error)) << error;
  BacktestOptions options = files.options;
  ASSERT_TRUE(taken.Load(std::move(options), error)) << error;
  const BacktestFigures a = copied.Run(), b = taken.Run();
  EXPECT_EQ(a.events, 4);
  EXPECT_EQ(b.events, a.events);
  EXPECT_EQ(b.money, a.money);
  EXPECT_EQ(b.net_position, a.net_position);
  EXPECT_EQ(files.options.bars.size(), 7u);  // the copied options keep theirs
}

TEST(Backtest, LoadAndInputErrors) {
  struct Case {
    std::vector<std::string> signals;  // file names in the folder; "" for the two good ones
    std::vector<std::pair<std::string, std::string>> inputs;
    const char* error;  // how the error text starts
    bool inFolder;      // after the folder's path
  };
  BacktestFiles files;
  WriteText(files.dir.path() / "Bad.txt", "Buy (");
  WriteText(files.dir.path() / "Worse.txt", "Value1 = 1;\nValue2 = * 2;");
  const std::string folder = files.dir.path().string() + "/";
  const Case cases[] = {
      {{"missing.txt"}, {}, "missing.txt: cannot be read", true},
      {{"Bad.txt"}, {}, "Bad.txt:1:6: ", true},  // at the end of the text
      {{"Worse.txt"}, {}, "Worse.txt:2:10: ", true},
      {{"Cross.txt", "Cross.txt"}, {}, "Cross.txt: a second signal named CROSS", true},
      {{""}, {{"CROSS.NOPE", "1"}}, "no input CROSS.NOPE", false},
      {{""}, {{"LEVEL", "1"}}, "no input LEVEL", false},
      {{""}, {{"CROSS.LEVEL", "1 +"}}, "CROSS.LEVEL=1 +: ", false},
  };
  for (const auto& c : cases) {
    BacktestOptions options = files.options;
    if (c.signals != std::vector<std::string>{""}) {
      options.signals.clear();
      for (const auto& name : c.signals) options.signals.push_back(folder + name);
    }
    options.inputs = c.inputs;
    std::string error;
    BacktestFigures figures;
    EXPECT_FALSE(RunBacktest(options, figures, error)) << c.error;
    const std::string expected = (c.inFolder ? folder : std::string()) + c.error;
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
}

TEST(Backtest, RunErrorsAreReportedWithTheFiguresSoFar) {
  testsupport::TempDir dir;
  BacktestOptions options;
  options.bars = FlatBars({1, 2, 3, 4});
  options.signals = {WriteText(dir.path() / "S.txt", "If CurrentBar = 1 Then Buy (\"L\"); "
                                                     "If CurrentBar = 3 Then IncludeSignal: \"Nowhere\";")};
  BacktestFigures figures;
  BacktestOutcome outcome;
  std::string error;
  ASSERT_TRUE(RunBacktest(options, figures, error, &outcome)) << error;
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.bar, 2);
  EXPECT_EQ(outcome.errorKind, "EL_Exception_ExecutionError");
  EXPECT_EQ(outcome.text, "Неизвестный сигнал: NOWHERE");
  EXPECT_EQ(figures.events, 1);
  EXPECT_EQ(figures.net_position, 1);
}

// Every trade of two crossover signals on the averages of the closes (whose
// sums a run makes several bars at once) is that of the same signals on the
// closes read one by one (`* 1` keeps every value's bits): same bars, same
// prices and figures to the bit, for several lengths, repeated runs and new
// inputs between them.
TEST(Backtest, CrossoverTradesAreThoseOfAveragesReadOneByOne) {
  std::vector<Gpp_Bar> bars;
  double price = 1.25;
  for (int i = 0; i < 3000; ++i) {
    price += 0.0004 * std::sin(i * 0.37) + 0.0003 * std::cos(i * 0.011) - 0.00001;
    const double close = std::round(price * 1e5) / 1e5;
    bars.push_back(FlatBars({close})[0]);
    bars.back().time += 3600 * i;
  }
  // The trades as text (bars, names, prices as bits) and the figures' bits.
  auto trades = [](Backtest& backtest, const BacktestFigures& figures) {
    std::string text;
    for (const StrategyTradeEvent* event : backtest.Strategy().Book()->Events())
      text += std::to_string(event->Bar()) + event->Name() +
              std::to_string(std::bit_cast<std::uint64_t>(event->Price())) + " ";
    for (const double figure : {figures.money, figures.points, figures.gross_profit, figures.gross_loss})
      text += std::to_string(std::bit_cast<std::uint64_t>(figure)) + " ";
    return text + std::to_string(figures.events) + " " + std::to_string(figures.volume);
  };
  struct Loaded {
    testsupport::TempDir dir;
    Backtest backtest;
  };
  ASSERT_TRUE(strategy_test::InstallSystemLibrary());
  auto load = [&](Loaded& loaded, const std::string& series) {
    const std::string averages = "Inputs: Fast(5), Slow(20); Vars: F(0), S(0); F = Average(" + series +
                                 ", Fast); S = Average(" + series + ", Slow); ";
    BacktestOptions options;
    options.bars = bars;
    options.buySpread = options.sellSpread = 1;
    options.signals = {WriteText(loaded.dir.path() / "CrossLong.txt",
                                 averages + "If F Crosses Above S Then Buy (\"L\") Next Bar at Market; "
                                            "If F Crosses Below S Then ExitLong (\"LX\") Next Bar at Market;"),
                       WriteText(loaded.dir.path() / "CrossShort.txt",
                                 averages + "If F Crosses Below S Then Sell (\"S\") Next Bar at Market; "
                                            "If F Crosses Above S Then ExitShort (\"SX\") Next Bar at Market;")};
    std::string error;
    ASSERT_TRUE(loaded.backtest.Load(options, error)) << error;
  };
  Loaded ahead, oneByOne;
  load(ahead, "Close");
  load(oneByOne, "Close * 1");
  const std::pair<int, int> lengths[] = {{5, 20}, {5, 20}, {1, 2}, {3, 64}, {9, 250}, {30, 300}};
  for (const auto& [fast, slow] : lengths) {
    for (Loaded* loaded : {&ahead, &oneByOne})
      for (const char* signal : {"CROSSLONG", "CROSSSHORT"}) {
        ASSERT_TRUE(loaded->backtest.SetInput(std::string(signal) + ".FAST", fast));
        ASSERT_TRUE(loaded->backtest.SetInput(std::string(signal) + ".SLOW", slow));
      }
    const BacktestFigures figures = ahead.backtest.Run();
    EXPECT_GT(figures.events, 10) << fast << " " << slow;
    EXPECT_EQ(trades(ahead.backtest, figures), trades(oneByOne.backtest, oneByOne.backtest.Run()))
        << fast << " " << slow;
  }
}

}  // namespace
