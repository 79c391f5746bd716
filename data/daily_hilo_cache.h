#pragma once
// DailyHiLoCache: the day's highest and lowest price per instrument, for the
// rates board. The server gives them (query 3000) at start-up and whenever
// the rates view asks for a reload; the rates task moves them with every
// rate it merges (Update). 0 means "not known".
//
// The lock guards the two maps only. The server request of a load is made
// without it, so the rates task's Update never waits for a reload (a reload
// may take up to 100000 ms); the reply is merged under the lock afterwards.
#include <cstdint>
#include <map>
#include <mutex>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "foundation/app_service.h"

class SessionManager;

class DailyHiLoCache : public AppService {
 public:
  // The program's cache, over the program's session.
  static DailyHiLoCache& instance();

  explicit DailyHiLoCache(SessionManager& session);

  // The start-up load (parameter "0"); the window is not used.
  bool Init(platform::ui::WindowHandle mainWindow) override;
  // A load asked for by the rates view (parameter "1").
  void Reload();
  // Asks the server and takes the high and low of every instrument in the
  // reply; instruments not in it keep theirs. False, and nothing changed,
  // when no table came back.
  bool Load(bool startup);

  // A new rate of the instrument (note the order: ask, then bid). Only an
  // instrument whose high the server gave moves: the high up to a higher
  // ask, the low down to a lower bid (a low of 0 stays 0).
  void Update(std::int32_t instrumentId, double ask, double bid);
  // The same for every tick of a rates message, under one lock.
  void Update(const Npp_Table<QueryResponse::TICK>& ticks);
  // The stored values, 0 and 0 for an instrument never given; always true.
  bool Get(std::int32_t instrumentId, double& high, double& low) const;

 private:
  void UpdateLocked(std::int32_t instrumentId, double ask, double bid);

  SessionManager& m_session;
  mutable std::mutex m_lock;
  std::map<std::int32_t, double> m_highs;
  std::map<std::int32_t, double> m_lows;
};
