#pragma once
// A snapshot of a series' time axis taken for one grid pass: the time of
// any bar index, also before the first bar and after the last (by whole
// periods), so calendar searches can run past both ends of the data.
#include <cstdint>

class Gpp_BarSeries;

class Gpp_TimeMap {
 public:
  explicit Gpp_TimeMap(const Gpp_BarSeries& series);

  // 0 for an empty series.
  std::int32_t timeAt(int i) const;
  std::int32_t period() const { return m_period; }
  int lastIndex() const { return m_last; }

 private:
  const Gpp_BarSeries* m_series;
  std::int32_t m_first = 0;
  std::int32_t m_lastTime = 0;
  std::int32_t m_period = 0;  // seconds
  int m_last = -1;
};
