/*
 * Thins out a repeating line by writing the first few occurrences and counting the rest into
 * summaries. Log and Flush take m_lock and then call Write or FlushLocked, which rely on it being
 * held. The sink therefore runs under the lock and must not call back into the same throttle.
 */
#include "foundation/log_throttle.h"

#include <utility>

#include "foundation/log.h"

LogThrottle::LogThrottle(std::uint64_t inFull, std::chrono::milliseconds every, Sink sink,
                         std::function<Clock::time_point()> now)
    : m_inFull(inFull), m_every(every), m_sink(std::move(sink)), m_now(std::move(now)) {}

LogThrottle::~LogThrottle() { Flush(); }

void LogThrottle::Log(const std::string& message) {
  std::lock_guard guard(m_lock);
  const Clock::time_point now = Now();
  // A quiet spell ends the burst: the next one is told in full again.
  if (m_occurrences > 0 && m_counted == 0 && now - m_lastSeen >= m_every) m_writtenInBurst = 0;
  ++m_occurrences;
  m_lastSeen = now;
  // With m_inFull at 5, occurrences 1 to 5 are written and the 6th is counted.
  if (m_writtenInBurst < m_inFull && m_counted == 0) {
    ++m_writtenInBurst;
    Write(message, now);
    return;
  }
  ++m_counted;
  m_latest = message;
  // The current occurrence is already counted, so the summary includes it and carries its text.
  if (now - m_lastWritten >= m_every) FlushLocked(now);
}

void LogThrottle::Flush() {
  std::lock_guard guard(m_lock);
  FlushLocked(Now());
}

std::uint64_t LogThrottle::Occurrences() const {
  std::lock_guard guard(m_lock);
  return m_occurrences;
}

void LogThrottle::Write(const std::string& line, Clock::time_point now) {
  m_lastWritten = now;
  if (m_sink)
    m_sink(line);
  else
    ::Log(line);
}

void LogThrottle::FlushLocked(Clock::time_point now) {
  if (m_counted == 0) return;
  const std::string line = m_latest + " (... " + std::to_string(m_counted) + " more time" + (m_counted == 1 ? "" : "s") + ")";
  m_counted = 0;
  m_latest.clear();
  Write(line, now);
}
