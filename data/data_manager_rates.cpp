// The data manager's latest-rate lookups, for the order dialog, the quote
// export, automatic strategies and the client's conversion rates.
#include <filesystem>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/rate_subscriptions.h"
#include "data/typed_requests.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"

// False means no rate is held for the instrument; a request that brings no single record still
// returns true with the held prices. An instrument without a subscription costs a round trip to
// the server, so callers that cannot wait use GetKnownBidAsk.
bool DataManager::GetLastTick(int instrumentId, QueryResponse::TICK& tick) {
  {
    std::lock_guard lock(m_taskLock);
    if (!m_latestRates || !m_latestRates->latestTick(instrumentId, tick)) return false;
  }
  if (CurrentRateSubscriptions()->IsSubscribed(instrumentId)) return true;

  // Asked without any lock held: the wait may be long, and the data
  // manager's thread goes on meanwhile.
  CCommand<ctRequest, cmdGetRate> request;
  request.SetInstrumentId(static_cast<std::uint32_t>(instrumentId));
  const Npp_TableHolder<QueryResponse::TICK> latest = ToTable<QueryResponse::TICK>(
      Session(), Session().Request(&request, session_timeouts::kLatestQuote, false));
  if (latest.IsNull() || latest->size() != 1) return true;  // the last known prices stand
  const QueryResponse::TICK& fresh = latest->at(0);
  // Only the two prices are refreshed; the other fields of tick keep what latestTick filled in.
  tick.Bid = fresh.Bid;
  tick.Ask = fresh.Ask;
  std::lock_guard lock(m_taskLock);
  // Checked again because the lock was released during the request and m_latestRates may have been
  // reset since.
  if (m_latestRates) m_latestRates->setLatestPrices(instrumentId, fresh.Bid, fresh.Ask);
  return true;
}

bool DataManager::GetBidAsk(int instrumentId, double& bid, double& ask) {
  QueryResponse::TICK tick;
  if (!GetLastTick(instrumentId, tick)) return false;
  bid = tick.Bid;
  ask = tick.Ask;
  return true;
}

// Reads only the held rates and sends no request, so the prices of an unsubscribed instrument may
// be old. On false, bid and ask are left untouched.
bool DataManager::GetKnownBidAsk(int instrumentId, double& bid, double& ask) const {
  QueryResponse::TICK tick;
  std::lock_guard lock(m_taskLock);
  if (!m_latestRates || !m_latestRates->latestTick(instrumentId, tick)) return false;
  bid = tick.Bid;
  ask = tick.Ask;
  return true;
}

bool DataManager::FormatBidAsk(int instrumentId, std::string& bid, std::string& ask) {
  double b = 0, a = 0;
  if (!GetBidAsk(instrumentId, b, a)) return false;
  // An instrument missing from the list gets the digits of a default Npp_Instrument. With 4
  // digits, 1.23456 becomes "1.2346".
  const int digits = ClientData::instance().Instruments().GetById(instrumentId).value_or(Npp_Instrument()).digits();
  bid = platform::text::FormatC("%.*f", digits, b);
  ask = platform::text::FormatC("%.*f", digits, a);
  return true;
}

bool DataManager::NewsStoryFileExists(int newsId) const {
  std::error_code error;
  // The error_code overload makes a failed check return false instead of throwing.
  return std::filesystem::exists(platform::paths::CacheFolder() / ("N" + std::to_string(newsId) + ".txt"), error);
}
