#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdio>

#include "tests/support/test_support.h"

namespace t = platform::text;

namespace {

// What the system's iconv makes of one windows-1251 byte (empty when it
// refuses the byte).
std::string IconvFromCp1251(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* pin = in;
  char* pout = out;
  size_t nin = 1, nout = sizeof out;
  const size_t r = iconv(cd, &pin, &nin, &pout, &nout);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  return std::string(out, sizeof out - nout);
}

}  // namespace

TEST(Cp1251, EveryByteMatchesIconv) {
  for (int b = 0; b < 256; ++b) {
    const std::string ours = t::FromCp1251(std::string(1, static_cast<char>(b)));
    const std::string theirs = IconvFromCp1251(static_cast<unsigned char>(b));
    if (b == 0x98) {
      // The code page leaves 0x98 undefined; we keep it as U+0098 so that
      // any byte string survives a round trip.
      EXPECT_EQ(ours, "\xC2\x98");
      continue;
    }
    ASSERT_EQ(ours, theirs) << "byte " << b;
    EXPECT_EQ(t::ToCp1251(ours), std::string(1, static_cast<char>(b))) << "byte " << b;
  }
}

TEST(Cp1251, AllBytesRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(t::ToCp1251(t::FromCp1251(all)), all);
}

TEST(Cp1251, KnownWords) {
  EXPECT_EQ(t::ToHex(t::ToCp1251("Привет")), "cf f0 e8 e2 e5 f2");
  EXPECT_EQ(t::FromCp1251("\xb8\xa8\xb9"), "ёЁ№");
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::string utf8, expected;
  } cases[] = {
      {"a€b", "a\x88" "b"},            // the euro sign is in the code page
      {"日本", "??"},                  // CJK is not
      {"x\xff" "y", "x?y"},            // invalid UTF-8 byte
      {"\xd0", "?"},                   // truncated sequence
      {"\xc0\xaf", "??"},              // overlong '/'
      {"\xed\xa0\x80", "???"},         // a surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(t::ToCp1251(c.utf8), c.expected) << c.utf8;
}

TEST(CaseMapping, LatinCyrillicAndOthers) {
  struct Case {
    const char* in;
    const char* upper;
  } cases[] = {
      {"eur/usd", "EUR/USD"},
      {"привет, мир", "ПРИВЕТ, МИР"},
      {"ёжик", "ЁЖИК"},
      {"ґїєі", "ҐЇЄІ"},
      {"straße", "STRAßE"},  // no single upper-case ß: left alone
      {"123 ,.;", "123 ,.;"},
      {"日本", "日本"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t::UpperCase(c.in), c.upper) << c.in;
  }
  EXPECT_EQ(t::LowerCase("ПРИВЕТ ЁЖ EUR"), "привет ёж eur");
  EXPECT_EQ(t::UpperCase("a\xff" "b"), "A\xff" "B");  // undecodable bytes stay as they are
}

TEST(Numbers, CLocaleEvenUnderRussianLocale) {
  testsupport::ScopedLocale ru("ru_RU.UTF-8");
  ASSERT_TRUE(ru.ok()) << "the ru_RU.UTF-8 locale is missing (scripts/setup makes it)";
  // The locale really uses a comma: the C library's own printf shows it.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  ASSERT_STREQ(buf, "1,5");

  EXPECT_EQ(t::FormatC("%.1f", 1.5), "1.5");
  EXPECT_EQ(t::FormatC("%f|%d|%s", 0.25, -7, "x"), "0.250000|-7|x");
  EXPECT_EQ(t::ParseDouble("1.5"), 1.5);
  EXPECT_EQ(t::ParseDouble(" -0.0001 "), -0.0001);
  EXPECT_FALSE(t::ParseDouble("1,5"));
  EXPECT_DOUBLE_EQ(t::AtoF("1.5abc"), 1.5);
  EXPECT_EQ(t::AtoF("abc"), 0.0);
}

TEST(Numbers, StrictAndLenientParsing) {
  EXPECT_EQ(t::ParseInt("42"), 42);
  EXPECT_EQ(t::ParseInt("+42"), 42);
  EXPECT_EQ(t::ParseInt("-3"), -3);
  EXPECT_FALSE(t::ParseInt(""));
  EXPECT_FALSE(t::ParseInt("4 2"));
  EXPECT_FALSE(t::ParseInt("99999999999999999999"));
  EXPECT_EQ(t::AtoI("  17 lots"), 17);
  EXPECT_EQ(t::AtoI("x"), 0);
  EXPECT_EQ(t::FormatC("%s", std::string(1000, 'a').c_str()).size(), 1000u);  // longer than the small buffer
}

// Typed numbers take a point or a comma, nothing else, whatever the locale.
TEST(Numbers, TypedNumbersTakeEitherSeparator) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1,0900", 1.09}, {"1.0900", 1.09}, {" 1,09 ", 1.09}, {"-0,5", -0.5}, {"+2", 2.0},   {"1e-3", 0.001},
      {"1e309", {}},    {"abc", {}},      {"", {}},         {"1,2,3", {}}, {"1,000.5", {}}, {"1.5x", {}},
      {"inf", {}},      {"nan", {}},      {",", {}},        {"1 000", {}},
  };
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    testsupport::ScopedLocale scoped(locale);
    for (const auto& c : cases) EXPECT_EQ(t::ParseTypedNumber(c.text), c.value) << locale << " \"" << c.text << '"';
  }
}

// Shown numbers carry the separator the C library's printf writes, as the
// chart's labels do.
TEST(Numbers, ShownDecimalFollowsTheProgramLocale) {
  EXPECT_EQ(t::ShownDecimalSeparator(), ".");
  EXPECT_EQ(t::ShownDecimal(t::FormatC("%.4f", 1.0899)), "1.0899");
  testsupport::ScopedLocale ru("ru_RU.UTF-8");
  ASSERT_TRUE(ru.ok()) << "the ru_RU.UTF-8 locale is missing (scripts/setup makes it)";
  EXPECT_EQ(t::ShownDecimalSeparator(), ",");
  char chart[32];
  std::snprintf(chart, sizeof chart, "%.4f", 1.0899);
  EXPECT_EQ(t::ShownDecimal(t::FormatC("%.4f", 1.0899)), chart);
  EXPECT_EQ(t::ShownDecimal("-1e+300"), "-1e+300");
  EXPECT_EQ(t::ShownDecimal("12"), "12");
}

TEST(Hex, RoundTripAndErrors) {
  EXPECT_EQ(t::ToHex("\x01\xab"), "01 ab");
  EXPECT_EQ(t::ToHex("\x01\xab", false), "01ab");
  EXPECT_EQ(t::FromHex("01 AB"), std::string("\x01\xab"));
  EXPECT_FALSE(t::FromHex("0"));
  EXPECT_FALSE(t::FromHex("zz"));
}
