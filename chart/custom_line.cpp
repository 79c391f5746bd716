/*
 * Implements a line held as two points of time and value; the bar indexes are derived from the
 * times through the current series. Because that series may be replaced, refreshBars() runs before
 * drawing and range queries and after moves. Drawing leaves its pixel segment in m_x1 to m_y2 for
 * the hit test. The hit test picks the mode that cursor(), drag() and apply() follow, and
 * m_dragging freezes that mode until endDrag().
 */
#include "chart/custom_line.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_dialogs.h"
#include "chart/drawing_context.h"
#include "chart/graph.h"
#include "chart/object_helpers.h"
#include "chart/pen_font.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/dc.h"
#include "script/el_numeric.h"

namespace g = platform::gdi;

// The object is born in the middle of a drag: both points coincide, and m_dragging is already true
// so that a hit test cannot switch the mode from point 2 to point 1. Without a series the times
// stay 0.
CustomLine::CustomLine(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source, std::int32_t instrument)
    : Gpp_ChartObject(graph, Gpp_LastLinePen, instrument),
      m_source(source),
      m_val1(value),
      m_val2(value),
      m_bar1(bar),
      m_bar2(bar),
      m_mode(DragMode::Point2),
      m_dragging(true) {
  if (const Gpp_BarSeries* s = series()) m_time1 = m_time2 = s->timeOfIndex(bar);
}

CustomLine::CustomLine(Gpp_Graph* graph, const OleDateTime& date1, double value1, const OleDateTime& date2,
                       double value2, const Gpp_DataSource* source)
    : Gpp_ChartObject(graph, Gpp_LastLinePen, 0), m_source(source), m_val1(value1), m_val2(value2) {
  // setBegin() and setEnd() fill in time and bar together; without a series only the values are
  // set.
  setBegin(date1, value1);
  setEnd(date2, value2);
}

CustomLine::CustomLine(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t time1, double val1, std::int32_t time2,
                       double val2, const Gpp_DataSource* source)
    : Gpp_ChartObject(graph, pen, 0), m_source(source), m_val1(val1), m_val2(val2), m_time1(time1), m_time2(time2) {
  refreshBars();
}

