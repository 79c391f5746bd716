// The access passwords' checks: confirmations compared exactly, the
// view-only pair first, characters the code page cannot carry refused, and
// a wiped password.
#include <gtest/gtest.h>

#include "trading/core/small_dialog_rules.h"

using namespace trading;

TEST(AccessPasswords, ConfirmationsMustMatchExactly) {
  const std::string view = "Пароль инвестора не совпадает с подтверждением";
  const std::string trading = "Пароль трейдера не совпадает с подтверждением";
  struct Case {
    const char *v, *vc, *t, *tc;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"", "", "", "", std::nullopt},          {"look", "look", "trade", "trade", std::nullopt},
      {"look", "Look", "trade", "trade", view}, {"look", "look", "trade", "TRADE", trading},
      {"a", "b", "c", "d", view},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessPasswordsMismatch(c.v, c.vc, c.t, c.tc), c.message) << c.v << c.t;
}

TEST(AccessPasswords, OnlyWindows1251CharactersTravel) {
  EXPECT_TRUE(FitsWindows1251("Пароль-42 №"));
  EXPECT_TRUE(FitsWindows1251(""));
  EXPECT_FALSE(FitsWindows1251("密码"));
  EXPECT_FALSE(FitsWindows1251("pass\xff"));
  std::string secret = "s3cr3t";
  WipeText(secret);
  EXPECT_TRUE(secret.empty());
}
