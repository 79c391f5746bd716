#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "trading/core/price_text.h"

using namespace trading;

TEST(PriceText, Normalize) {
  struct Case {
    const char* text;
    const char* normal;
    long long scaled;
  } cases[] = {
      {"1,23450", "1.2345", 12345}, {"abc", "0", 0},          {"", "0", 0},           {"  0.5 ", "0.5", 5000},
      {"1.0009", "1.0009", 10009},  {"123.45", "123.45", 1234500}, {"-1", "-1", -10000}, {"inf", "0", 0},
      {"1e300", "1e+300", 0},       {"1.08abc", "1.08", 10800},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(NormalizePriceValue(text), c.scaled) << c.text;
    EXPECT_EQ(text, c.normal) << c.text;
  }
  std::string text = "1.2345";
  EXPECT_DOUBLE_EQ(NormalizePriceText(text, 10000), 12345);
  EXPECT_EQ(ParseDecimal("1,0790"), 1.079);
}

TEST(PriceText, Step) {
  struct Case {
    const char* text;
    bool up;
    const char* stepped;
  } cases[] = {
      {"1.2345", true, "1.2355"},  {"1.2345", false, "1.2335"}, {"123.45", true, "123.55"},
      {"2", true, ""},             {".5", true, "0.5010"},      {"abc", true, ""},
      // The product in doubles lies below 10009: rounded, not truncated.
      {"1.0009", true, "1.0019"},  {"1,0009", false, "0.9999"},
      // The point moves with the value.
      {"0.8512", true, "0.8522"},  {"9.9995", true, "10.0005"}, {"1.0005", false, "0.9995"},
      {"1e300", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StepPriceText(c.text, c.up), c.stepped) << c.text << (c.up ? " up" : " down");
}

TEST(PriceText, RussianLocaleChangesNothing) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale here";
  std::string text = "1,0800";
  EXPECT_EQ(NormalizePriceValue(text), 10800);
  EXPECT_EQ(text, "1.08");
  EXPECT_EQ(StepPriceText("1,2345", true), "1.2355");
}
