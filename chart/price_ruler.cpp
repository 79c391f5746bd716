/*
 * Turns the range of values in a pane into a scale from value to pixel, and derives the label
 * positions and texts from that scale. makeTransform fits the scope to the data unless a drag, the
 * editor or the fixed flag has made it manual; drag and editProperties change the scope and reset
 * m_transform so that it is built anew. layoutGrid has to run before labelsWidth, labelText and
 * draw, which only read the positions, step and decimals it left behind.
 */
#include "chart/price_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/drawing_context.h"
#include "chart/graph.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

namespace g = platform::gdi;

namespace {

// One editor serves the panes of every graph.
std::function<bool(double&, double&, bool&)>& Editor() {
  static std::function<bool(double&, double&, bool&)> editor;
  return editor;
}

// m x 10^e, exact for the decimal values a label step takes.
double StepValue(int mantissa, int e) { return e >= 0 ? mantissa * intPower(10, e) : mantissa / intPower(10, -e); }

}  // namespace

PriceRuler::PriceRuler(Gpp_Graph* graph) : Gpp_VerticalAxisStrip(graph) {}

PriceRuler::PriceRuler(Gpp_Graph* graph, const XML_Parser::Tag* e) : PriceRuler(graph) {
  if (!e) return;
  m_strip.top = e->GetInt("y1", 0);
  m_strip.setBottom(e->GetInt("y2", 0));
  if (const XML_Parser::Tag* scope = e->FindChild("scope")) {
    if (scope->GetChildBool("isValid", false))
      m_scope.set(scope->GetDouble("lowerLim", 0), scope->GetDouble("upperLim", 0));
    else
      m_scope = Gpp_Interval();
  }
  // Only the fixed flag is stored, not the manual one. A pane that was dragged but not fixed
  // therefore loads as automatic, and makeTransform replaces the scope read above with the data's
  // range.
  setFixed(e->GetInt("isFixed", 0) != 0);
}

void PriceRuler::setPropertiesEditor(std::function<bool(double&, double&, bool&)> editor) { Editor() = std::move(editor); }

// The editor works on copies, so a cancelled dialog changes nothing. After OK the scale is manual
// even when not fixed, which lasts until releaseScale.
bool PriceRuler::editProperties(EL_RunState*) {
  if (!Editor()) return false;
  double lower = m_scope.lower(), upper = m_scope.upper();
  bool fixed = isFixed();
  if (!Editor()(lower, upper, fixed)) return false;
  m_manualScale = true;
  m_isFixed = fixed;
  m_scope.set(lower, upper, true);
  m_transform.reset();
  return true;
}

// Clearing the flag leaves the scale manual for now; the next releaseScale hands it back to the
// data.
void PriceRuler::setFixed(bool fixed) {
  m_isFixed = fixed;
  if (fixed) m_manualScale = true;
}

void PriceRuler::releaseScale() {
  if (!m_isFixed) m_manualScale = false;
}

bool PriceRuler::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  if (info.y == info.lastY) return false;
  // Each mouse move changes the range by one factor of 1.1, however far the mouse went, and a move
  // back undoes it.
  const double factor = info.y < info.lastY ? m_dragZoom : 1 / m_dragZoom;
  // The anchor is the drag's starting height as a fraction from the bottom: in a strip from 100 to
  // 300, a start at 250 gives 0.25. An empty strip uses the middle to avoid dividing by zero.
  const double anchor = m_strip.height != 0 ? double(m_strip.bottom() - info.startY) / m_strip.height : 0.5;
  m_scope.stretch(factor, anchor);
  m_manualScale = true;
  m_transform.reset();
  return true;
}

void PriceRuler::saveXML(XML_Parser::Writer& w) {
  w.BeginElement("PriceRuler");
  w.WriteIntAttribute("id", m_graph ? m_graph->paneNumber(this) : 0);
  w.EndStartTag();
  w.WriteIntElement("y1", m_strip.top);
  w.WriteIntElement("y2", m_strip.bottom());
  w.WriteIntElement("isFixed", m_isFixed);
  w.OpenElement("scope");
  w.WriteDoubleElement("lowerLim", m_scope.lower());
  w.WriteDoubleElement("upperLim", m_scope.upper());
  w.WriteBoolElement("isValid", m_scope.isValid());
  w.CloseElement("scope");
  w.CloseElement("PriceRuler");
}

void PriceRuler::makeTransform() {
  if (!m_manualScale) {
    m_scope = m_dataRange;
    m_scope.zoomOut(1.1);
  }
  // Pixel rows grow downwards, so the scope is reversed to put its upper end at the strip's top.
  m_transform = std::make_unique<Gpp_LinearTransform>(m_scope.reversed(),
                                                      Gpp_Interval(m_strip.top, m_strip.bottom()));
}

void PriceRuler::resetRange() {
  Gpp_VerticalAxisStrip::resetRange();
  m_primaryRange = false;
}

