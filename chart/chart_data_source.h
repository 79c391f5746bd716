#pragma once
// The bars a chart view's graph and scripts read: the series its chart task
// delivered (shared with the task, so a reader never outlives it), or, while
// a box chart type is active, the box series built over it.
#include <memory>

#include "chart/data_source.h"
#include "chart/series/box_series.h"

class Gpp_ChartDataSource : public Gpp_DataSource {
 public:
  using SeriesPtr = std::shared_ptr<const Gpp_BarSeries>;

  // The box series while there is one, else the delivered series; null
  // before the first delivery.
  const Gpp_BarSeries* series() const override;

  // A delivery: the series becomes the base. The box series follows it:
  // the same series again adds its newest bars, another one rebuilds it.
  void setSeries(SeriesPtr series);
  // Replaces the box series (null removes it) and builds it over the base;
  // whether there was one before.
  bool setDerived(std::unique_ptr<Gpp_BoxSeries> derived);
  bool hasDerived() const { return static_cast<bool>(m_derived); }
  // No series, or one without bars.
  bool isEmpty() const;

  const SeriesPtr& baseSeries() const { return m_base; }
  const Gpp_BoxSeries* derived() const { return m_derived.get(); }

 private:
  SeriesPtr m_base;
  std::unique_ptr<Gpp_BoxSeries> m_derived;
};
