/*
 * Checks the numeric and date built-ins by looking each one up by name, binding arguments to it
 * and comparing the number it returns. BoundCall owns both the arguments and the word, so a case
 * fills a vector, moves it in and then calls Number() or AtBar(). Tables drive the values, the
 * error texts and the reading order. A name must exist in the system scope, because Number() goes
 * through the word without testing it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "script/builtins_numeric.h"
#include "script/el_numeric.h"
#include "tests/script/builtin_test_support.h"

namespace script {
namespace {

// An empty args list is a case of its own: POWER without arguments gives 1, as 0 to the power 0
// does, and MINLIST gives 0.
struct NumericCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

TEST(NumericBuiltins, ComputeAsDocumented) {
  // Dates are (year - 1900) * 10000 + month * 100 + day, so 1090115 is January 15, 2009; the
  // ELDATE result 20090115 keeps the full year instead. Times are hours * 100 + minutes: 930 is 9
  // * 60 + 30 = 570 minutes, and 1500 minutes become 2500 with no wrap at midnight. ROUND takes
  // halves upward (-2.5 to -2), INTPORTION cuts toward zero and FLOOR goes down.
  const NumericCase cases[] = {
      {"FACTORIAL", {5.7}, 120},       {"FACTORIAL", {0}, 1},           {"FACTORIAL", {-3}, 1},
      {"ROUND", {2.25, 1}, 2.3},       {"ROUND", {-2.5, 0}, -2},        {"ROUND", {2.5, 0}, 3},
      {"MOD", {7.5, 2}, 1.5},          {"MOD", {-7, 3}, -1},            {"TIMETOMINUTES", {930}, 570},
      {"TIMETOMINUTES", {1430}, 870},  {"MINUTESTOTIME", {570}, 930},   {"MINUTESTOTIME", {1500}, 2500},
      {"MINLIST", {}, 0},              {"MINLIST", {3, 1, 2}, 1},       {"MAXLIST", {3, 1, 2}, 3},
      {"YEAR", {1090115}, 109},        {"MONTH", {1090115}, 1},         {"DAYOFMONTH", {1090115}, 15},
      {"DATETOJULIAN", {101}, 1},      {"DATETOJULIAN", {1090115}, 39828},
      {"JULIANTODATE", {39828}, 1090115},
      {"LASTDAYOFMONTH", {2}, 28},     {"LASTDAYOFMONTH", {13}, 0},     {"LASTDAYOFMONTH", {9}, 30},
      {"ELDATE", {1, 15, 1899}, -1},   {"ELDATE", {1, 15, 2009}, 20090115},
      {"INTPORTION", {-2.7}, -2},      {"FRACPORTION", {-2.75}, -0.75}, {"FLOOR", {-2.5}, -3},
      {"CEILING", {2.1}, 3},           {"ABSVALUE", {-4}, 4},           {"ABSOLUTEBREADTH", {2, 7}, 5},
      {"SQUARE", {-3}, 9},             {"SQUAREROOT", {16}, 4},         {"POWER", {2, 10}, 1024},
      {"POW", {2, -1}, 0.5},           {"POWER", {}, 1},                {"EXPVALUE", {}, 1},
      {"COSINE", {}, 1},               {"SINE", {}, 0},                 {"DAYOFWEEK", {1090115}, 4},
      {"DAYOFWEEK", {1240101}, 1},
  };
  for (const auto& c : cases) {
    std::vector<EL_ExprPtr> args;
    for (double a : c.args) args.push_back(Num(a));
    BoundCall call(c.name, std::move(args));
    EXPECT_DOUBLE_EQ(call.Number(), c.expected) << c.name << " of " << c.args.size() << " args";
  }
  BoundCall log("LOG", {});
  EXPECT_TRUE(std::isinf(log.Number()));  // the logarithm of a missing (0) argument
}

TEST(NumericBuiltins, ArgCountCheckNamesTheBuiltIn) {
  const struct {
    const char* name;
    int given;
    const char* text;
  } cases[] = {
      {"ABSVALUE", 2, "AbsValue: Arg count mismath - 1 insted of 2"},
      {"FACTORIAL", 0, "Factorial: Arg count mismath - 1 insted of 0"},
      {"ABSOLUTEBREADTH", 1, "AbsoluteBreadth: Arg count mismath - 2 insted of 1"},
      {"ADVANCEDECLINEDIFF", 3, "AdvanceDeclineDiff: Arg count mismath - 2 insted of 3"},
  };
  for (const auto& c : cases) {
    std::vector<EL_ExprPtr> args;
    for (int i = 0; i < c.given; ++i) args.push_back(Num(1));
    BoundCall call(c.name, std::move(args));
    // The word is bound outside the lambda, so the message must come from evaluation. It is
    // compared letter for letter, with the expected count before the given one.
    EXPECT_EQ(ErrorText([&] { call.Number(); }), c.text);
  }
}

// Which argument is read first matters when arguments have side effects
// (user functions, series that fill a cache).
TEST(NumericBuiltins, ArgumentsAreReadInTheirOrder) {
  std::string log;
  auto logged = [&](double v, const char* tag) -> EL_ExprPtr { return std::make_unique<Logged>(v, tag, &log); };
  const struct {
    const char* name;
    int count;
    const char* order;
  } cases[] = {
      {"ROUND", 2, "ba"}, {"POWER", 2, "ba"}, {"ABSOLUTEBREADTH", 2, "ba"}, {"ELDATE", 3, "cba"},
      {"MOD", 2, "ab"},   {"MAXLIST", 3, "abc"},
  };
  for (const auto& c : cases) {
    std::vector<EL_ExprPtr> args;
    const char* tags[] = {"a", "b", "c"};
    for (int i = 0; i < c.count; ++i) args.push_back(logged(2000, tags[i]));
    BoundCall call(c.name, std::move(args));
    // Drops whatever binding may have logged, so that the log holds the reads of one evaluation.
    log.clear();
    call.Number();
    EXPECT_EQ(log, c.order) << c.name;
  }
  // IFF evaluates only the chosen branch.
  std::vector<EL_ExprPtr> iff;
  iff.push_back(logged(0, "c"));
  iff.push_back(logged(1, "a"));
  iff.push_back(logged(2, "b"));
  BoundCall call("IFF", std::move(iff));
  log.clear();
  EXPECT_EQ(call.Number(), 2);
  EXPECT_EQ(log, "cb");
}

TEST(NumericBuiltins, HugeArgumentsReturnAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  // 1e18 fits in a 64-bit integer and 1e20 does not, so both sides of that limit are tried. From
  // 171 up a factorial exceeds the range of a double, hence infinity.
  BoundCall factorial("FACTORIAL", Args(1e20));
  EXPECT_TRUE(std::isinf(factorial.Number()));
  BoundCall factorial18("FACTORIAL", Args(1e18));
  EXPECT_TRUE(std::isinf(factorial18.Number()));
  BoundCall day("DAYOFMONTH", Args(1e20));
  EXPECT_TRUE(std::isfinite(day.Number()));
  EXPECT_EQ(EL_Factorial(std::nan("")), 1);
  // Generous: the old loops ran for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(NumericBuiltins, JulianDatesRoundTripAtEveryYearEnd) {
  for (int year = 1900; year <= 2100; ++year) {
    // December 31 is where a serial that is one day off lands in another year. The range holds
    // 2000, a leap year, and 1900 and 2100, which are not.
    const double date = EL_MakeDate(year - 1900, 12, 31);
    BoundCall toSerial("DATETOJULIAN", Args(date));
    BoundCall back("JULIANTODATE", Args(toSerial.Number()));
    EXPECT_EQ(back.Number(), date) << year;
  }
}

TEST(NumericBuiltins, SessionStartIsThreeOnMondays) {
  struct Chart : EL_ChartScope {
    int BarCount() const override { return 2; }
    OleDateTime GetBarDateTime(int bar) const override {
      return bar == 0 ? OleDateTime(2009, 1, 12, 10, 0, 0) : OleDateTime(2009, 1, 13, 10, 0, 0);
    }
  } chart;
  BoundCall call("SESS1STARTTIME", {});
  // BoundCall sets up only the context; the weekday comes from this chart, which must outlive the
  // call.
  call.State().m_chart = &chart;
  EXPECT_EQ(call.AtBar(0), 300);  // Monday
  EXPECT_EQ(call.AtBar(1), 0);
}

}  // namespace
}  // namespace script
