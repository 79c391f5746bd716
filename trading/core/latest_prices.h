#pragma once
// The latest prices of one instrument asked of the server directly, for
// the tools that run no data manager.
#include <string>

class InstrumentList;
class SessionManager;

namespace trading {

// Bid and ask with the instrument's decimals; false when no price came.
bool AskLatestPrices(SessionManager& session, const InstrumentList& instruments, int instrument, std::string& bid,
                     std::string& ask);

}  // namespace trading
