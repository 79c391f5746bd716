#include <gtest/gtest.h>

#include "trading/core/order_texts.h"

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
