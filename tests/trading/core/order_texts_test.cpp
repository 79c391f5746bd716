#include <gtest/gtest.h>

#include <optional>

#include "tests/support/test_support.h"
#include "trading/core/order_texts.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/price_text.h"
#include "trading/core/strategy_order_texts.h"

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
    std::optional<double> level;  // a stop or limit as OK leaves it (none: emptied)
    bool refused;                 // as a pending order's price
  } cases[] = {
      {"0.85", 0.85, false}, {"0,85", 0.85, false}, {" 1,0900 ", 1.09, false}, {"0", {}, true},
      {"0,0", {}, true},     {"0.000", {}, true},   {"", {}, true},            {"-0,5", -0.5, true},
  };
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    testsupport::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.ok()) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " \"" + c.typed + '"');
      OkTexts texts;
      texts.stop = texts.limit = texts.price = c.typed;
      texts.stopLimitOn = texts.pending = true;
      texts.digits = 4;
      const auto refusal = ReadOkTexts(texts);
      EXPECT_EQ(refusal.has_value(), c.refused);
      if (refusal) {
        EXPECT_EQ(refusal->control, ticket_ctl::kOrderPrice);
        EXPECT_EQ(texts.stop, c.typed) << "a refused order leaves every text as typed";
      }
      texts.pending = false;
      ASSERT_FALSE(ReadOkTexts(texts));
      EXPECT_EQ(texts.stop.empty(), !c.level);
      if (c.level) {
        EXPECT_EQ(ReadPriceText(texts.stop), c.level);
      }
      EXPECT_EQ(texts.stop, texts.limit);
    }
  }
}

// A text that is not wholly a number refuses the order when the order
// uses it, whichever field it is in, and the texts stay as typed; a field
// the order does not use is not read (its level goes as -1), but an unused
// activation price, which goes out all the same, goes as none.
TEST(OrderTexts, OkRefusesAPriceThatIsNoNumberWhereTheOrderUsesIt) {
  const char* junk[] = {"1.O800", "1,08,20", "abc", "-", "1e999", "1.08 1"};
  const struct {
    int control;
    std::string OkTexts::*text;
    const char* name;  // as the box names the field
  } fields[] = {{ticket_ctl::kOrderPrice, &OkTexts::price, "Цена ордера"},
                {ticket_ctl::kStop, &OkTexts::stop, "Стоп"},
                {ticket_ctl::kLimit, &OkTexts::limit, "Лимит"},
                {ticket_ctl::kActivation, &OkTexts::activation, "Активизировать"}};
  for (const char* typed : junk)
    for (const auto& field : fields)
      for (const bool used : {true, false}) {
        SCOPED_TRACE(std::string(typed) + " in " + std::to_string(field.control) + (used ? " used" : " unused"));
        OkTexts texts{"1,0800", "1,0700", "1,0900", "1,0750"};
        texts.digits = 4;
        texts.*field.text = typed;
        texts.pending = field.control != ticket_ctl::kOrderPrice || used;
        texts.stopLimitOn = (field.control != ticket_ctl::kStop && field.control != ticket_ctl::kLimit) || used;
        texts.activationUsed = field.control != ticket_ctl::kActivation || used;
        const OkTexts before = texts;
        const auto refusal = ReadOkTexts(texts);
        if (used) {
          ASSERT_TRUE(refusal);
          EXPECT_EQ(refusal->box, std::string("Неверная цена в поле «") + field.name + "»: «" + typed + "».");
          EXPECT_EQ(refusal->control, field.control);
          for (const auto& other : fields) EXPECT_EQ(texts.*other.text, before.*other.text);
          continue;
        }
        ASSERT_FALSE(refusal);
        if (field.control == ticket_ctl::kActivation)
          EXPECT_EQ(texts.activation, "");
        else
          EXPECT_EQ(texts.*field.text, typed);
        for (const auto& other : fields)
          if (other.control != field.control) {
            EXPECT_EQ(ReadPriceText(texts.*other.text), ReadPriceText(before.*other.text));
          }
      }
}

// The box for orders kept over a restart and given up after their watch
// says what it means for the kinds of order it names, and only those.
TEST(OrderTexts, OrdersGivenUpAfterARestartAreToldForWhatTheyAre) {
  NamedOrder entry;
  entry.buy = true;
  entry.lots = 10;
  entry.tag = 1234567890;
  NamedOrder close;
  close.closing = true;
  close.tradeToClose = 5013;
  const std::string aboutEntries = "если сделка такого ордера на открытие появится";
  const std::string aboutCloses = "сделку, которую не удалось закрыть, стратегия считает открытой";
  const struct {
    const char* name;
    std::vector<NamedOrder> orders;
    bool entries;
    bool closes;
  } cases[] = {{"an entry", {entry}, true, false},
               {"a close", {close}, false, true},
               {"both", {entry, close}, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = KeptOrdersGivenUpText(c.orders);
    EXPECT_EQ(text.find(aboutEntries) != std::string::npos, c.entries) << text;
    EXPECT_EQ(text.find(aboutCloses) != std::string::npos, c.closes) << text;
    EXPECT_NE(text.find("Проверьте открытые позиции."), std::string::npos) << text;
  }
}
