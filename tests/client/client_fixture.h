#pragma once
// A local dealing server with six instruments and an account whose user
// information it knows, and a session of the program logged on to it: the
// set-up of the client-data tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/address.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace clienttest {

inline const char* kData = R"(
account 1001 secret number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 high=1.2400 low=1.2300
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28 lot=10000 high=111.5 low=109.75
instrument 3 GBP/USD pips=0.0001 bid=1.5001 ask=1.5005
instrument 4 "GOLD SPOT" pips=0.01 bid=900 ask=901 plid=2 plinv=1 margin=2500.5
instrument 5 EUR/JPY pips=0.01 bid=136 ask=136.05 plid=2
instrument 6 USD/CHF pips=0.0001 bid=1.1 ask=1.1004
user 1001 id=77 name=1001 lname="Петров" fname="Пётр" email=p@example.org kassa=2 ls=R123 paspwhen="2001-02-03 00:00:00"
)";

inline dealer::DealerData Data(const std::string& extra = {}) {
  std::string error;
  auto data = dealer::ParseDealerData(std::string(kData) + extra, error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : dealer::DealerData{};
}

// Counts dealer log lines holding a text.
inline int LogCount(const dealer::Dealer& server, const std::string& fragment) {
  int n = 0;
  for (const std::string& line : server.LogLines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

// The parameter lists of the numbered queries of one number the dealer got.
inline std::vector<std::vector<std::string>> ParamsOf(const dealer::Dealer& server, std::uint32_t number) {
  std::vector<std::vector<std::string>> lists;
  for (const auto& r : server.Requests())
    if (r.commandId == cmdTransparent && r.queryNumber == number) lists.push_back(r.params);
  return lists;
}

class ClientSession : public ::testing::Test {
 protected:
  explicit ClientSession(const std::string& extra = {}) : server(Data(extra)) {}
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  bool LogOn() {
    return session.SetServer(platform::net::kLoopback, server.Port(), 5000) &&
           session.Logon("1001", "secret", 0, &logon);
  }

  dealer::Dealer server;
  SessionManager session;  // after the server: stopped first
  LogonInfo logon;
};

}  // namespace clienttest
