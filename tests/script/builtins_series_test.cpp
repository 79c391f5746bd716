/*
 * Runs the series built-ins over short invented price lists and compares their values bar by bar.
 * A FakeSeries supplies the past, BoundCall holds the word with its context, and AtBar() moves the
 * current bar, turning a skipped bar into NaN and counting it. Words keep values between bars, so
 * the order of calls and the count of skipped bars are part of each result. Some tests therefore
 * walk the chart in order, while others jump ahead to make the word catch up by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "script/builtins_series.h"
#include "tests/script/builtin_test_support.h"

namespace script {
namespace {

// The series goes first and the constants follow in the order given, usually the length and then
// any target bar.
std::vector<EL_ExprPtr> SeriesArgs(const std::vector<double>& values, std::vector<double> rest) {
  std::vector<EL_ExprPtr> args;
  args.push_back(std::make_unique<FakeSeries>(values));
  for (double r : rest) args.push_back(Num(r));
  return args;
}

// The value of a series built-in at the last of `values` after running every
// bar in order.
double LastValue(const char* name, const std::vector<double>& values, std::vector<double> rest) {
  BoundCall call(name, SeriesArgs(values, std::move(rest)));
  double v = std::nan("");
  // Starting at bar 0 lets the word build its state as on a real chart. The result is NaN if the
  // last bar is skipped or there are no values.
  for (int bar = 0; bar < static_cast<int>(values.size()); ++bar) v = call.AtBar(bar);
  return v;
}

TEST(SeriesBuiltins, WindowFunctionsAsDocumented) {
  const std::vector<double> c = {1, 2, 3};
  EXPECT_EQ(LastValue("AVERAGE", c, {0}), 0);
  EXPECT_EQ(LastValue("SUMMATION", c, {0}), 0);
  EXPECT_EQ(LastValue("STDDEV", c, {0}), 0);
  EXPECT_EQ(LastValue("STDDEV", c, {-5}), 0);
  // The divisor is the length, not the length less one: the mean is 2, the squared deviations add
  // up to 2, and 2 / 3 is the variance. In WAVERAGE below, the newest bar weighs most.
  EXPECT_DOUBLE_EQ(LastValue("STDDEV", c, {3}), std::sqrt(2.0 / 3.0));
  EXPECT_DOUBLE_EQ(LastValue("WAVERAGE", c, {3}), (3.0 * 3 + 2 * 2 + 1 * 1) / 6);
  EXPECT_DOUBLE_EQ(LastValue("AVERAGE", c, {2}), 2.5);
  EXPECT_DOUBLE_EQ(LastValue("SUMMATION", c, {3}), 6);
  EXPECT_EQ(LastValue("LOWEST", {5, 3, 3}, {3}), 3);
  EXPECT_EQ(LastValue("HIGHEST", {5, 3, 3}, {3}), 5);
  EXPECT_EQ(LastValue("LOWESTFC", {5, 3, 3}, {3}), 3);
}

TEST(SeriesBuiltins, FirstArgumentKeepsHistoryOnlyWhereItsPastIsRead) {
  for (const char* name : {"AVERAGE", "AVERAGEFC", "XAVERAGE", "STDDEV", "LOWEST", "LINEARREGVALUEFC"}) {
    BoundCall call(name, SeriesArgs({1}, {1}));
    // Nothing has been evaluated yet, so the flag shows that the word asks for history while it is
    // created or given its arguments. The cast holds because SeriesArgs puts a FakeSeries first.
    EXPECT_TRUE(static_cast<FakeSeries*>(call.Arg(0))->HistoryAsked()) << name;
  }
  for (const char* name : {"ADVANCEDECLINEDIFF", "SUMMATIONIF", "SUMMATION_A", "LOWEST_A"}) {
    BoundCall call(name, SeriesArgs({1}, {1}));
    EXPECT_FALSE(static_cast<FakeSeries*>(call.Arg(0))->HistoryAsked()) << name;
  }
}

TEST(SeriesBuiltins, ExponentialAverageUsesItsFactorFromTheSecondBar) {
  // Length 9 gives the factor 2 / (9 + 1) = 0.2. The first bar is taken as it is, then come 12 and
  // 15.6.
  BoundCall call("XAVERAGE", SeriesArgs({10, 20, 30}, {9}));
  EXPECT_EQ(call.AtBar(0), 10);
  EXPECT_DOUBLE_EQ(call.AtBar(1), 0.8 * 10 + 0.2 * 20);
  EXPECT_DOUBLE_EQ(call.AtBar(2), 0.8 * (0.8 * 10 + 0.2 * 20) + 0.2 * 30);
}

TEST(SeriesBuiltins, AdvanceDeclineDiffIsARunningTotal) {
  std::vector<EL_ExprPtr> args;
  args.push_back(std::make_unique<FakeSeries>(std::vector<double>{5, 1, 4}));
  args.push_back(std::make_unique<FakeSeries>(std::vector<double>{2, 3, 1}));
  BoundCall call("ADVANCEDECLINEDIFF", std::move(args));
  // The daily differences are 3, -2 and 3, which add up to 3, 1 and 4.
  EXPECT_EQ(call.AtBar(0), 3);
  EXPECT_EQ(call.AtBar(1), 1);
  EXPECT_EQ(call.AtBar(2), 4);
}

TEST(SeriesBuiltins, SummationIfReadsValuesOnlyWhereTheConditionHolds) {
  std::string log;
  std::vector<EL_ExprPtr> args;
  args.push_back(std::make_unique<FakeSeries>(std::vector<double>{1, 0, 1}));  // condition
  args.push_back(std::make_unique<Logged>(7, "v", &log));
  args.push_back(Num(3));
  BoundCall call("SUMMATIONIF", std::move(args));
  call.Context().m_currentBar = 2;
  // With bars 0 and 1 counted as skipped, only the window of bar 2 is computed. Its condition
  // holds at bars 2 and 0, so 7 is read twice; filling earlier bars would add more tags to the
  // log.
  call.Context().m_skippedBars = 2;  // no earlier bars to fill
  EXPECT_EQ(call.Number(), 14);
  EXPECT_EQ(log, "vv");
}

TEST(SeriesBuiltins, LinearRegressionProjectsToTheTargetBar) {
  const std::vector<double> closes = {1, 3, 2, 5, 4};
  // The fitted line has slope 8 / 10 = 0.8 and passes through 3 at the middle bar, so it reaches 3
  // + 2 * 0.8 = 4.6 at the newest. A positive target looks back (3.8 one bar ago) and a negative
  // one looks ahead (5.4).
  EXPECT_NEAR(LastValue("LINEARREGVALUEFC", closes, {5, 0}), 4.6, 1e-12);
  EXPECT_NEAR(LastValue("LINEARREGVALUEFC", closes, {5, 1}), 3.8, 1e-12);
  EXPECT_NEAR(LastValue("LINEARREGVALUEFC", closes, {5, -1}), 5.4, 1e-12);
  // A straight line gives the close of the target bar exactly; length 1 the value itself.
  const std::vector<double> line = {10, 12, 14, 16, 18, 20, 22};
  EXPECT_EQ(LastValue("LINEARREGVALUEFC", line, {4, 2}), 18);
  EXPECT_EQ(LastValue("LINEARREGVALUEFC", line, {1, 0}), 22);
}

TEST(SeriesBuiltins, CacheAnswersPastValuesAndRefusesBarsBeforeTheFirst) {
  std::vector<double> c;
  for (int i = 0; i < 30; ++i) c.push_back(i);
  BoundCall call("AVERAGE", SeriesArgs(c, {3}));
  call.Context().m_currentBar = 2;
  // Three bars before bar 2 is bar -1, which must be refused rather than answered with a stored
  // value.
  EXPECT_THROW(call.Number(3), EL_Exception_OutOfFunction);
  // The bar jumps from 2 to 20 without calls in between, so the word has to compute the missing
  // bars itself before it can answer for bar 17.
  call.Context().m_currentBar = 20;
  EXPECT_EQ(call.Number(3), 16);  // the average of 15, 16, 17, filled in passing
  EXPECT_EQ(call.Number(0), 19);
  // Bars before the window was full kept 0.
  EXPECT_EQ(call.Number(19), 0);
}

TEST(SeriesBuiltins, FirstComputedBarOfAnFCFunctionHasBarNumberOne) {
  BoundCall call("AVERAGEFC", SeriesArgs({1, 2, 3, 4, 5, 6}, {3}));
  EXPECT_TRUE(std::isnan(call.AtBar(0)));
  EXPECT_TRUE(std::isnan(call.AtBar(1)));
  EXPECT_EQ(call.Context().m_skippedBars, 2);
  EXPECT_EQ(call.AtBar(2), 2);
  // Two bars were skipped while the window of three filled up, so bar 2 counts as the first.
  EXPECT_EQ(call.State().BarNumber(), 1);
  EXPECT_EQ(call.AtBar(3), 3);
  EXPECT_EQ(call.AtBar(5), 5);  // bar 4 filled on the way
}

// The running (FC) variants must agree with the rescanning ones, also when
// the script first calls them late in the chart and across a new run.
TEST(SeriesBuiltins, RunningVariantsAgreeWithRescans) {
  // A fixed seed repeats the same prices on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> price(1.0, 2.0);
  std::vector<double> c;
  for (int i = 0; i < 400; ++i) c.push_back(std::round(price(random) * 1e4) / 1e4);
  const struct {
    const char* fast;
    const char* plain;
  } pairs[] = {{"AVERAGEFC", "AVERAGE"}, {"SUMMATIONFC", "SUMMATION"}, {"LOWESTFC", "LOWEST"},
               {"HIGHESTFC", "HIGHEST"}};
  for (const auto& p : pairs) {
    for (double length : {1.0, 3.0, 10.0, 200.0}) {
      // Late first calls make the running words set up in mid-chart: 21 lies before the first full
      // window of length 200 and 250 after it.
      for (int firstCall : {0, 21, 250}) {
        BoundCall fast(p.fast, SeriesArgs(c, {length}));
        BoundCall plain(p.plain, SeriesArgs(c, {length}));
        for (int run = 0; run < 2; ++run) {
          // The second run reuses words that have already reached the last bar. BeginRun must make
          // the running word forget that state, and the skipped counts restart because AtBar()
          // keeps adding to them.
          fast.Word().BeginRun(fast.State());
          fast.Context().m_skippedBars = 0;
          plain.Context().m_skippedBars = 0;
          int compared = 0;
          for (int bar = firstCall; bar < static_cast<int>(c.size()); ++bar) {
            const double a = fast.AtBar(bar);
            const double b = plain.AtBar(bar);
            // Both words are evaluated before this test, so their state advances even on bars
            // whose window is not full. For length 10 the comparison starts at bar 9.
            if (bar + 1 < length) continue;
            ASSERT_NEAR(a, b, 1e-9) << p.fast << " length " << length << " from bar " << firstCall << " at " << bar;
            ++compared;
          }
          // Guards against a pass in which no bar was compared.
          EXPECT_GT(compared, 0);
        }
      }
    }
  }
}

TEST(SeriesBuiltins, LinearRegressionSetsUpWhenFirstCalledLate) {
  const std::vector<double> line = {10, 12, 14, 16, 18, 20, 22, 24};
  BoundCall call("LINEARREGVALUEFC", SeriesArgs(line, {3, 0}));
  EXPECT_EQ(call.AtBar(6), 22);
  EXPECT_EQ(call.AtBar(7), 24);
}

TEST(SeriesBuiltins, ArrayFunctions) {
  // Declared A[2]: indexes 0..2, so the first size is 3; element i is i * 10.
  auto arrayCall = [](const char* name, double count) {
    std::vector<EL_ExprPtr> args;
    args.push_back(std::make_unique<FakeArray>(std::vector<int>{3}));
    args.push_back(Num(count));
    BoundCall call(name, std::move(args));
    return call.Number();
  };
  // Elements 1 and 2 are summed, 10 + 20. Counting starts at 1, as LOWEST_A shows: element 0 would
  // have given 0.
  EXPECT_EQ(arrayCall("SUMMATION_A", 2), 30);
  EXPECT_EQ(arrayCall("SUMMATION_A", 0), 0);
  EXPECT_EQ(arrayCall("SUMMATION_A", 3), -1);  // would read past the end
  EXPECT_EQ(arrayCall("SUMMATION_A", -1), -1);
  EXPECT_EQ(arrayCall("LOWEST_A", 2), 10);
  EXPECT_EQ(arrayCall("HIGHEST_A", 2), 20);
  EXPECT_EQ(arrayCall("HIGHEST_A", 0), 10);  // element 1 is always read
  // SUMMATION_A answers -1 for the same count, but here the read of element 3 reaches the array,
  // which throws.
  EXPECT_THROW(arrayCall("HIGHEST_A", 3), EL_Exception_ExecutionError);
  BoundCall plain("SUMMATION_A", Args(5, 1));
  EXPECT_EQ(plain.Number(), -1);
}

TEST(SeriesBuiltins, HugeStdDevLengthCostsOnlyTheBarsThatExist) {
  // Length 2e9 still fits in a 32-bit int. A read before bar 0 ends the evaluation, so the length
  // itself costs nothing.
  BoundCall call("STDDEV", SeriesArgs({1, 2, 3}, {2e9}));
  EXPECT_TRUE(std::isnan(call.AtBar(2)));  // runs out of chart, skipped
}

}  // namespace
}  // namespace script
