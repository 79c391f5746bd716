#pragma once
// The local dealer the trading road tests run against: started on a loopback
// port from the test's own data, a session logged on to it, and an order
// ticket's context on that session.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/instrument_list.h"
#include "platform/net/address.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/order_ticket.h"

class Gpp_StrategyOrderRegistry;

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

// An order ticket's context on the logged-on session: the instruments read
// from the server with their lots, the market at 1.0850 / 1.0853, account
// 123456. The caller adds its executor, poster, clock and boxes.
inline trading::OrderTicketContext TicketContext(SessionManager& session, const InstrumentList& instruments,
                                                 Gpp_StrategyOrderRegistry& registry) {
  trading::OrderTicketContext context;
  context.session = &session;
  context.instruments = &instruments;
  context.lotUnits = [&instruments](int id) { return instruments.GetById(id) ? instruments.GetById(id)->m_imm : 0; };
  context.formatBidAsk = [](int, std::string& bid, std::string& ask) {
    bid = "1.0850";
    ask = "1.0853";
    return true;
  };
  context.accountText = "123456";
  context.registry = &registry;
  return context;
}

}  // namespace trading_road
