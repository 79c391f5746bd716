/*
 * Checks how an amount in roubles is split into whole roubles and kopecks and then printed, in
 * Russian words or as digits with a dash. SplitAmount comes first in every test; its empty result
 * means the amount is refused, so the formatters get only a split that succeeded.
 */
#include "account/core/amount_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The split is dereferenced without a check, so the amount must be one that SplitAmount accepts.
std::string Words(double amount) { return account::FormatAmountInWords(*account::SplitAmount(amount)); }

TEST(AmountWords, GroupsTeensAndTheWordsAfterThem) {
  struct Case {
    double amount;
    const char* words;
  };
  for (const Case& c : {Case{110, " Сто десять рублей  00 копеек"},
                        Case{1010, " Одна тысяча  десять рублей  00 копеек"},
                        Case{2000000, " Два миллиона  рублей  00 копеек"},
                        Case{5001000.02, " Пять миллионов  одна тысяча  рублей  02 копейки"},
                        Case{12000, " Двенадцать тысяч  рублей  00 копеек"},
                        Case{3, " Три рубля  00 копеек"},
                        Case{999999999.99, " Девятьсот девяносто девять миллионов  девятьсот девяносто девять тысяч  "
                                           "девятьсот девяносто девять рублей  99 копеек"}}) {
    EXPECT_EQ(Words(c.amount), c.words) << c.amount;
  }
}

TEST(AmountWords, KopecksAreCutAfterTheProductIsRounded) {
  const auto sum = account::SplitAmount(259.02);
  ASSERT_TRUE(sum);
  EXPECT_EQ(account::FormatSum(*sum), "259-02");
  // The third decimal is cut, not rounded: 10.999 gives 1099 kopecks, not 11-00.
  EXPECT_EQ(account::FormatSum(*account::SplitAmount(10.999)), "10-99");
  EXPECT_EQ(account::FormatSum(*account::SplitAmount(0.05)), "0-05");
}

TEST(AmountWords, AmountsAFormCannotPrintAreRefused) {
  // 999999999.9996 rounds to 10^9: refused, never printed as "Один рублей".
  for (double bad : {-0.01, 1e9, 999999999.9996, 1e308, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(account::SplitAmount(bad)) << bad;
  // Just below the limit: 99999999999.4 kopecks lose their fraction and the amount still prints.
  const auto below = account::SplitAmount(999999999.994);
  ASSERT_TRUE(below);
  EXPECT_EQ(account::FormatSum(*below), "999999999-99");
}

}  // namespace