// For 12 the upward walk tries 1, 2, 5, 10 and stops at 20 with e = 1. For 0.03 the downward walk
// passes 0.5, 0.2, 0.1 and 0.05, finds 0.02 too small and returns 0.05 with e = -2.
double PriceRuler::niceStep(double raw, int& e) {
  static const int up[] = {1, 2, 5};
  if (raw >= 1) {
    // The 1-2-5 series goes on as far as the raw step needs.
    for (e = 0; e < 308; ++e)
      for (int m : up) {
        const double v = StepValue(m, e);
        if (v >= raw) return v;
      }
    e = 308;
    return raw;
  }
  static const int down[] = {5, 2, 1};
  double best = 1;
  e = 0;
  for (int k = -1; k >= -9; --k)
    for (int m : down) {
      const double v = StepValue(m, k);
      if (v < raw) return best;
      best = v, e = k;
    }
  return best;
}

void PriceRuler::layoutGrid(Gpp_DrawingContext& dc) {
  m_labels.clear();
  m_labelStep = m_firstLabelValue = m_startValue = 0;
  dc.selectRulerFont();
  const int h = dc.textExtent("0").cy;
  const Gpp_LinearTransform& t = transform();
  // The raw step is the value span of two text heights, which keeps neighbouring labels from
  // touching.
  const double raw = std::fabs(t.unscale(2.0 * h));
  if (raw == 0 || !std::isfinite(raw) || !m_scope.isValid()) return;
  int e = 0;
  m_labelStep = niceStep(raw, e);
  // The unit is a multiple of 1, 2 and 5 x 10^e alike, so a walk from it lands on round values.
  // With scope 103 to 111 and step 1 it starts at 100.
  const double unit = StepValue(1, e + 1);
  double first = std::trunc(m_scope.lower() / unit) * unit;
  // trunc cuts towards zero, which for a negative lower end lies above it: -13 with unit 10 gives
  // -10, so one more unit makes it -20.
  if (m_scope.lower() < 0) first -= unit;
  m_startValue = first;
  m_allPositive = m_scope.lower() > 0;
  // The main pane writes the instrument's digits, and more where its step is
  // finer than they are (a step of half a point would otherwise show one
  // price twice, each label off its line by half a point).
  const int stepDecimals = e < 0 ? -e : 0;
  m_decimals = m_graph && m_graph->isMainPane(this) ? std::max(m_graph->precision(), stepDecimals) : stepDecimals;

  // A step below the values' resolution would never reach the upper end:
  // the walk stops when a step changes nothing, and after as many steps as
  // labels could fit and the way up from the start.
  const long long limit = (h > 0 ? m_strip.height / h : 0) + 25;
  bool recorded = false;
  double previous = first - 1;
  for (long long k = 0; k <= limit; ++k) {
    // Multiplying, instead of adding the step each time, keeps rounding errors from piling up.
    const double v = first + static_cast<double>(k) * m_labelStep;
    if (!(v < m_scope.upper()) || v == previous) break;
    previous = v;
    const int y = static_cast<int>(std::trunc(t.map(v)));
    if (m_strip.top < y && y < m_strip.bottom() - h / 2) {
      if (!recorded) m_firstLabelValue = v;
      recorded = true;
      m_labels.push_back(y);
    }
  }
  // When no round value falls inside the strip, the middle gets a label with its exact value, so
  // the pane still shows a price.
  if (!recorded && m_strip.height >= h) {
    const int y = m_strip.midY();
    m_labels.push_back(y);
    m_firstLabelValue = t.unmap(y);
  }
}

// Label i can be computed from the first because the recorded labels are consecutive steps. Signs
// appear once the scope reaches zero or below. With at most 20 decimals even the largest double
// fits the buffer.
std::string PriceRuler::labelText(std::size_t i) const {
  char text[512];
  const double v = m_firstLabelValue + static_cast<double>(i) * m_labelStep;
  const int decimals = std::clamp(m_decimals, 0, 20);
  std::snprintf(text, sizeof text, m_allPositive ? "%.*f" : "%+.*f", decimals, v);
  return text;
}

int PriceRuler::labelsWidth(Gpp_DrawingContext& dc) const {
  if (m_labels.empty()) return 0;
  dc.selectRulerFont();
  int widest = 0;
  for (std::size_t i = 0; i < m_labels.size(); ++i) widest = std::max(widest, dc.textExtent(labelText(i)).cx);
  return 3 * m_tickLength + widest;
}

void PriceRuler::draw(Gpp_DrawingContext& dc) {
  dc.selectFramePen();
  dc.selectRulerFont();
  for (std::size_t i = 0; i < m_labels.size(); ++i) {
    const int y = m_labels[i];
    dc.line(m_strip.left, y, m_strip.left + m_tickLength, y);
    dc.textOut(m_strip.left + 2 * m_tickLength, y - m_tickLength, labelText(i));
  }
}
