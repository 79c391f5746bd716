#pragma once
// When an automatic order whose answer is awaited is looked for at the
// server: soon at first, when a lost answer is most likely to be found
// there, then ever more seldom, so that an order left unanswered for its
// whole time-out costs a few reads a minute, not forty. A sign that its
// answer may be lost starts the spacing over, with a look at once.
#include <algorithm>
#include <chrono>

namespace trading {

class LookSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirst{1500};
  static constexpr std::chrono::milliseconds kLongest{30000};

  explicit LookSchedule(Clock::time_point start) : m_next(start + kFirst) {}

  bool Due(Clock::time_point now) const { return now >= m_next; }
  Clock::time_point Next() const { return m_next; }
  // A look was made at `now`: the next one a step later, each step half as
  // long again as the one before, up to kLongest.
  void Looked(Clock::time_point now) {
    m_next = now + m_step;
    m_step = std::min<std::chrono::milliseconds>(m_step * 3 / 2, kLongest);
  }
  // A sign that the answer may be lost: a look is due at once, then the
  // steps grow again from the first.
  void Lost(Clock::time_point now) {
    m_next = now;
    m_step = kFirst;
  }

 private:
  Clock::time_point m_next;
  std::chrono::milliseconds m_step = kFirst;
};

}  // namespace trading
