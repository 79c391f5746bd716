#include "foundation/base64.h"

#include <gtest/gtest.h>

TEST(Base64Encode, StandardAlphabetAndPadding) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"user:pass", "dXNlcjpwYXNz"},  // the Basic credentials of a proxy
      {":", "Og=="},                  // empty login and password
      {"login:", "bG9naW46"},
      {"\xcf\xf0\xe8", "z/Do"},        // windows-1251 letters count as unsigned bytes
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {"\xfb\xff", "+/8="},            // the last two letters of the alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

TEST(Base64Encode, LengthIsAMultipleOfFourWithoutLineBreaks) {
  std::string in;
  for (int n = 0; n < 200; ++n) {
    const std::string out = Base64Encode(in);
    EXPECT_EQ(out.size(), (in.size() + 2) / 3 * 4) << n;
    EXPECT_EQ(out.find('\n'), std::string::npos);
    const std::size_t pads = out.size() - out.find_last_not_of('=') - 1;
    EXPECT_EQ(out.empty() ? 0 : pads, (3 - in.size() % 3) % 3) << n;
    in += static_cast<char>(n * 37);
  }
}
