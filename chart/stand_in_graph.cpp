/*
 * Gives a graph one time ruler and one pane from plain factories, plus a rectangle object to put
 * in it. The ruler spans the bar indices of the source's series. The rectangle keeps its corners
 * in bars and values and turns them into pixels only when drawn; without a pane it covers the full
 * height, and its values play no part in hits or drags.
 */
#include "chart/stand_in_graph.h"

// m_source must be set before the body runs, since createTimeRuler hands it to the ruler. Virtual
// calls made here reach this class's own factories, not those of a class derived from it.
Gpp_StandInGraph::Gpp_StandInGraph(const Gpp_DataSource* source) : m_source(source) {
  appendTimeRuler(createTimeRuler());
  appendPane(createPane());
}

namespace {

// Spans all bars of its series, as the price chart's bar range makes the
// real graph's time ruler do.
class SeriesTimeRuler : public TimeRuler {
 public:
  using TimeRuler::TimeRuler;
  void resetRange() override {
    TimeRuler::resetRange();
    // Indices are inclusive: 5 bars add the range 0 to 4, and an empty or absent series adds
    // nothing.
    if (const Gpp_BarSeries* s = series(); s && s->count() > 0) addValueRange(Gpp_Interval(0, s->count() - 1));
  }
};

}  // namespace

std::unique_ptr<TimeRuler> Gpp_StandInGraph::createTimeRuler() { return std::make_unique<SeriesTimeRuler>(this, m_source); }

std::unique_ptr<PriceRuler> Gpp_StandInGraph::createPane() { return std::make_unique<PriceRuler>(this); }

std::unique_ptr<Gpp_DrawingContext> Gpp_StandInGraph::createDrawingContext(const Gpp_ColorScheme& scheme) {
  return std::make_unique<Gpp_PriceDrawingContext>(this, scheme);
}

Gpp_BoxObject::Gpp_BoxObject(Gpp_Graph* graph, std::string name, double b1, double b2, double v1, double v2)
    : Gpp_SystemObject(graph), m_name(std::move(name)), m_b1(b1), m_b2(b2), m_v1(v1), m_v2(v2) {}

bool Gpp_BoxObject::hitTest(const Gpp_HitPoint& p) {
  // The corners may be stored in either order, so each test sorts them first.
  const bool inBars = p.bar >= std::min(m_b1, m_b2) - p.barTolerance && p.bar <= std::max(m_b1, m_b2) + p.barTolerance;
  if (!m_pane) return inBars;
  return inBars && p.value >= std::min(m_v1, m_v2) - p.valueTolerance && p.value <= std::max(m_v1, m_v2) + p.valueTolerance;
}

void Gpp_BoxObject::beginDrag(const Gpp_DragInfo& info) {
  m_dragBar = info.bar;
  m_dragValue = info.value;
}

bool Gpp_BoxObject::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  const double db = info.bar - m_dragBar, dv = m_pane ? info.value - m_dragValue : 0;
  m_b1 += db, m_b2 += db, m_v1 += dv, m_v2 += dv;
  // The pointer's place is stored again after each step, so the next call adds only the new
  // movement: from bar 10 to 12 and then 13 shifts the box by 2 and then by 1.
  m_dragBar = info.bar, m_dragValue = info.value;
  return db != 0 || dv != 0;
}

void Gpp_BoxObject::draw(Gpp_DrawingContext& dc) {
  dc.selectPen(dc.chartPen());
  const double y1 = m_pane ? dc.valueToY(m_v1) : dc.clipRect().top;
  const double y2 = m_pane ? dc.valueToY(m_v2) : dc.clipRect().bottom;
  dc.rectangle(dc.barToX(m_b1), y1, dc.barToX(m_b2), y2, true);
}

std::unique_ptr<Gpp_GraphObject> Gpp_BoxObject::clone() {
  if (!m_cloneable) return nullptr;
  auto copy = std::make_unique<Gpp_BoxObject>(*this);
  copy->m_name = m_name + "'";
  return copy;
}
