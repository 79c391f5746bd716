/*
 * Pins down how two cell texts are ordered and how a range of rows is sorted by that order. The
 * comparison picks its rule from the texts themselves: dates, numbers with thousands separators,
 * plain numbers, blanks, or text. The sort knows nothing of how rows are stored: it reads them
 * through one callback and exchanges them through another, which a small in-memory table supplies
 * here. The locale test changes a setting of the whole process and has to put it back.
 */
#include "shell/core/cell_compare.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Cuts a result down to -1, 0 or 1, so the table below checks the direction and not the size of
// the number.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

struct Pair {
  const char* a;
  const char* b;
  int expected;
};

}  // namespace

TEST(CompareCellText, TheTypedOrder) {
  // The year weighs most in a date: 10/01/99 is 1999 and 05/01/00 is 2000, so the first is less
  // although its day is greater. With separators the sign is dropped: -1,200 counts as 1200 and
  // stands above 900.
  const Pair cases[] = {
      // Dates day/month/year, two-digit years by century.
      {"10/01/99", "05/01/00", -1},
      {"05/01/00", "10/01/99", 1},
      {"01/02/08", "31/01/08", 1},
      {"05/12/08", "05/12/08", 0},
      // Thousands separators: by the digits, the sign dropped.
      {"1,200", "900", 1},
      {"-1,200", "900", 1},
      {"1,234,567", "1,234,568", -1},
      // Plain numbers by value.
      {"-5", "3", -1},
      {"10", "9", 1},
      {"007", "7", 0},
      {".5", "0.4", 1},
      {"0.4", ".5", -1},
      // Seven digits and more: a float would call these equal.
      {"1234567.89", "1234567.88", 1},
      {"12345678901", "12345678900", 1},
      {"99999999.99", "100000000.01", -1},
      // Blank texts first, even against each other.
      {"", "x", -1},
      {"", "", -1},
      {"   ", "a", -1},
      // Times and other texts as text, in the windows-1251 order.
      {"10:05:00", "9:59:59", -1},
      {"EURUSD", "GBPUSD", -1},
      {"abc", "abc", 0},
      {"Ёлка", "Арбуз", -1},
      {"ёж", "Арбуз", -1},
      {"Яблоко", "Арбуз", 1},
      {"яблоко", "Яблоко", 1},
      {"Zebra", "Арбуз", -1},
      // A lone minus reads as 0.
      {"-", "0", 0},
  };
  for (const Pair& c : cases) EXPECT_EQ(Sign(shell::CompareCellText(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(CompareCellText, NumbersReadTheSameInARussianLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale call may overwrite the text the returned pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) GTEST_SKIP() << "no Russian locale here";
  // The Russian decimal sign is a comma. A reader that followed the locale would stop at the
  // point, take 0.4 and 0.3 both as 0 and call them equal.
  EXPECT_EQ(shell::CompareCellText(".5", "0.4"), 1);
  EXPECT_EQ(shell::CompareCellText("0.4", "0.3"), 1);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The texts differ in their last character, the 300th, so a comparison over a shorter buffer would
// give 0. The long fraction is about 0.56, above 0.4.
TEST(CompareCellText, LongTextsAreComparedWhole) {
  const std::string a(300, 'a'), b = std::string(299, 'a') + "b";
  EXPECT_EQ(shell::CompareCellText(a, b), -1);
  EXPECT_EQ(shell::CompareCellText("." + std::string(200, '5'), "0.4"), 1);
}

namespace {

// Rows kept in a vector, with a count of the exchanges. The getter returns a view into the stored
// string, so a view taken before a swap must not be used after it.
struct Rows {
  std::vector<std::string> texts;
  int swaps = 0;
  bool Sort(int low, int high, bool ascending) {
    return shell::SortRowsByText(
        low, high, ascending, [this](int r) { return std::string_view(texts[static_cast<std::size_t>(r)]); },
        [this](int a, int b) {
          ++swaps;
          std::swap(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)]);
        });
  }
};

}  // namespace

TEST(SortRowsByText, SortsTheRangeByTheTypedOrderEitherWay) {
  // Only the given range moves: the header and a totals row stay put.
  Rows rows{{"header", "EURUSD", "AUDUSD", "Ёлка", "GBPUSD", "TOTAL"}};
  // Both bounds belong to the range: rows 1 to 4 are sorted, rows 0 and 5 keep their places.
  ASSERT_TRUE(rows.Sort(1, 4, true));
  EXPECT_EQ(rows.texts, (std::vector<std::string>{"header", "AUDUSD", "EURUSD", "GBPUSD", "Ёлка", "TOTAL"}));
  Rows dates{{"10/01/99", "05/01/00", "31/12/98", "01/01/00"}};
  dates.Sort(0, 3, true);
  EXPECT_EQ(dates.texts, (std::vector<std::string>{"31/12/98", "10/01/99", "01/01/00", "05/01/00"}));
  Rows numbers{{"3", "10", "-2", "7", "7", "0.5"}};
  numbers.Sort(0, 5, true);
  EXPECT_EQ(numbers.texts, (std::vector<std::string>{"-2", "0.5", "3", "7", "7", "10"}));
  numbers.Sort(0, 5, false);
  EXPECT_EQ(numbers.texts, (std::vector<std::string>{"10", "7", "7", "3", "0.5", "-2"}));
}

TEST(SortRowsByText, EqualTextsNeverSwapAndShortRangesAreRefused) {
  Rows same{{"5", "5", "5", "5"}};
  EXPECT_TRUE(same.Sort(0, 3, true));
  EXPECT_EQ(same.swaps, 0);
  Rows one{{"b", "a"}};
  // One row (1 to 1) and a range whose end lies before its start (1 to 0) both return false and
  // leave the rows as they were.
  EXPECT_FALSE(one.Sort(1, 1, true));
  EXPECT_FALSE(one.Sort(1, 0, true));
  EXPECT_EQ(one.texts, (std::vector<std::string>{"b", "a"}));
}
