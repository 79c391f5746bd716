#pragma once
// A local dealing server on an ephemeral loopback port and a session of the
// terminal's own SessionManager pointed at it: the set-up of every
// integration test of the connection road.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/address.h"
#include "protocol/request_commands.h"
#include "protocol/response_factory.h"
#include "protocol/response_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealertest {

constexpr int kSessionTimeout = 5000;

// Accounts: "1001" full access, "trader" trading only, "viewer" view only;
// instruments 1 EUR/USD, 2 USD/JPY, 3 GBP/USD.
inline const char* kDemoData = R"(
account 1001 secret number=123456 kind=10 access=0
account trader t0p number=200 kind=2 access=1
account viewer look number=300 kind=2 access=2
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28
instrument 3 GBP/USD pips=0.0001 bid=1.5001 ask=1.5005
query 133 count=2 hex="01000000 02000000"
)";

inline dealer::DealerData DemoData() {
  std::string error;
  auto data = dealer::ParseDealerData(kDemoData, error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : dealer::DealerData{};
}

inline std::unique_ptr<CCommand<ctRequest, cmdTransparent>> Query(std::uint32_t number) {
  auto query = std::make_unique<CCommand<ctRequest, cmdTransparent>>();
  query->SetQueryNumber(number);
  return query;
}

// A scripted reply to a numbered query, its fields set by `set`.
template <typename Set>
dealer::QueryReply Reply(std::uint32_t number, Set set) {
  dealer::QueryReply reply;
  reply.number = number;
  set(reply);
  return reply;
}

// Counts dealer log lines holding a text.
inline int LogCount(const dealer::Dealer& server, const std::string& fragment) {
  int n = 0;
  for (const std::string& line : server.LogLines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

template <typename Fn>
std::chrono::milliseconds Elapsed(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

class DealerSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  bool Connect() { return session.SetServer(platform::net::kLoopback, server.Port(), kSessionTimeout); }
  bool LogOn(const std::string& login = "1001", const std::string& password = "secret", int mode = 0) {
    return Connect() && session.Logon(login, password, mode, &info);
  }
  // A synchronous request whose reply the test owns.
  std::unique_ptr<CCommand<>> Ask(CCommand<>& request, int timeoutMs = kSessionTimeout) {
    return std::unique_ptr<CCommand<>>(session.Request(&request, timeoutMs, false));
  }

  dealer::Dealer server{DemoData()};
  SessionManager session;  // after the server: stopped first
  LogonInfo info;
};

}  // namespace dealertest
