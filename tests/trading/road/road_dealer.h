#pragma once
// The local dealer the trading road tests run against: started on a loopback
// port from the test's own data, and a session logged on to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net/address.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace trading_road {

// A dealer serving `data`, already listening; null (and the test failed) when
// the data does not parse or the port cannot be opened.
inline std::unique_ptr<dealer::Dealer> StartDealer(const char* data) {
  std::string error;
  auto parsed = dealer::ParseDealerData(data, error);
  EXPECT_TRUE(parsed) << error;
  if (!parsed) return nullptr;
  auto server = std::make_unique<dealer::Dealer>(std::move(*parsed));
  if (!server->Start()) {
    ADD_FAILURE() << "the dealer did not start";
    return nullptr;
  }
  return server;
}

// Points the session at the dealer and logs on as `login`.
inline bool LogonTo(SessionManager& session, const dealer::Dealer& server, const std::string& login,
                    const std::string& password, LogonInfo* info) {
  return session.SetServer(platform::net::kLoopback, server.Port(), 5000) &&
         session.Logon(login, password, 0, info);
}

}  // namespace trading_road
