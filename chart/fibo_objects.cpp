/*
 * Draws, edits and stores trend lines with percentage levels. Each drawLevels first draws the base
 * line, then converts both points to pixels, derives a signed step of pixels per percent and
 * places each level and its label from it. Each editProperties hands copies to a dialog and writes
 * them back only when it is confirmed, ending in the shared applySheet. XML goes through the base
 * class first, then adds what the derived class owns. The last level pen is shared by all new
 * objects.
 */
#include "chart/fibo_objects.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_dialogs.h"
#include "chart/drawing_context.h"
#include "chart/object_helpers.h"
#include "chart/pen_font.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

Gpp_FiboObject::Gpp_FiboObject(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source,
                               std::int32_t instrument)
    : CustomLine(graph, bar, value, source, instrument), m_levelPen(Gpp_LastLevelPen) {}

Gpp_FiboObject::Gpp_FiboObject(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : CustomLine(graph, source, e) {
  m_levelPen.readXml(e->FindChild("FiboPen"));
  m_levels.readXml(e->FindChild("Levels"));
}

void Gpp_FiboObject::writeAttributes(XML_Parser::Writer& w) {
  CustomLine::writeAttributes(w);
  w.OpenElement("FiboPen");
  m_levelPen.writeXml(w);
  w.CloseElement("FiboPen");
  w.OpenElement("Levels");
  m_levels.writeXml(w);
  w.CloseElement("Levels");
}

void Gpp_FiboObject::applySheet(const Gpp_LinePoints& points, const Gpp_Pen& linePen, const Gpp_Pen& levelPen) {
  m_pen = linePen;
  m_levelPen = levelPen;
  // Only the level pen carries over to the next object; the next plain line
  // keeps the last line pen.
  Gpp_LastLevelPen = levelPen;
  // setPoints takes the time before the value for each point, whereas Gpp_LinePoints is filled
  // with the value first.
  setPoints(points.time1, points.val1, points.time2, points.val2);
}

// Sets only font, text colour, background mode and alignment. The pen for the lines comes from the
// Gpp_PenGuard each caller creates beforehand.
void Gpp_FiboObject::selectLevelStyle(Gpp_DrawingContext& dc, unsigned align) {
  dc.selectRulerFont();
  dc.setTextMode(m_levelPen.color, g::TRANSPARENT, align);
}

// ---- Retracement ----

FibonacciRetracement::FibonacciRetracement(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source,
                                           std::int32_t instrument)
    : Gpp_FiboObject(graph, bar, value, source, instrument), m_isContinuous(true) {
  setModeCursors(1027, 1027, 1026);
}

// A stored object without "isContinuous" gets limited lines, unlike a new one from the tool.
FibonacciRetracement::FibonacciRetracement(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_FiboObject(graph, source, e), m_isContinuous(e->GetChildBool("isContinuous", false)) {
  setModeCursors(1027, 1027, 1026);
}

void FibonacciRetracement::drawImpl(Gpp_DrawingContext& dc) { drawLevels(dc); }

bool FibonacciRetracement::drawLevels(Gpp_DrawingContext& dc) {
  drawLine(dc);
  const double xA = dc.barToX(m_bar1), xB = dc.barToX(m_bar2), xMin = std::min(xA, xB);
  const g::RECT& cell = dc.clipRect();
  // The levels start at the left point and run right, so none can show once that point reaches the
  // cell's right edge. The base line has been drawn by then.
  if (xMin >= cell.right) return false;
  // d is signed, so levels above 100 continue past point 1. With yA 100 and yB 300, d is -2: level
  // 50 lies at 200 and level 161.8 at -23.6.
  const double yA = dc.valueToY(m_val1), yB = dc.valueToY(m_val2), d = (yA - yB) / 100;
  Gpp_PenGuard pen(dc, m_levelPen);
  selectLevelStyle(dc, g::TA_RIGHT | g::TA_BOTTOM);
  // Limited lines are three times as long as the points are apart, cut at the cell's edge. From
  // xMin 100 with points 50 pixels apart they end at 250, or at 220 if the cell ends there.
  const double xEnd = m_isContinuous ? cell.right : std::min<double>(cell.right, xMin + 3 * std::fabs(xB - xA));
  const int xE = static_cast<int>(xEnd);
  for (const auto& [v, label] : m_levels.entries()) {
    const double y = yB + v * d;  // 0 at point 2's price, 100 at point 1's
    dc.moveTo(xMin, y);
    dc.lineTo(xE, y);
    // With right and bottom alignment the label ends where the line ends and stands on top of it.
    dc.textOut(xE, y, label);
  }
  return true;
}

bool FibonacciRetracement::editProperties(EL_RunState*) {
  // The dialog works on copies, so a false return leaves the object and the last level pen as they
  // were.
  Gpp_FiboLevels levels = m_levels;
  bool continuous = m_isContinuous;
  Gpp_LinePoints points{m_val1, m_time1, m_val2, m_time2};
  Gpp_Pen linePen = m_pen, levelPen = m_levelPen;
  if (!Gpp_ChartDialogs::editFiboRetr(levels, continuous, points, linePen, levelPen)) return false;
  m_levels = levels;
  m_isContinuous = continuous;
  applySheet(points, linePen, levelPen);
  return true;
}

std::string FibonacciRetracement::menuText() { return RuResString(393).GetText(); }

std::string FibonacciRetracement::displayName() { return RuResString(393).GetText(); }

void FibonacciRetracement::writeAttributes(XML_Parser::Writer& w) {
  Gpp_FiboObject::writeAttributes(w);
  w.WriteBoolElement("isContinuous", m_isContinuous);
}

// ---- Arcs ----

FibonacciArcs::FibonacciArcs(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source,
                             std::int32_t instrument)
    : Gpp_FiboObject(graph, bar, value, source, instrument), m_scale(1.0) {
  setModeCursors(1033, 1033, 1032);
}

FibonacciArcs::FibonacciArcs(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_FiboObject(graph, source, e), m_isEllipse(e->GetInt("isEllipse", 0)), m_scale(e->GetDouble("scale", 0)) {
  setModeCursors(1033, 1033, 1032);
}

void FibonacciArcs::drawImpl(Gpp_DrawingContext& dc) { drawLevels(dc); }

bool FibonacciArcs::drawLevels(Gpp_DrawingContext& dc) {
  drawLine(dc);
  const double xA = dc.barToX(m_bar1), xB = dc.barToX(m_bar2);
  if (std::min(xA, xB) >= dc.clipRect().right) return false;
  const double yA = dc.valueToY(m_val1), yB = dc.valueToY(m_val2);
  const double h = (xA - xB) / 100, l = (yA - yB) / 100;
  // Any of these being zero would lead to a division by zero below: h in the ratio o, and l or the
  // scale through an o of 0. Only the base line is drawn then.
  if (h == 0 || l == 0 || m_scale == 0) return true;
  // s: the side of point 1 (-1 above point 2 on the screen); o: the ratio
  // of the vertical to the horizontal radius.
  const double s = l < 0 ? -1 : 1, o = std::fabs(l / h) * m_scale;
  Gpp_PenGuard pen(dc, m_levelPen);
  // Without the null brush, full ellipses would be filled and cover the chart beneath.
  dc.selectStockObject(g::NULL_BRUSH);
  selectLevelStyle(dc, g::TA_RIGHT | g::TA_BOTTOM);
  for (const auto& [v, label] : m_levels.entries()) {
    // a and b are the offsets from point 2 to the spot the curve must pass through. With h 2, l 1
    // and scale 1, o is 0.5; level 50 gives a 100 and b 50, so w is about 141.4 and r about 70.7.
    const double a = h * v, b = l * v;
    // Through point 2 + v% of (point 1 - point 2), whatever the scale.
    const double w = std::sqrt(a * a + b * b / (o * o)), r = o * w;
    // When point 1 is lower on the screen, s is 1 and the arc runs from the left end through the
    // bottom to the right. With s -1 the ends swap and it runs over the top.
    if (m_isEllipse)
      dc.ellipse(xB - w, yB - r, xB + w, yB + r);
    else  // counter-clockwise from start to end: the half on point 1's side
      dc.arc(xB - w, yB - r, xB + w, yB + r, xB - s * w, yB, xB + s * w, yB);
    // The label sits at the curve's furthest point above or below point 2, on point 1's side, for
    // full ellipses too.
    dc.textOut(xB, yB + s * r, label);
  }
  return true;
}

bool FibonacciArcs::editProperties(EL_RunState*) {
  Gpp_FiboLevels levels = m_levels;
  std::int32_t isEllipse = m_isEllipse;
  double scale = m_scale;
  Gpp_LinePoints points{m_val1, m_time1, m_val2, m_time2};
  Gpp_Pen linePen = m_pen, levelPen = m_levelPen;
  if (!Gpp_ChartDialogs::editFiboArcs(levels, isEllipse, scale, points, linePen, levelPen)) return false;
  m_levels = levels;
  m_isEllipse = isEllipse;
  m_scale = scale;
  applySheet(points, linePen, levelPen);
  return true;
}

std::string FibonacciArcs::menuText() { return RuResString(411).GetText(); }

std::string FibonacciArcs::displayName() { return RuResString(406).GetText(); }

void FibonacciArcs::writeAttributes(XML_Parser::Writer& w) {
  Gpp_FiboObject::writeAttributes(w);
  w.WriteIntElement("isEllipse", m_isEllipse);
  // The XML constructor reads this same name; if the two differed, the scale would load as 0 and
  // no arcs would be drawn.
  w.WriteDoubleElement("scale", m_scale);
}

// ---- Fan ----

FibonacciFan::FibonacciFan(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source,
                           std::int32_t instrument)
    : Gpp_FiboObject(graph, bar, value, source, instrument) {
  setModeCursors(1034, 1034, 1035);
}

FibonacciFan::FibonacciFan(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_FiboObject(graph, source, e) {
  setModeCursors(1034, 1034, 1035);
}

void FibonacciFan::drawImpl(Gpp_DrawingContext& dc) { drawLevels(dc); }

bool FibonacciFan::drawLevels(Gpp_DrawingContext& dc) {
  drawLine(dc);
  const double xA = dc.barToX(m_bar1), xB = dc.barToX(m_bar2), dx = xB - xA;
  const g::RECT& cell = dc.clipRect();
  // Points on one bar give no slope, since dx is the divisor below, so only the base line is
  // drawn.
  if (std::min(xA, xB) >= cell.right || dx == 0) return false;
  const double yA = dc.valueToY(m_val1), yB = dc.valueToY(m_val2), step = (yB - yA) / 100;
  {
    // The block ends this guard's life before the guard for m_pen is created.
    Gpp_PenGuard pen(dc, m_levelPen);
    // Labels start at point 2's x and extend away from point 1. They stand above the ray's point
    // when point 2 is lower on the screen and below it otherwise, which keeps rays of positive
    // levels from running through their own labels.
    selectLevelStyle(dc, (step > 0 ? g::TA_BOTTOM : g::TA_TOP) | (dx > 0 ? g::TA_LEFT : g::TA_RIGHT));
    const double xE = dx > 0 ? cell.right : cell.left;
    for (const auto& [v, label] : m_levels.entries()) {
      const double m = step * v, slope = m / dx;
      dc.moveTo(xA, yA);
      // The ray crosses point 2's x at v percent of the height difference and continues to the
      // cell's edge. From (100, 300) to (200, 200), level 50 has slope -0.5: it passes (200, 250),
      // where its label goes, and reaches y 150 at x 400.
      dc.lineTo(xE, yA + slope * (xE - xA));
      dc.textOut(xB, yA + m, label);
    }
  }
  // The base segment again, over the rays.
  Gpp_PenGuard pen(dc, m_pen);
  // The ray of level 100 runs through point 2 and would otherwise hide the segment under the level
  // pen.
  dc.line(xA, yA, xB, yB);
  return true;
}

// The fan has no settings of its own beyond levels, points and pens, so it needs no
// writeAttributes override.
bool FibonacciFan::editProperties(EL_RunState*) {
  Gpp_FiboLevels levels = m_levels;
  Gpp_LinePoints points{m_val1, m_time1, m_val2, m_time2};
  Gpp_Pen linePen = m_pen, levelPen = m_levelPen;
  if (!Gpp_ChartDialogs::editFiboFan(levels, points, linePen, levelPen)) return false;
  m_levels = levels;
  applySheet(points, linePen, levelPen);
  return true;
}

std::string FibonacciFan::menuText() { return RuResString(412).GetText(); }

std::string FibonacciFan::displayName() { return RuResString(409).GetText(); }
