#include "trading/core/ticket_clock.h"

#include <vector>

namespace trading {

bool ManualTicketClock::SetTimer(int id, std::function<void()> tick) {
  if (id <= m_refuseUpTo || m_timers.count(id)) return false;
  m_timers[id] = std::move(tick);
  return true;
}

void ManualTicketClock::Tick() {
  // A tick may kill its own timer (or another): fire from a copy of the ids.
  std::vector<int> ids;
  for (const auto& [id, tick] : m_timers) ids.push_back(id);
  for (int id : ids) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) continue;
    const auto tick = it->second;
    tick();
  }
}

}  // namespace trading
