/*
 * Supplies real time through one shared clock object and steps a manual clock whose steady count
 * takes every millisecond.
 */
#include "data/data_clock.h"

#include <chrono>

namespace {

class SystemClock : public DataClock {
 public:
  std::uint64_t SteadyMs() const override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  std::time_t WallTime() const override { return std::time(nullptr); }
};

}  // namespace

std::shared_ptr<DataClock> SystemDataClock() {
  static const std::shared_ptr<DataClock> clock = std::make_shared<SystemClock>();
  return clock;
}

void ManualDataClock::AdvanceMs(std::uint64_t ms) {
  m_steadyMs += ms;
  // The wall clock moves by whole seconds; the rest is kept for later.
  const std::uint64_t total = m_msRemainder.fetch_add(ms) + ms;
  // With 700 ms left over, an advance of 600 makes total 1300: the wall clock gains 1 second and
  // 300 ms remain.
  const std::uint64_t seconds = total / 1000;
  m_msRemainder -= seconds * 1000;
  m_wall += static_cast<std::time_t>(seconds);
}

bool IsWeekend(std::time_t wallTime) {
  std::tm local{};
  localtime_r(&wallTime, &local);
  // tm_wday counts from Sunday as 0, so 6 is Saturday.
  return local.tm_wday == 0 || local.tm_wday == 6;
}
