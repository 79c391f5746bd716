#pragma once
// Event: a flag one thread sets and others wait for, in place of the Win32
// event objects the connections and their waiters hand each other. A
// manual-reset event stays set until Reset; an auto-reset event lets exactly
// one waiter through and clears itself as it does. Events that a worker may
// set after their first owner is gone are shared (EventHandle).
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::sync {

class Event {
 public:
  explicit Event(bool manual_reset = true, bool initially_set = false)
      : m_manual(manual_reset), m_set(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits up to `timeout_ms` (below 0: without limit) for the event; true
  // when it was set. An auto-reset event is cleared by the wait it ends.
  bool Wait(int timeout_ms);
  // Set at this moment; never clears an auto-reset event.
  bool IsSet() const;

 private:
  const bool m_manual;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_set;
};

using EventHandle = std::shared_ptr<Event>;

inline EventHandle CreateEvent(bool manual_reset = true, bool initially_set = false) {
  return std::make_shared<Event>(manual_reset, initially_set);
}

}  // namespace platform::sync
