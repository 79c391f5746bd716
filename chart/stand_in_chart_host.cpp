/*
 * Switches a chart between its source bars and a box series made anew at each type change; null
 * settings keep the parameters last given.
 */
#include "chart/stand_in_chart_host.h"

const Gpp_BarSeries* Gpp_StandInChartHost::series() const {
  if (m_box) return m_box.get();
  return m_bars;
}

void Gpp_StandInChartHost::setChartType(int type, const Gpp_ChartTypeSettings* settings) {
  note(type);
  typeCalls.push_back(type);
  if (settings) m_settings = *settings;
  m_box = Gpp_BoxSeries::Create(type, m_settings, [this] { return pip; });
  if (m_box) m_box->build(m_bars);
}
