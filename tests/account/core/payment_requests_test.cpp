#include "account/core/payment_requests.h"

#include <gtest/gtest.h>

#include <clocale>

#include "account/core/password_change.h"

namespace {

TEST(PaymentAmount, TakesAPointOrACommaAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> amount;
  };
  for (const Case& c : {Case{"100.5", 100.5}, Case{"100,5", 100.5}, Case{" 7 ", 7.0}, Case{"-3", -3.0},
                        Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"1.2.3", std::nullopt},
                        Case{"inf", std::nullopt}, Case{"nan", std::nullopt}, Case{"5x", std::nullopt}}) {
    EXPECT_EQ(account::ParseAmount(c.text), c.amount) << c.text;
  }
}

TEST(PaymentAmount, TheParameterHasSixDecimalsWhateverTheLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");  // a comma locale where it exists
  EXPECT_EQ(account::AmountParameter(100.5), "100.500000");
  EXPECT_EQ(account::AmountParameter(0), "0.000000");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PaymentTexts, EachCodeHasItsTextPerDialog) {
  using account::PaymentKind;
  struct Case {
    int code;
    const char* deposit;
    const char* withdraw;
  };
  for (const Case& c : {Case{-1, "Ошибка", "Ошибка. У Вас есть открытые позиции."},
                        Case{-3, "Ошибка. На Ваш счет нельзя внести средства.", "Ошибка. С Вашего счета нельзя снять средства."},
                        Case{-4, "Ошибка. На конкурсный счет средства внести нельзя.", "Ошибка"},
                        Case{-5, "Ошибка", "Ошибка. С Вашего счета можно снять только весь остаток."},
                        Case{-6, "Ошибка", "Ошибка. Неверная сумма."},
                        Case{-10, "Ошибка. Нет связи.", "Ошибка. Нет связи."},
                        Case{7, "Ошибка", "Ошибка"}}) {
    EXPECT_EQ(account::PaymentResultText(PaymentKind::kDeposit, c.code), c.deposit) << c.code;
    EXPECT_EQ(account::PaymentResultText(PaymentKind::kWithdraw, c.code), c.withdraw) << c.code;
  }
  EXPECT_EQ(account::PaymentResultText(PaymentKind::kDeposit, 0).rfind("Заявка на внесение средств принята.", 0), 0u);
}

TEST(PasswordChange, ThePlaceholderSendsThePasswordItStandsFor) {
  UserInfo info;
  info.login = "alice";
  info.onlinePassword = "donotchan";  // never what goes out
  info.phonePassword = "phone-old";
  info.email = "a@b";
  const UserInfo kept = account::ApplyPasswordChange(info, {"alice", "donotchan", "donotchan"}, "logon-pw");
  EXPECT_EQ(kept.onlinePassword, "logon-pw");
  EXPECT_EQ(kept.phonePassword, "phone-old");
  EXPECT_EQ(kept.email, "a@b");
  const UserInfo changed = account::ApplyPasswordChange(info, {"alice2", "new-online", "new-phone"}, "logon-pw");
  EXPECT_EQ(changed.login, "alice2");
  EXPECT_EQ(changed.onlinePassword, "new-online");
  EXPECT_EQ(changed.phonePassword, "new-phone");
}

}  // namespace
