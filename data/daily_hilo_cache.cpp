/*
 * Keeps daily extremes in two maps that server loads fill and live ticks widen. Load overwrites
 * the entries of the instruments in the reply, while both Update overloads go through UpdateLocked
 * under one hold of the lock. Ticks never add an instrument, so a load has to come first.
 */
#include "data/daily_hilo_cache.h"

#include "data/client_requests.h"
#include "foundation/log.h"
#include "foundation/socket_exception.h"
#include "protocol/session_manager.h"

DailyHiLoCache& DailyHiLoCache::instance() {
  // Updated by the data-manager thread until the process ends: never destroyed.
  static DailyHiLoCache* cache = new DailyHiLoCache(SessionManager::Global());
  return *cache;
}

DailyHiLoCache::DailyHiLoCache(SessionManager& session) : m_session(session) {}

bool DailyHiLoCache::Init(platform::ui::WindowHandle mainWindow) {
  AppService::Init(mainWindow);
  // The result is ignored: after a failed load Init still succeeds, and Get gives zeros until a
  // later load brings values.
  Load(true);
  return true;
}

void DailyHiLoCache::Reload() { Load(false); }

bool DailyHiLoCache::Load(bool startup) {
  DailyHiLoQuery query;
  query.AddParam(startup ? "0" : "1");
  Npp_TableHolder<QueryResponse::DAILY_HILO> table;
  try {
    table = RequestDailyHiLo(m_session, query, session_timeouts::kAccountQuery);  // no lock held
  } catch (const SOCKETSERVER::CException& e) {
    Log("Daily high/low reply unreadable: " + e.GetMessage());
    return false;
  }
  // A table without rows passes this check: nothing is merged, yet the load counts as successful.
  if (table.IsNull()) return false;
  std::lock_guard lock(m_lock);
  for (const QueryResponse::DAILY_HILO& record : *table) {
    m_highs[record.InstrumentId] = record.High;
    m_lows[record.InstrumentId] = record.Low;
  }
  return true;
}

void DailyHiLoCache::Update(std::int32_t instrumentId, double ask, double bid) {
  std::lock_guard lock(m_lock);
  UpdateLocked(instrumentId, ask, bid);
}

void DailyHiLoCache::Update(const Npp_Table<QueryResponse::TICK>& ticks) {
  std::lock_guard lock(m_lock);
  if (m_highs.empty()) return;  // no instrument has a high to move yet
  for (const QueryResponse::TICK& tick : ticks) UpdateLocked(tick.InstrumentId, tick.Ask, tick.Bid);
}

// The caller must hold m_lock, which is not recursive. With high 1.3050 and low 1.2950, an ask of
// 1.3062 and a bid of 1.3060 raise the high to 1.3062 and leave the low.
void DailyHiLoCache::UpdateLocked(std::int32_t instrumentId, double ask, double bid) {
  const auto high = m_highs.find(instrumentId);
  if (high == m_highs.end() || high->second == 0) return;
  if (ask > high->second) high->second = ask;
  double& low = m_lows[instrumentId];
  if (bid < low) low = bid;
}

bool DailyHiLoCache::Get(std::int32_t instrumentId, double& high, double& low) const {
  std::lock_guard lock(m_lock);
  const auto h = m_highs.find(instrumentId);
  const auto l = m_lows.find(instrumentId);
  high = h == m_highs.end() ? 0 : h->second;
  low = l == m_lows.end() ? 0 : l->second;
  return true;
}
