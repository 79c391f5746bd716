/*
 * Answers the graph's calls for the chart's bars, leaving drawing and hit tests to the current
 * drawer and looking the bar series up anew on each request, so a missing or empty series yields
 * empty ranges and texts. The hit test remembers the bar under the mouse, and the tooltip later
 * reads it. A new chart type ends in a new drawer, whether it comes from a saved element or from
 * chosen settings, and the view is told so that its series matches. Scrolling, zooming and
 * dragging are passed on to the graph.
 */
#include "chart/price_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/graph.h"
#include "chart/price_ruler.h"
#include "chart/time_grid.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

PriceChart::PriceChart(Gpp_Graph* graph, Gpp_ChartHost* host, const Gpp_DataSource* source)
    : Gpp_SystemObject(graph), m_host(host), m_source(source), m_drawer(Gpp_ChartDrawer::create(2, *this)) {}

PriceChart::PriceChart(Gpp_Graph* graph, Gpp_ChartHost* host, const Gpp_DataSource* source, const XML_Parser::Tag* element)
    : PriceChart(graph, host, source) {
  // The delegated constructor has already made a candle chart, so a null element leaves a usable
  // default and the view is not told of any type.
  if (!element) return;
  m_width = element->GetInt("width", 0);
  initFromXml(element->GetInt("type", 0), element->FindChild("drawer"));
}

PriceChart::~PriceChart() = default;

bool PriceChart::hitTest(const Gpp_HitPoint& point) {
  // Bars are centred on whole indexes: 4.5 up to just under 5.5 gives 5. The clamp keeps the cast
  // within int, and dataWindowText turns away an index outside the series.
  m_hovered = static_cast<int>(std::clamp(std::floor(point.bar + 0.5), -1e9, 1e9));
  return m_drawer->hitTest({point.bar, point.value, point.valueTolerance});
}

bool PriceChart::editProperties(EL_RunState*) {
  if (m_host) m_host->editProperties(2);
  return false;
}

bool PriceChart::drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) { return m_graph && m_graph->drag(hit, info); }

void PriceChart::beginDrag(const Gpp_DragInfo& info) {
  if (m_graph) m_graph->beginDrag(info);
}

Gpp_Interval PriceChart::barRange() {
  const Gpp_BarSeries* s = drawerSeries();
  if (!s || s->count() == 0) return {};
  return Gpp_Interval(0, s->count() - 1);
}

Gpp_Interval PriceChart::valueRange(const Gpp_Interval& visible) {
  // Marked before the series is checked, so the pane is primary even when no range can be given.
  if (m_pane) m_pane->setPrimaryRange(true);
  const Gpp_BarSeries* s = drawerSeries();
  if (!s || !visible.isValid()) return {};
  // Widened to whole bars so that those cut by the edges count: 10.4 to 20.2 asks for bars 10 to
  // 21.
  const int from = static_cast<int>(std::clamp(std::trunc(visible.lower()), -1e9, 1e9));
  const int to = static_cast<int>(std::clamp(std::ceil(visible.upper()), -1e9, 1e9));
  double lower = 0, upper = 0;
  if (!s->valueRange(from, to, lower, upper)) return {};
  return Gpp_Interval(lower, upper, true);
}

// The keys move the whole chart.
void PriceChart::moveLeft(double step) {
  if (m_graph) m_graph->scrollBack(step);
}
void PriceChart::moveRight(double step) {
  if (m_graph) m_graph->scrollForward(step);
}
void PriceChart::moveUp(double step) {
  if (m_graph) m_graph->zoomTimeIn(step);
}
void PriceChart::moveDown(double step) {
  if (m_graph) m_graph->zoomTimeOut(step);
}

std::string PriceChart::displayName() { return LocalizedText("----- ГРАФИК -----", "----- CHART -----"); }

std::string PriceChart::timeText(double index) {
  const Gpp_BarSeries* s = drawerSeries();
  if (!s || s->count() == 0) return {};
  const Gpp_LocalTime t = Gpp_LocalTimeOf(s->timeOfIndex(index));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string PriceChart::firstTimeText() { return timeText(0); }

std::string PriceChart::lastTimeText() {
  const Gpp_BarSeries* s = drawerSeries();
  // An empty series passes -1 here, which timeText rejects by its own count check.
  return s ? timeText(s->count() - 1) : std::string();
}

void PriceChart::writeAttributes(XML_Parser::Writer& w) {
  w.WriteIntElement("width", m_width);
  w.WriteIntElement("type", m_drawer->typeCode());
  w.OpenElement("drawer");
  m_drawer->writeXml(w);
  w.CloseElement("drawer");
}

void PriceChart::setType(int type, bool notify) {
  // The view hears of the change while the old drawer is still in place, and only when the type
  // differs.
  if (notify && m_drawer && m_drawer->typeCode() != type && m_host) m_host->setChartType(type, nullptr);
  if (type < 0 || type > 2) return;
  m_drawer = Gpp_ChartDrawer::create(type, *this);
}

void PriceChart::makeDrawer(int type, const XML_Parser::Tag* drawerElement) {
  if (type >= 3 && type <= 6) {
    m_drawer = Gpp_ChartDrawer::create(type, *this);
    if (drawerElement) m_drawer->readXml(drawerElement);
    return;
  }
  // A code no drawer has would leave the chart without one: candles stay.
  setType(type >= 0 && type <= 2 ? type : 2, false);
}

bool PriceChart::applyType(int type, const Gpp_ChartTypeSettings& settings) {
  if (m_drawer->typeCode() == type && !m_drawer->settingsDiffer(settings)) return false;
  // A refusal must come before anything changes. After it the view gets the type and settings
  // first, then the new drawer starts with defaults and receives the same settings.
  if (m_host && !m_host->canSwitchChartType(type)) return false;
  if (m_host) m_host->setChartType(type, &settings);
  makeDrawer(type, nullptr);
  m_drawer->setSettings(settings);
  return true;
}

void PriceChart::initFromXml(int type, const XML_Parser::Tag* drawerElement) {
  makeDrawer(type, drawerElement);
  Gpp_ChartTypeSettings settings;
  m_drawer->getSettings(settings);
  // The drawer's own code is passed, not the requested one: a stored type 9 falls back to candles
  // and the view hears 2.
  if (m_host) m_host->setChartType(m_drawer->typeCode(), &settings);
}

std::string PriceChart::dataWindowText(int i) const {
  const Gpp_BarSeries* s = drawerSeries();
  // Also covers the initial hovered index of -1, so the tooltip is empty before the first hit
  // test.
  if (!s || i < 0 || i >= s->count()) return {};
  const Gpp_LocalTime t = Gpp_LocalTimeOf(s->time(i));
  char text[256];
  std::snprintf(text, sizeof text, "Open = %.4f\nClose = %.4f\nHigh = %.4f\nLow  = %.4f\nTime = %d:%s%d:%s%d %d.%s%d.%d",
                s->open(i), s->close(i), s->upperValue(i), s->lowerValue(i), t.hour, t.minute <= 9 ? "0" : "", t.minute,
                t.second <= 9 ? "0" : "", t.second, t.day, t.month <= 9 ? "0" : "", t.month, t.year);
  return text;
}
