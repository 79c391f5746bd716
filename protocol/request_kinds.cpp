#include "protocol/request_kinds.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "protocol/request_commands.h"

namespace {

// The numbered queries that only read: news, settled trades, the orders
// journal, user information, pending orders, open trades, position review,
// the account state, the chat's users, messages and rooms, the day's highs
// and lows, system messages, the server's time and the trade of an order.
constexpr std::array<std::uint32_t, 17> kReadingQueries = {21,   22,   73,   79,   117,  119,  122,  125, 133,
                                                           2001, 2003, 2004, 2009, 3000, 3001, 3002, 3004};

}  // namespace

bool IsRepeatableRequest(const CCommand<>& command) {
  switch (command.GetCommandId()) {
    case cmdRates:
    case cmdLogon:
    case cmdInstruments:
    case cmdGetUserProfile:
    case cmdChart:
    case cmdSysEvents:
    case cmdGetRate:
    // A profile write sets a key's whole value: written twice, the server
    // holds the same value as written once.
    case cmdSetUserProfile:
      return true;
    case cmdTransparent:
      if (const auto* query = dynamic_cast<const CCommand<ctRequest, cmdTransparent>*>(&command))
        return std::find(kReadingQueries.begin(), kReadingQueries.end(), query->GetQueryNumber()) !=
               kReadingQueries.end();
      return false;
    default:
      return false;
  }
}
