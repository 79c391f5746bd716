/*
 * Checks the steps around a payment request that need no connection: reading the typed amount,
 * rounding it to kopecks, writing it as a request parameter, and choosing the text for a result
 * code. ParseAmount only reads a number; RoundToKopecks then decides whether it can be paid, and
 * AmountParameter formats what is left. The last test covers the user data sent with a password
 * change.
 */
#include "account/core/payment_requests.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "account/core/password_change.h"

namespace {

TEST(PaymentAmount, TakesAPointOrACommaAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> amount;
  };
  // The whole text must be a number apart from blanks around it, so 5x and 1.2.3 give nothing. A
  // negative sum is still read here; RoundToKopecks is what refuses it.
  for (const Case& c : {Case{"100.5", 100.5}, Case{"100,5", 100.5}, Case{" 7 ", 7.0}, Case{"-3", -3.0},
                        Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"1.2.3", std::nullopt},
                        Case{"inf", std::nullopt}, Case{"nan", std::nullopt}, Case{"5x", std::nullopt}}) {
    EXPECT_EQ(account::ParseAmount(c.text), c.amount) << c.text;
  }
}

// Amounts go out and onto the forms in whole kopecks, rounded half up as
// their decimals were typed (1.005 is held as 1.00499999..., still 1.01);
// what no form can print is refused.
TEST(PaymentAmount, IsRoundedToWholeKopecksAsTyped) {
  struct Case {
    double typed;
    std::optional<double> rounded;
    const char* parameter;
  };
  for (const Case& c : {Case{0.015, 0.02, "0.020000"}, Case{1.005, 1.01, "1.010000"},
                        Case{2.675, 2.68, "2.680000"}, Case{0.0149, 0.01, "0.010000"},
                        Case{1.004, 1.0, "1.000000"}, Case{100.5, 100.5, "100.500000"}, Case{7, 7.0, "7.000000"},
                        Case{0.009, 0.01, "0.010000"}, Case{0, 0.0, "0.000000"}, Case{1e-320, 0.0, "0.000000"},
                        Case{999999999.994, 999999999.99, "999999999.990000"},
                        Case{999999999.995, std::nullopt, ""}, Case{-0.01, std::nullopt, ""},
                        Case{1e308, std::nullopt, ""},
                        Case{std::numeric_limits<double>::infinity(), std::nullopt, ""},
                        Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt, ""}}) {
    const std::optional<double> rounded = account::RoundToKopecks(c.typed);
    // The doubles are compared exactly, so the result must be the very double that the literal
    // 1.01 gives, not one a few bits away.
    EXPECT_EQ(rounded, c.rounded) << c.typed;
    if (rounded) {
      EXPECT_EQ(account::AmountParameter(*rounded), c.parameter) << c.typed;
    }
  }
}

TEST(PaymentAmount, TheParameterHasSixDecimalsWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text its pointer leads
  // to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Where the locale is not installed the call changes nothing, and the checks run under the
  // current one.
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
  // A code known to only one dialog gives the other the bare error text, as -4 does for a
  // withdrawal; 7 is known to neither.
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
  // rfind from position 0 can match only at the start, so this checks the beginning of the text
  // and leaves the rest open.
  EXPECT_EQ(account::PaymentResultText(PaymentKind::kDeposit, 0).rfind("Заявка на внесение средств принята.", 0), 0u);
}

TEST(PasswordChange, ThePlaceholderSendsThePasswordItStandsFor) {
  UserInfo info;
  info.login = "alice";
  info.onlinePassword = "donotchan";  // never what goes out
  info.phonePassword = "phone-old";
  info.email = "a@b";
  // The placeholder is resolved separately for each password: the online one becomes the password
  // used at logon, the phone one stays as stored.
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
