/*
 * Asks the server for one instrument's rate over the session and turns the single row of the reply
 * into bid and ask texts.
 */
#include "trading/core/latest_prices.h"

#include "data/instrument_list.h"
#include "data/npp_table.h"
#include "data/typed_requests.h"
#include "platform/text/text.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"

namespace trading {

bool AskLatestPrices(SessionManager& session, const InstrumentList& instruments, int instrument, std::string& bid,
                     std::string& ask) {
  CCommand<ctRequest, cmdGetRate> request;
  request.SetInstrumentId(static_cast<std::uint32_t>(instrument));
  const auto table =
      ToTable<QueryResponse::TICK>(session, session.Request(&request, session_timeouts::kLatestQuote, false));
  // Without exactly one row, bid and ask keep what the caller had in them.
  if (table.IsNull() || table->size() != 1) return false;
  // An unlisted instrument gets a default record's digits; with 4, 1.25 becomes "1.2500".
  const int digits = instruments.GetById(instrument).value_or(Npp_Instrument()).digits();
  bid = platform::text::FormatC("%.*f", digits, table->at(0).Bid);
  ask = platform::text::FormatC("%.*f", digits, table->at(0).Ask);
  return true;
}

}  // namespace trading
