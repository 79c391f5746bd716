// Optimisation passes over the real back-test: each pass must be the back-test
// a user would get by setting the values by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/optimisation_backtest.h"
#include "strategy/trading_strategy.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace strategy_test;

namespace {

// A signal with state of its own (a counter, a position) that a pass must
// not inherit from the pass before.
struct ZigzagFiles {
  // The signal script lives in this directory and `options` holds only its path. The fixture must
  // stay alive while back-tests load the script, by-hand runs included.
  testsupport::TempDir dir;
  BacktestOptions options;
  ZigzagFiles() {
    EXPECT_TRUE(strategy_test::InstallSystemLibrary());
    std::vector<double> closes;
    // The sine moves the close by up to about 0.005 a bar, more than the 0.001 drift, so closes
    // cross their average both ways and the signal keeps changing sides.
    for (int i = 0; i < 40; ++i) closes.push_back(1.1 + 0.001 * i + 0.004 * std::sin(i * 1.3));
    options.bars = FlatBars(closes);
    const auto path = dir.path() / "Zig.txt";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before any back-test reads it.
    std::ofstream(path) << "Inputs: Len(2), Wait(3);\n"
                           "Vars: Count(0);\n"
                           "Count = Count + 1;\n"
                           "If Count > Wait And Close > Average(Close, Len) Then Buy (\"L\") Next Bar at Market;\n"
                           "If Count > Wait And Close < Average(Close, Len) Then Sell (\"S\") Next Bar at Market;\n";
    options.signals = {path.string()};
  }
};

// Works on a copy of the options, adds each value as a "SIGNAL.NAME" input text and runs a
// separate back-test. It shares no strategy state with the optimised one, so a counter or position
// left over from an earlier pass shows up as a difference.
BacktestFigures ByHand(const BacktestOptions& base, const std::vector<PassValue>& values) {
  BacktestOptions options = base;
  for (const PassValue& v : values) options.inputs.emplace_back(v.signal + "." + v.name, FormatInputValue(v.value));
  BacktestFigures figures;
  std::string error;
  EXPECT_TRUE(RunBacktest(options, figures, error)) << error;
  return figures;
}

void ExpectSame(const BacktestFigures& a, const BacktestFigures& b) {
  EXPECT_DOUBLE_EQ(a.money, b.money);
  EXPECT_DOUBLE_EQ(a.points, b.points);
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.volume, b.volume);
  EXPECT_EQ(a.net_position, b.net_position);
}

TEST(OptimisationBacktest, EveryPassIsTheBacktestOfItsValues) {
  ZigzagFiles files;
  Backtest backtest;
  std::string error;
  ASSERT_TRUE(backtest.Load(files.options, error)) << error;
  BacktestOptimisation result;
  // Six values of LEN times two of WAIT make the 12 passes. The mixed case of the names shows that
  // inputs are found whatever their case.
  ASSERT_TRUE(OptimiseBacktest(backtest, {{"zig.len", "1..6:1"}, {"ZIG.WAIT", "2..4:2"}}, result, error)) << error;

  EXPECT_EQ(result.passCount, 12);
  ASSERT_EQ(result.grid.Results().size(), 12u);
  ASSERT_EQ(result.passFigures.size(), 12u);
  EXPECT_TRUE(result.completed);
  // Without this check the comparison would prove little: if the inputs had no effect, all the
  // passes would agree with their by-hand runs anyway.
  bool differ = false;
  for (std::size_t i = 0; i < result.passFigures.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSame(result.passFigures[i], ByHand(files.options, result.grid.Results()[i].values));
    differ |= result.passFigures[i].money != result.passFigures[0].money;
  }
  EXPECT_TRUE(differ) << "the fixture should give passes of different money";

  // The best values are the inputs now, and the final run is their back-test.
  const PassResult& best = *result.grid.Best();
  ASSERT_TRUE(result.final.has_value());
  // Pass numbers start at 1, the figures' indexes at 0.
  ExpectSame(*result.final, result.passFigures[static_cast<std::size_t>(best.pass - 1)]);
  for (const BacktestInput& input : backtest.Inputs()) {
    // A pass lists its values in input name order, so LEN is at 0 and WAIT at 1.
    const double expected = input.name == "LEN" ? best.values[0].value : best.values[1].value;
    EXPECT_EQ(input.text, FormatInputValue(expected)) << input.name;
  }
  EXPECT_FALSE(backtest.Strategy().Optimising());
}

TEST(OptimisationBacktest, RangesMustNameInputsAndBeRanges) {
  ZigzagFiles files;
  Backtest backtest;
  std::string error;
  ASSERT_TRUE(backtest.Load(files.options, error)) << error;
  struct Case {
    std::vector<std::pair<std::string, std::string>> ranges;
    const char* error;
  } cases[] = {
      {{}, "no range to optimise"},
      {{{"ZIG.NOPE", "1..2:1"}}, "no input ZIG.NOPE"},
      {{{"OTHER.LEN", "1..2:1"}}, "no input OTHER.LEN"},
      {{{"LEN", "1..2:1"}}, "no input LEN"},
      {{{"ZIG.LEN", "4"}}, "not a range FROM..TO:STEP: 4"},
  };
  // One loaded back-test serves all the cases; each refusal leaves its result without passes.
  for (const Case& c : cases) {
    BacktestOptimisation result;
    EXPECT_FALSE(OptimiseBacktest(backtest, c.ranges, result, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(result.grid.Results().empty());
  }
}

}  // namespace
