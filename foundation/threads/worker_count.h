#pragma once
// A count of the self-deleting workers of one kind that still exist, for
// whoever must not go away before they have: shut-down, and tests whose
// objects the workers use. Each worker holds a token from construction to
// destruction. The program's counts are never destroyed, so that a worker
// still ending while the process exits finds its count.
#include <chrono>
#include <condition_variable>
#include <mutex>

class WorkerCount {
 public:
  class Token {
   public:
    explicit Token(WorkerCount& count) : m_count(count) { m_count.add(); }
    ~Token() { m_count.remove(); }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

   private:
    WorkerCount& m_count;
  };

  int count() const {
    std::lock_guard lock(m_lock);
    return m_count;
  }
  // Waits up to `timeoutMs` until no worker exists; true when none does.
  bool waitForNone(int timeoutMs) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_count == 0; });
  }

 private:
  void add() {
    std::lock_guard lock(m_lock);
    ++m_count;
  }
  // Notifies under the lock: once a waiter sees none left, the last worker
  // touches the count no more (it may be gone with the process then).
  void remove() {
    std::lock_guard lock(m_lock);
    --m_count;
    m_changed.notify_all();
  }

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  int m_count = 0;
};
