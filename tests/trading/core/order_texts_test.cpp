#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "trading/core/order_texts.h"
#include "trading/core/order_ticket_work.h"

using namespace trading;

TEST(OrderTexts, ResultsAndRefusals) {
  const std::pair<int, const char*> results[] = {
      {13, "Недостаточно свободных средств"},
      {14, "Предложенная Вами цена по отложенному ордеру слишком близка к рыночной"},
      {15, "Время истекло."},
      {-11, "Нет ответа от брокера."},
      {-4, "Рынок закрыт."},
      {-3, "Неверный актив."},
      {-2, "Неверный номер счета или количество лотов"},
      {99, "Ошибка. Попробуйте еще раз позже."},
  };
  for (const auto& [status, text] : results) EXPECT_EQ(OrderResultText(status), text) << status;

  const std::pair<int, const char*> refusals[] = {
      {6, "Нет прав"},
      {7, "Автоторговля запрещена в системе"},
      {10, "Автоторговля запрещена в системе"},
      {8, "Автоторговля запрещена для данного типа счетов"},
      {11, "Автоторговля запрещена для данного типа счетов"},
      {9, "Автоторговля запрещена для данного аккаунта"},
      {12, "Автоторговля запрещена для данного аккаунта"},
      {3, "Код ошибки = 3"},
      {-11, "Код ошибки = -11"},
  };
  for (const auto& [status, text] : refusals) EXPECT_EQ(OrderRefusalText(status), text) << status;
}

// What OK reads of the order window's prices does not hang on the user's
// locale: a point or a comma, in a comma locale or not, gives the same level
// and the same check of a pending price.
TEST(OrderTexts, OkReadsPricesTheSameInAnyLocale) {
  const struct {
    const char* typed;
    const char* level;  // a stop or limit as OK leaves it
    bool refused;       // as a pending order's price
  } cases[] = {
      {"0.85", "0.85", false}, {"0,85", "0.85", false}, {" 1,0900 ", "1.09", false}, {"0", "", true},
      {"0,0", "", true},       {"0.000", "", true},     {"", "", true},              {"-0,5", "-0.5", true},
  };
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    testsupport::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.ok()) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " \"" + c.typed + '"');
      std::string level = c.typed;
      NormaliseOkText(level, true);
      EXPECT_EQ(level, c.level);
      std::string price = c.typed;
      NormaliseOkText(price, false);
      EXPECT_EQ(OrderRefusal(true, price).has_value(), c.refused) << price;
      EXPECT_FALSE(OrderRefusal(false, price).has_value());
    }
  }
}
