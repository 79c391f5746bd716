/*
 * Runs a table of addresses through OpenUrl with a recording opener in place, then checks both the
 * results and the exact list of strings that reached the opener.
 */
#include "platform/ui/open_url.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui = platform::ui;

TEST(OpenUrl, OpensOnlyWebAddresses) {
  std::vector<std::string> opened;
  auto previous = ui::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const std::pair<const char*, bool> cases[] = {
      {"http://fx.example/help", true},
      {"HTTPS://fx.example:8443/a?b#c", true},
      {"http://user@fx.example", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://fx.example/", false},
      {"/usr/bin/xterm", false},
      {"http://", false},
      {"http:///path", false},
      {"http://fx.example/a b", false},
      {"http://fx.example/\n", false},
      {"", false},
  };
  for (auto [url, ok] : cases) EXPECT_EQ(ui::OpenUrl(url), ok) << url;
  // Refused strings must not reach the opener; accepted ones arrive unchanged, capitals included.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://fx.example/help", "HTTPS://fx.example:8443/a?b#c",
                                              "http://user@fx.example"}));
  ui::SetUrlOpener(nullptr);
  // Without an opener even a good address fails.
  EXPECT_FALSE(ui::OpenUrl("http://fx.example/"));
  ui::SetUrlOpener(previous);
}
