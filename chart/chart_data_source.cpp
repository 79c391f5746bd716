/*
 * Chooses which bars a chart reads and keeps the derived series in step with the base it is built
 * over.
 */
#include "chart/chart_data_source.h"

const Gpp_BarSeries* Gpp_ChartDataSource::series() const {
  if (m_derived) return m_derived.get();
  return m_base.get();
}

void Gpp_ChartDataSource::setSeries(SeriesPtr series) {
  // Compared before the move below overwrites m_base. A null delivery does not count as the same,
  // so it reaches build(nullptr).
  const bool same = series && series == m_base;
  m_base = std::move(series);
  if (!m_derived) return;
  if (!m_base) {
    m_derived->build(nullptr);
  } else if (same) {
    m_derived->build(m_base.get());
  } else {
    m_derived->rebuild(*m_base);
  }
}

bool Gpp_ChartDataSource::setDerived(std::unique_ptr<Gpp_BoxSeries> derived) {
  const bool had = hasDerived();
  m_derived = std::move(derived);
  if (m_derived && m_base) m_derived->rebuild(*m_base);
  return had;
}

bool Gpp_ChartDataSource::isEmpty() const {
  const Gpp_BarSeries* s = series();
  if (!s) return true;
  try {
    return s->count() == 0;
  } catch (...) {
    return true;  // a series that cannot count has nothing to show
  }
}
