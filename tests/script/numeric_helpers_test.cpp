/*
 * Holds the numeric helpers to exact results: packed dates and times, day serials, numbers read
 * from text, remainders and integer conversions. A packed date is (year - 1900) * 10000 + month *
 * 100 + day, so 1090115 is 15 January 2009, and serials count from 1 for 1 January 1900. The round
 * trip test checks the two date conversions against each other, so a change to one must be matched
 * in the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/el_numeric.h"

namespace script {
namespace {

TEST(NumericHelpers, DocumentedCases) {
  EXPECT_NEAR(EL_RoundTo(2.345, 2), 2.35, 0.0051);
  EXPECT_EQ(EL_RoundTo(-2.5, 0), -2);
  EXPECT_EQ(EL_DateToYear(1090115), 109);
  EXPECT_EQ(EL_DateToMonth(1090115), 1);
  EXPECT_EQ(EL_DateToDay(1090115), 15);
  EXPECT_EQ(EL_TimeToHour(1435), 14);
  EXPECT_EQ(EL_TimeToMinute(1435), 35);
  EXPECT_EQ(EL_MakeDate(109, 1, 15), 1090115);

  // 1900 counts as a leap year: 29 February is serial 60 and 1 March is 61. Month 13 is not
  // carried into 1901, which would give 371; only the day, 5, is left.
  struct Serial {
    int y, m, d;
    double serial;
  } serials[] = {{1900, 1, 1, 1},       {1900, 3, 1, 61},       {1901, 1, 1, 367},
                 {2000, 2, 29, 36585},  {2009, 1, 1, 39814},    {1900, 2, 29, 60},
                 {1900, 13, 5, 5},      {1896, 12, 31, -1095}};
  for (const auto& s : serials)
    EXPECT_EQ(EL_DaySerial(s.y, s.m, s.d), s.serial) << s.y << "-" << s.m << "-" << s.d;

  struct Back {
    double serial, date;
  } backs[] = {{60, 229}, {366, 1231}, {39814, 1090101}, {1, 101}, {61, 301}};
  for (const auto& b : backs) EXPECT_EQ(EL_SerialToDate(b.serial), b.date) << b.serial;
  EXPECT_EQ(EL_DateToSerial(1090101), 39814);

  // A minus or a second point ends the number, but a plus between digits is skipped, so "1+2"
  // reads as 12.
  struct Text {
    const char* text;
    double value;
  } texts[] = {{"  12.50  ", 12.5}, {"-3", -3}, {"3-4", 3},  {"1.2.3", 1.2},
               {"+7", 7},           {"abc", 0}, {"", 0},     {"1+2", 12}};
  for (const auto& t : texts) EXPECT_DOUBLE_EQ(EL_NumberFromText(t.text), t.value) << t.text;

  // Past either end of the segment the distance runs to that end: (13, 4) lies 3 and 4 from (10,
  // 0), which gives 5.
  EXPECT_EQ(EL_PointToSegmentDistance(0, 0, 10, 0, 5, 3), 3);
  EXPECT_EQ(EL_PointToSegmentDistance(0, 0, 10, 0, -4, 3), 5);
  EXPECT_EQ(EL_PointToSegmentDistance(0, 0, 10, 0, 13, 4), 5);
  EXPECT_EQ(EL_PointToSegmentDistance(2, 2, 2, 2, 5, 6), 5);
}

TEST(NumericHelpers, SerialsRoundTripThroughDates) {
  for (int s = 1; s <= 80000; ++s) {
    const double date = EL_SerialToDate(s);
    ASSERT_EQ(EL_DateToSerial(date), s) << "serial " << s << " date " << date;
  }
  // Every day converts back to itself, before 1897 too, where the year
  // arithmetic must floor rather than truncate.
  const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Dates before 1900 are negative: 31 December 1896 is -40000 + 1231 = -38769.
  for (int y = 1885; y <= 1905; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= lengths[m - 1] - (m == 2 && y % 4 != 0 ? 1 : 0); ++d)
        ASSERT_EQ(EL_SerialToDate(EL_DaySerial(y, m, d)), (y - 1900) * 10000.0 + m * 100 + d)
            << y << "-" << m << "-" << d;
  EXPECT_EQ(EL_SerialToDate(EL_DaySerial(2024, 2, 29)), 1240229);
  EXPECT_EQ(EL_SerialToDate(39814.75), 1090101);  // the integer part counts
}

TEST(NumericHelpers, RemainderEndsForEveryInput) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Subtracting 100 from 1e20 leaves the double unchanged, so a plain subtraction loop would never
  // end. A zero or negative divisor gives x back.
  struct Case {
    double x, divisor, result;
  } cases[] = {
      {1090115, 10000, 115}, {1435, 100, 35}, {99, 100, 99}, {-5, 100, -5},
      {1e20, 100, 0},        {inf, 100, inf}, {-inf, 100, -inf}, {250, 0, 250},
      {250, -10, 250},       {7.5, 2, 1.5},
  };
  for (const auto& c : cases) EXPECT_EQ(EL_Remainder(c.x, c.divisor), c.result) << c.x << " " << c.divisor;
  EXPECT_TRUE(std::isnan(EL_Remainder(nan, 100)));
  EXPECT_EQ(EL_Mod(1e20, 100), 0);
}

TEST(NumericHelpers, IntegerConversionsNeverOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, values out of range stop at the nearest int limit, and NaN
  // becomes 0.
  struct Case {
    double x;
    int result;
  } cases[] = {{2.9, 2},           {-2.9, -2},         {0, 0},
               {3e9, 2147483647},  {-3e9, -2147483647 - 1}, {inf, 2147483647},
               {-inf, -2147483647 - 1}, {std::nan(""), 0}, {2147483646.5, 2147483646}};
  for (const auto& c : cases) EXPECT_EQ(EL_ToInt(c.x), c.result) << c.x;

  // A negative exponent keeps the integer part of the true quotient: 10^-2 is 0 and (-1)^-3 is -1.
  struct Power {
    int base, exponent, result;
  } powers[] = {{10, 2, 100}, {2, 10, 1024}, {10, 0, 1}, {-3, 3, -27}, {10, -2, 0},
                {1, -5, 1},   {-1, -3, -1},  {0, -1, 0}, {2, 31, -2147483647 - 1},
                {10, 10, 1410065408}};  // wraps in 32 bits
  for (const auto& p : powers) EXPECT_EQ(EL_IntPower(p.base, p.exponent), p.result) << p.base << "^" << p.exponent;
  EXPECT_EQ(EL_IntPortion(-2.75), -2);
  EXPECT_EQ(EL_FracPortion(-2.75), -0.75);
}

}  // namespace
}  // namespace script
