// The connection indicator's text: connected, not connected, and not
// connected with the time the watchdog tries again (local time, to the
// second; the tests run in UTC).
#include "shell/core/connection_indicator.h"

#include <gtest/gtest.h>

TEST(ConnectionIndicator, TheTextSaysWhenTheNextAttemptComes) {
  const std::time_t at = 1236168000 + 2 * 3600 + 32 * 60 + 5;  // 2009-03-04 14:32:05 UTC
  const struct {
    bool connected;
    std::optional<std::time_t> next;
    const char* text;
  } cases[] = {
      {true, std::nullopt, "Есть соединение"},
      {true, at, "Есть соединение"},
      {false, std::nullopt, "Нет соединения "},
      {false, at, "Нет соединения. Следующая попытка в 14:32:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::IndicatorText(c.connected, c.next), c.text) << c.connected;
  // Logged on without an instrument list, the session holds nothing to
  // price: the indicator says so.
  EXPECT_EQ(shell::IndicatorText(true, std::nullopt, true), "Есть соединение, нет списка инструментов");
  EXPECT_EQ(shell::IndicatorText(false, at, true), "Нет соединения. Следующая попытка в 14:32:05");
  // A proxy that refused the tunnel: its word goes with it while not
  // connected.
  const std::string refusal = "HTTP/1.0 502 Bad Gateway";
  EXPECT_EQ(shell::IndicatorText(false, std::nullopt, false, refusal),
            "Нет соединения: прокси ответил «HTTP/1.0 502 Bad Gateway»");
  EXPECT_EQ(shell::IndicatorText(false, at, false, refusal),
            "Нет соединения: прокси ответил «HTTP/1.0 502 Bad Gateway». Следующая попытка в 14:32:05");
  EXPECT_EQ(shell::IndicatorText(true, at, false, refusal), "Есть соединение");

  shell::SetConnectedShown(false);
  shell::SetNextAttemptShown(at);
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения. Следующая попытка в 14:32:05");
  shell::SetConnectedShown(true);
  EXPECT_EQ(shell::ShownIndicatorText(), "Есть соединение") << "connected: no attempt to tell";
  shell::SetConnectedShown(false);
  shell::SetNextAttemptShown(std::nullopt);
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения ");
  shell::SetRefusalShown(refusal);
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения: прокси ответил «HTTP/1.0 502 Bad Gateway»");
  shell::SetRefusalShown("");
}
