/*
 * Answers the time of a bar index, extrapolating by whole periods outside the data; indexes inside
 * it are read from the series, which must outlive the map.
 */
#include "chart/bars/time_map.h"

#include "chart/bars/bar_series.h"

Gpp_TimeMap::Gpp_TimeMap(const Gpp_BarSeries& series)
    : m_series(&series), m_period(series.periodSeconds()), m_last(series.count() - 1) {
  if (m_last >= 0) {
    m_first = series.time(0);
    m_lastTime = series.time(m_last);
  }
}

std::int32_t Gpp_TimeMap::timeAt(int i) const {
  if (m_last < 0) return 0;
  // With the first bar at 1000 and a period of 60, index -2 gives 880. The product is formed in 64
  // bits so that a far index cannot overflow it.
  if (i < 0) return static_cast<std::int32_t>(m_first + static_cast<std::int64_t>(i) * m_period);
  if (i > m_last) return static_cast<std::int32_t>(m_lastTime + static_cast<std::int64_t>(i - m_last) * m_period);
  return m_series->time(i);
}

Gpp_TimeMap Gpp_BarSeries::timeMap() const { return Gpp_TimeMap(*this); }
