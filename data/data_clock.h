#pragma once
// The clock of the data manager and its tasks: a monotonic millisecond count
// for the reconnect watchdog and the wall-clock time for task periods. It is
// handed to the data manager so that tests (and the probe) can move time on
// at will instead of waiting for real minutes.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

class DataClock {
 public:
  virtual ~DataClock() = default;
  // Milliseconds of a clock that never goes back (GetTickCount without its
  // 49-day wrap).
  virtual std::uint64_t SteadyMs() const = 0;
  // Seconds since 1970-01-01 00:00 UTC (time()).
  virtual std::time_t WallTime() const = 0;
};

// The real clocks; one shared object.
std::shared_ptr<DataClock> SystemDataClock();

// A clock that moves only when told. Safe to advance from one thread while
// others read it.
class ManualDataClock : public DataClock {
 public:
  // Starts at the given wall time (a Wednesday by default) and steady 0.
  explicit ManualDataClock(std::time_t wallTime = kDefaultStart) : m_wall(wallTime) {}

  std::uint64_t SteadyMs() const override { return m_steadyMs.load(); }
  std::time_t WallTime() const override { return m_wall.load(); }

  // Moves both clocks on.
  void AdvanceMs(std::uint64_t ms);
  void AdvanceSeconds(std::uint64_t seconds) { AdvanceMs(seconds * 1000); }
  void SetWallTime(std::time_t wallTime) { m_wall = wallTime; }

  // 2009-03-04 12:00:00 UTC, a Wednesday.
  static constexpr std::time_t kDefaultStart = 1236168000;

 private:
  std::atomic<std::uint64_t> m_steadyMs{0};
  std::atomic<std::time_t> m_wall;
  std::atomic<std::uint64_t> m_msRemainder{0};  // milliseconds not yet a whole wall second
};

// Saturday or Sunday in local time.
bool IsWeekend(std::time_t wallTime);