CustomLine::CustomLine(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_ChartObject(graph, e),
      m_source(source),
      m_val1(e->GetDouble("val1", 0)),
      m_val2(e->GetDouble("val2", 0)),
      m_time1(e->GetInt("time1", 0)),
      m_time2(e->GetInt("time2", 0)),
      m_bar1(e->GetDouble("bar1", 0)),
      m_bar2(e->GetDouble("bar2", 0)),
      m_isProlong1(e->GetInt("isProlong1", 0)),
      m_isProlong2(e->GetInt("isProlong2", 0)) {}

// The mode is left at None, so a copy shows the arrow cursor and refuses drags until a hit test
// has chosen a mode.
CustomLine::CustomLine(const CustomLine& o)
    : Gpp_ChartObject(o),
      m_source(o.m_source),
      m_val1(o.m_val1),
      m_val2(o.m_val2),
      m_time1(o.m_time1),
      m_time2(o.m_time2),
      m_bar1(o.m_bar1),
      m_bar2(o.m_bar2),
      m_isProlong1(o.m_isProlong1),
      m_isProlong2(o.m_isProlong2),
      m_modeCursors(o.m_modeCursors) {}

void CustomLine::refreshBars() {
  // Without a series the last known bars are kept.
  if (const Gpp_BarSeries* s = series()) {
    m_bar1 = s->indexOfTime(m_time1);
    m_bar2 = s->indexOfTime(m_time2);
  }
}

bool CustomLine::hitTestImpl(const Gpp_HitPoint& p) {
  auto choose = [this](DragMode mode) {
    // While a drag runs, passing near the other end must not change what is being moved.
    if (!m_dragging) m_mode = mode;
    return true;
  };
  // The ends are tested before the body, which also passes through them; where both ends coincide,
  // point 1 wins.
  if (std::fabs(p.bar - m_bar1) < p.barTolerance && std::fabs(p.value - m_val1) < p.valueTolerance)
    return choose(DragMode::Point1);
  if (std::fabs(p.bar - m_bar2) < p.barTolerance && std::fabs(p.value - m_val2) < p.valueTolerance)
    return choose(DragMode::Point2);
  // Measured in pixels against the segment as last drawn, so the prolonged parts can be grabbed
  // too.
  if (script::EL_PointToSegmentDistance(m_x1, m_y1, m_x2, m_y2, p.x, p.y) < 3) {
    // apply() measures a whole-line move from this spot.
    m_grabBar = p.bar, m_grabValue = p.value;
    return choose(DragMode::Whole);
  }
  return false;
}

Gpp_Interval CustomLine::valueRangeImpl(const Gpp_Interval& v) {
  refreshBars();
  if ((m_bar1 < v.lower() && m_bar2 < v.lower()) || (m_bar1 > v.upper() && m_bar2 > v.upper())) return {};
  const Gpp_Interval points(m_val1, m_val2, true);
  // Equal bars would make the slope below divide by zero.
  if (m_bar2 == m_bar1) return points;
  const double k = (m_val2 - m_val1) / (m_bar2 - m_bar1), b = m_val2 - k * m_bar2;
  // The values over the visible bars, cut to those between the points. Points (10, 100) and (20,
  // 200) with bars 15 to 30 visible: k = 10, b = 0, the line gives 150 to 300, and the result is
  // 150 to 200.
  return points.intersection(Gpp_Interval(k * v.lower() + b, k * v.upper() + b, true));
}

bool CustomLine::drawLine(Gpp_DrawingContext& dc) {
  refreshBars();
  const Gpp_Interval v = dc.visibleRange();
  // Flag 2 prolongs to the right and flag 1 to the left, whichever point lies on that side. A line
  // wholly left of the view can therefore reach it only with flag 2, and one wholly right of it
  // only with flag 1.
  if (v.lower() > m_bar1 && v.lower() > m_bar2 && !m_isProlong2) return false;
  if (v.upper() < m_bar1 && v.upper() < m_bar2 && !m_isProlong1) return false;
  const bool firstLeft = m_bar1 < m_bar2;
  const double xL = dc.barToX(firstLeft ? m_bar1 : m_bar2), xR = dc.barToX(firstLeft ? m_bar2 : m_bar1);
  const double yL = dc.valueToY(firstLeft ? m_val1 : m_val2), yR = dc.valueToY(firstLeft ? m_val2 : m_val1);
  // Less than one pixel long: nothing is drawn, and the hit test keeps the segment of the previous
  // drawing.
  if ((xR - xL) * (xR - xL) + (yR - yL) * (yR - yL) < 1) return false;
  Gpp_PenGuard pen(dc, m_pen);
  dc.selectStockObject(g::NULL_BRUSH);
  // drawHandle() leaves the DC in R2_NOTXORPEN, so copy mode is set again for each line.
  dc.hdc().SetROP2(g::R2_COPYPEN);
  const g::RECT& cell = dc.clipRect();
  // A vertical line has no slope; its flags reach for the bottom (1) and the top (2) of the cell
  // instead.
  if (xL == xR) {
    m_x1 = m_x2 = xL;
    m_y1 = m_isProlong1 ? cell.bottom : yL;
    m_y2 = m_isProlong2 ? cell.top : yR;
  } else {
    // Slope and offset in pixels. Ends at (100, 50) and (200, 100) give k = 0.5 and b = 0;
    // prolonged to a right edge of 400 the line ends at Y = 200, which may lie beyond the cell.
    const double k = (yR - yL) / (xR - xL), b = yL - xL * k;
    m_x1 = m_isProlong1 ? cell.left : xL;
    m_x2 = m_isProlong2 ? cell.right : xR;
    m_y1 = k * m_x1 + b;
    m_y2 = k * m_x2 + b;
  }
  dc.line(m_x1, m_y1, m_x2, m_y2);
  if (m_selected) {
    dc.drawHandle(xL, yL, 3);
    dc.drawHandle(xR, yR, 3);
    dc.drawHandle((xL + xR) / 2, (yL + yR) / 2, 3);
    // The larger handle marks a prolonged end, and only where both coordinates differ from the
    // point's own, so a horizontal or vertical line shows none.
    if (m_x1 != xL && m_y1 != yL) dc.drawHandle(m_x1, m_y1, 5);
    if (m_x2 != xR && m_y2 != yR) dc.drawHandle(m_x2, m_y2, 5);
  }
  return true;
}

void CustomLine::drawImpl(Gpp_DrawingContext& dc) { drawLine(dc); }

std::string CustomLine::tooltipText() {
  // Times and values are sorted separately, so on a falling line the first value does not belong
  // to the first time.
  const int digits = m_graph ? m_graph->precision() : 4;
  const Gpp_BarSeries* s = series();
  return menuText() + "\n" + Gpp_TooltipTimeText(s, std::min(m_time1, m_time2)) + "\n" +
         Gpp_TooltipTimeText(s, std::max(m_time1, m_time2)) + "\n" + Gpp_FormatValue(std::min(m_val1, m_val2), digits) +
         "\n" + Gpp_FormatValue(std::max(m_val1, m_val2), digits);
}

Gpp_Cursor CustomLine::cursor() {
  switch (m_mode) {
    case DragMode::Point1: return m_modeCursors[0];
    case DragMode::Point2: return m_modeCursors[1];
    case DragMode::Whole: return m_modeCursors[2];
    case DragMode::None: break;
  }
  return kCursorArrow;
}

void CustomLine::beginDrag(const Gpp_DragInfo& info) {
  Gpp_ChartObject::beginDrag(info);
  m_dragging = true;
}

bool CustomLine::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  // A step without pointer movement changes nothing and reports no change.
  if (info.x == info.lastX && info.y == info.lastY) return false;
  if (!dragAllowed(info) || m_mode == DragMode::None) return false;
  apply(info.bar, info.value);
  return true;
}

