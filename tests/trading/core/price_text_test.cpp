#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/test_support.h"
#include "trading/core/price_text.h"

using namespace trading;

TEST(PriceText, Normalize) {
  struct Case {
    const char* text;
    const char* normal;
    long long scaled;
  } cases[] = {
      {"1,23450", "1.2345", 12345}, {"", "0", 0},          {"  0.5 ", "0.5", 5000},
      {"1.0009", "1.0009", 10009},  {"123.45", "123.45", 1234500}, {"-1", "-1", -10000},
      {"1e300", "1e+300", 0},       {"0,000", "0", 0},
      // What is not wholly a number stays as typed and gives no value: a
      // mistyped price never becomes another one.
      {"abc", "abc", 0},            {"1.O800", "1.O800", 0}, {"1,08,20", "1,08,20", 0}, {"1.08abc", "1.08abc", 0},
      {"inf", "inf", 0},            {"-", "-", 0},           {"1e999", "1e999", 0},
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

TEST(PriceText, ReadsOnlyAWholeNumber) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.0800", 1.08}, {"1,0800", 1.08}, {" 1,08 ", 1.08}, {"-0.5", -0.5}, {"+2", 2.0},  {"1.", 1.0},
      {"1.O800", {}},   {"1,08,20", {}},  {"1.08.20", {}},  {"abc", {}},    {"", {}},     {"  ", {}},
      {"-", {}},        {"+", {}},        {"1e999", {}},    {"nan", {}},    {"1 08", {}}, {"1.08 x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPriceText(c.text), c.value) << '"' << c.text << '"';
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
      {"1e300", true, ""},         {"1.O800", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StepPriceText(c.text, c.up), c.stepped) << c.text << (c.up ? " up" : " down");
}

// The dialogs show a price as the chart does: the instrument's decimals,
// more where the value has more, never a digit rounded away.
TEST(PriceText, ShownAsTheChartShowsIt) {
  struct Case {
    double value;
    int digits;
    const char* shown;
  } cases[] = {
      {1.085, 4, "1.0850"}, {1.08505, 4, "1.08505"}, {110.5, 2, "110.50"}, {1.5, 0, "1.5"},
      {0, 4, "0"},          {-0.0, 4, "0"},          {-1.2, 4, "-1.2000"}, {1e300, 4, "1e+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownPriceText(c.value, c.digits), c.shown) << c.value;

  struct Typed {
    const char* typed;
    bool whole;
    const char* shown;
    bool number;
  } typed[] = {
      {"1,08", false, "1.0800", true},   {" 1.0855 ", false, "1.0855", true}, {"1.08505", false, "1.08505", true},
      {"25", true, "25", true},          {"25", false, "25.0000", true},      {"25,5", true, "25.5000", true},
      {"0", false, "0", true},           {"", false, "", true},               {"   ", false, "", true},
      {"1.O800", false, "1.O800", false}, {"abc", true, "abc", false},        {"1,08,20", false, "1,08,20", false},
  };
  for (const Typed& t : typed) {
    std::string text = t.typed;
    EXPECT_EQ(ShowTypedPrice(text, 4, t.whole), t.number) << t.typed;
    EXPECT_EQ(text, t.shown) << t.typed;
  }
}

// A price of the market or the server stands with exactly the
// instrument's decimals: a bid never loses its trailing zero beside its
// ask, an average price never runs to eight decimals.
TEST(PriceText, AMarketPriceHasTheInstrumentsDecimals) {
  struct Case {
    double value;
    int digits;
    const char* shown;
  } cases[] = {
      {149.2, 2, "149.20"},   {149.23, 2, "149.23"},     {1.08483636, 4, "1.0848"}, {1.08486, 4, "1.0849"},
      {1.085, 4, "1.0850"},   {0.91234, 5, "0.91234"},   {1950.6, 0, "1951"},       {149.2, 3, "149.200"},
      {0, 4, "0.0000"},       {-0.00001, 4, "0.0000"},   {-1.2, 4, "-1.2000"},      {1e300, 4, "1e+300"},
      {1.5, 40, "1.5000000000"},
      // Decimals not known: nothing rounded away.
      {1.2503, -1, "1.2503"}, {149.2, -1, "149.2"}, {0, -1, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarketPriceText(c.value, c.digits), c.shown) << c.value << " " << c.digits;
  EXPECT_EQ(MarketPriceText(std::nan(""), 4), "");
}

TEST(PriceText, RussianLocaleShowsTheChartsCommaAndReadsTheSame) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale here";
  std::string text = "1,0800";
  EXPECT_EQ(NormalizePriceValue(text), 10800);
  EXPECT_EQ(text, "1.08");
  EXPECT_EQ(StepPriceText("1,2345", true), "1.2355");
  EXPECT_EQ(ShownPriceText(1.085, 4), "1,0850");
  EXPECT_EQ(MarketPriceText(149.2, 2), "149,20");
  std::string typed = "1.08";
  EXPECT_TRUE(ShowTypedPrice(typed, 4));
  EXPECT_EQ(typed, "1,0800");
  EXPECT_EQ(ReadPriceText(typed), 1.08);
}
