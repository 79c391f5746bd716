/*
 * A mutex-guarded flag with a condition variable: Set raises the flag and wakes waiters, Wait
 * sleeps until it is up.
 */
#include "platform/sync/event.h"

#include <chrono>

namespace platform::sync {

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = true;
  }
  if (m_manual)
    m_changed.notify_all();
  else
    m_changed.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_set = false;
}

bool Event::Wait(int timeout_ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  const auto is_set = [this] { return m_set; };
  if (timeout_ms < 0)
    m_changed.wait(guard, is_set);
  else if (timeout_ms == 0 ? !m_set : !m_changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), is_set))
    return false;  // a wait of 0 ms only looks: the thread never sleeps in it
  // Cleared under the same lock that saw it set, so two waiters cannot both get through on one
  // Set.
  if (!m_manual) m_set = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_set;
}

}  // namespace platform::sync
