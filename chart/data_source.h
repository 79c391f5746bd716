#pragma once
// Where chart parts get their bars: the view's bar series provider. The
// series may be replaced (a reload), so parts ask for it each time.
#include <cstdint>
#include <utility>
#include <vector>

#include "chart/bars/bar_series.h"

class Gpp_DataSource {
 public:
  virtual ~Gpp_DataSource() = default;
  // The current series; null when there is none yet.
  virtual const Gpp_BarSeries* series() const = 0;
};

// A series held in memory, for derived data, the probe and tests.
class Gpp_VectorBarSeries : public Gpp_BarSeries {
 public:
  // periodSeconds < 0: the period's own length; 0 makes a series without a
  // fixed period (as box-chart series are).
  explicit Gpp_VectorBarSeries(std::int32_t period, std::vector<Gpp_Bar> bars = {}, std::int32_t periodSeconds = -1)
      : Gpp_BarSeries(period), m_bars(std::move(bars)), m_periodSeconds(periodSeconds) {}
  int count() const override { return static_cast<int>(m_bars.size()); }
  const Gpp_Bar* bar(int i) const override { return &m_bars[static_cast<std::size_t>(i)]; }
  std::int32_t periodSeconds() const override {
    return m_periodSeconds < 0 ? Gpp_BarSeries::periodSeconds() : m_periodSeconds;
  }
  std::vector<Gpp_Bar>& bars() { return m_bars; }

 private:
  std::vector<Gpp_Bar> m_bars;
  std::int32_t m_periodSeconds;
};

// A data source that hands out one series it does not own.
class Gpp_FixedDataSource : public Gpp_DataSource {
 public:
  explicit Gpp_FixedDataSource(const Gpp_BarSeries* series = nullptr) : m_series(series) {}
  const Gpp_BarSeries* series() const override { return m_series; }
  void setSeries(const Gpp_BarSeries* series) { m_series = series; }

 private:
  const Gpp_BarSeries* m_series;
};
