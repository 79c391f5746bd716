#pragma once
// CriticalSection: a lock that the thread holding it may take again, with the
// scoped guard ScopedLock.
#include <mutex>

class CriticalSection {
 public:
  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }
  bool TryEnter() { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection* section) : m_section(section) { m_section->Enter(); }
  ~ScopedLock() { m_section->Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection* m_section;
};