void CustomLine::apply(double bar, double value) {
  const Gpp_BarSeries* s = series();
  if (!s) return;
  switch (m_mode) {
    case DragMode::Point1:
      m_time1 = s->timeOfIndex(bar);
      m_val1 = value;
      break;
    case DragMode::Point2:
      m_time2 = s->timeOfIndex(bar);
      m_val2 = value;
      break;
    case DragMode::Whole: {
      // Whole bars, through the series: a line moved across a weekend keeps
      // its length in bars.
      const double dBar = bar - m_grabBar, dValue = value - m_grabValue;
      // Grabbed at bar 12 with the pointer now at 15, dBar is 3, and points on bars 10 and 20 take
      // the times of bars 13 and 23. The grab point then moves to 15, so the next step adds only
      // the further movement.
      m_time1 = s->timeOfIndex(m_bar1 + dBar);
      m_time2 = s->timeOfIndex(m_bar2 + dBar);
      m_val1 += dValue;
      m_val2 += dValue;
      m_grabBar = bar, m_grabValue = value;
      break;
    }
    case DragMode::None: return;
  }
  // The next step starts from the moved points, drawn or not.
  refreshBars();
}

bool CustomLine::endDrag(Gpp_GraphElement*, const Gpp_DragInfo&) {
  // The mode stays as it was; from here on a hit test may change it again.
  m_dragging = false;
  return false;
}

void CustomLine::moveLeft(double) {
  // Both times shift by the same amount: a nudge keeps the length in time, where a whole-line drag
  // keeps it in bars.
  const std::int32_t step = Gpp_TimeNudge(series());
  m_time1 -= step, m_time2 -= step;
  refreshBars();
}

void CustomLine::moveRight(double) {
  const std::int32_t step = Gpp_TimeNudge(series());
  m_time1 += step, m_time2 += step;
  refreshBars();
}

void CustomLine::moveUp(double) {
  // Only values change, so the bars need no refresh.
  const double step = Gpp_NudgeStep(m_pane);
  m_val1 += step, m_val2 += step;
}

void CustomLine::moveDown(double) {
  const double step = Gpp_NudgeStep(m_pane);
  m_val1 -= step, m_val2 -= step;
}

bool CustomLine::editProperties(EL_RunState*) {
  // The dialog works on copies, so a cancelled edit leaves the line as it was.
  Gpp_LinePoints points{m_val1, m_time1, m_val2, m_time2};
  Gpp_Pen pen = m_pen;
  std::int32_t prolong1 = m_isProlong1, prolong2 = m_isProlong2;
  if (!Gpp_ChartDialogs::editCLine(points, pen, prolong1, prolong2)) return false;
  m_pen = pen;
  // The next line drawn by hand or made from dates starts with this pen.
  Gpp_LastLinePen = pen;
  setPoints(points.time1, points.val1, points.time2, points.val2);
  m_isProlong1 = prolong1, m_isProlong2 = prolong2;
  return true;
}

void CustomLine::setPoints(std::int32_t time1, double val1, std::int32_t time2, double val2) {
  m_time1 = time1, m_val1 = val1;
  m_time2 = time2, m_val2 = val2;
  refreshBars();
}

std::string CustomLine::menuText() { return RuResString(364).GetText(); }

std::string CustomLine::displayName() { return RuResString(422).GetText(); }

std::string CustomLine::firstTimeText() { return Gpp_ListTimeText(std::min(m_time1, m_time2)); }

std::string CustomLine::lastTimeText() { return Gpp_ListTimeText(std::max(m_time1, m_time2)); }

// The names must match those the constructor from a tag reads: a value it cannot find becomes 0.
void CustomLine::writeAttributes(XML_Parser::Writer& w) {
  Gpp_ChartObject::writeAttributes(w);
  w.WriteDoubleElement("val1", m_val1);
  w.WriteIntElement("time1", m_time1);
  w.WriteDoubleElement("bar1", m_bar1);
  w.WriteDoubleElement("val2", m_val2);
  w.WriteIntElement("time2", m_time2);
  w.WriteDoubleElement("bar2", m_bar2);
  w.WriteIntElement("isProlong1", m_isProlong1);
  w.WriteIntElement("isProlong2", m_isProlong2);
}

void CustomLine::setBegin(const OleDateTime& date, double value) {
  m_val1 = value;
  if (const Gpp_BarSeries* s = series()) m_bar1 = Gpp_DateToBarIndex(*s, date, &m_time1);
}

void CustomLine::setEnd(const OleDateTime& date, double value) {
  m_val2 = value;
  if (const Gpp_BarSeries* s = series()) m_bar2 = Gpp_DateToBarIndex(*s, date, &m_time2);
}

double CustomLine::valueAt(const OleDateTime& date) {
  const Gpp_BarSeries* s = series();
  // Both points on one bar give no slope: 0, as for any other failure.
  if (!s || m_bar1 == m_bar2 || date.GetStatus() != OleDateTime::valid) return 0;
  const double b = Gpp_DateToBarIndex(*s, date);
  const double k = (m_val1 - m_val2) / (m_bar1 - m_bar2);
  // Follows the slope beyond both points, whatever the prolong flags say. Points (10, 100) and
  // (20, 200) give k = 10, so bar 15 yields 150 and bar 30 yields 300.
  return k * b + (m_val1 - m_bar1 * k);
}
