#pragma once
// A flag word shared between a worker and other threads (busy and stop
// flags). It only ever holds 0 or 1 and changes in one atomic step.
#include <atomic>
#include <cstdint>

class InterlockedFlag {
 public:
  explicit InterlockedFlag(bool set = false) : m_word(set ? 1 : 0) {}
  InterlockedFlag(const InterlockedFlag&) = delete;
  InterlockedFlag& operator=(const InterlockedFlag&) = delete;

  bool isSet() const { return m_word.load() == 1; }
  bool test() const { return isSet(); }
  bool isClear() const { return m_word.load() == 0; }

  // 0 to 1; non-zero when this call changed the word, 0 when it was set.
  int set() { return Change(0, 1); }
  // 1 to 0; non-zero when this call changed the word, 0 when it was clear.
  int clear() { return Change(1, 0); }

 private:
  int Change(std::int32_t from, std::int32_t to) { return m_word.compare_exchange_strong(from, to) ? 1 : 0; }

  std::atomic<std::int32_t> m_word;
};
