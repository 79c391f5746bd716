#pragma once
// LogThrottle: one place's repeating log line kept to a few lines. A peer
// that repeats a fault thousands of times a second must not write a line
// each time: the first few occurrences are logged in full, the later ones
// are counted, and now and then (at the next occurrence once `every` has
// passed since the last line written, and when the throttle is flushed or
// goes) one summary line says how many more there were, with the latest
// text:
//
//   LATEST (... N more times)
//
// After a quiet spell of `every` without a single occurrence the next burst
// is logged in full again. One throttle per kind of line (a member beside
// the code that logs it); safe from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const std::string&)>;

  static constexpr std::uint64_t kInFull = 5;
  static constexpr std::chrono::milliseconds kEvery{10000};

  // `sink` (null: the diagnostic log) takes each line written; `now`
  // (null: the steady clock) is for tests that move time themselves.
  explicit LogThrottle(std::uint64_t inFull = kInFull, std::chrono::milliseconds every = kEvery, Sink sink = nullptr,
                       std::function<Clock::time_point()> now = nullptr);
  // Writes the summary still owed.
  ~LogThrottle();
  LogThrottle(const LogThrottle&) = delete;
  LogThrottle& operator=(const LogThrottle&) = delete;

  // One occurrence of the line: logged, or counted.
  void Log(const std::string& message);
  // The summary of what was counted since the last line, if anything was.
  void Flush();

  // Occurrences so far, logged or not.
  std::uint64_t Occurrences() const;

 private:
  Clock::time_point Now() const { return m_now ? m_now() : Clock::now(); }
  void Write(const std::string& line, Clock::time_point now);
  void FlushLocked(Clock::time_point now);

  const std::uint64_t m_inFull;
  const std::chrono::milliseconds m_every;
  const Sink m_sink;
  const std::function<Clock::time_point()> m_now;

  mutable std::mutex m_lock;
  std::uint64_t m_occurrences = 0;
  std::uint64_t m_writtenInBurst = 0;  // lines written in full in this burst
  std::uint64_t m_counted = 0;         // occurrences not written since the last line
  std::string m_latest;                // the latest of them
  Clock::time_point m_lastWritten{};
  Clock::time_point m_lastSeen{};
};
