/*
 * Draws, hits, drags, edits and saves the two straight lines. A vertical line is anchored by its
 * time, and its bar index is worked out again from that time at each drawing; a horizontal line
 * holds just a value. Both share Gpp_LastLinePen: lines made with the drawing tool start with it,
 * and an accepted properties dialog replaces it.
 */
#include "chart/straight_lines.h"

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

// Replaces character by character, so the length stays the same and a "\r\n" pair becomes two
// spaces.
std::string Gpp_OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

VerticalLine::VerticalLine(Gpp_Graph* graph, double bar, const Gpp_DataSource* source, std::int32_t instrument)
    : Gpp_ChartObject(graph, Gpp_LastLinePen, instrument), m_source(source), m_bar(bar) {
  // Without a series the time stays 0.
  if (const Gpp_BarSeries* s = series()) m_time = s->timeOfIndex(bar);
}

VerticalLine::VerticalLine(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t time, const Gpp_DataSource* source)
    : Gpp_ChartObject(graph, pen, 0), m_source(source), m_time(time) {
  if (const Gpp_BarSeries* s = series()) m_bar = s->indexOfTime(time);
}

VerticalLine::VerticalLine(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_ChartObject(graph, e), m_source(source), m_time(e->GetInt("time", 0)), m_bar(e->GetDouble("bar", 0)) {}

// The value is not looked at, so the line can be hit at any height.
bool VerticalLine::hitTestImpl(const Gpp_HitPoint& p) { return std::fabs(p.bar - m_bar) < p.barTolerance; }

void VerticalLine::drawImpl(Gpp_DrawingContext& dc) {
  // A time's index can change when the source switches to another series, for instance from bars
  // to boxes, so the stored index is refreshed before use. Without a series the last index serves.
  if (const Gpp_BarSeries* s = series()) m_bar = s->indexOfTime(m_time);
  if (!dc.visibleRange().containsEither(m_bar)) return;
  const int x = static_cast<int>(dc.barToX(m_bar));
  const platform::gdi::RECT& cell = dc.clipRect();
  {
    // The block ends the guard's life before the handles and caption are drawn.
    Gpp_PenGuard pen(dc, m_pen);
    dc.hdc().MoveTo(x, cell.top);
    dc.hdc().LineTo(x, cell.bottom);
  }
  if (!m_selected) return;
  dc.drawHandle(x, cell.top, 3);
  dc.drawHandle(x, (cell.top + cell.bottom) / 2, 3);
  dc.drawHandle(x, cell.bottom, 3);
  // The caption once, in the bottom pane.
  if (!dc.isLastPane()) return;
  dc.selectLabelFont();
  const int height = dc.textExtent("X").cy;
  // Raised by one text height so that the caption ends at the pane's bottom edge; this fits a
  // single line of text, hence Gpp_OneLine.
  dc.hdc().TextOut(x + 3, cell.bottom - height, Gpp_OneLine(tooltipText()));
}

std::string VerticalLine::tooltipText() { return menuText() + "\n" + Gpp_TooltipTimeText(series(), m_time); }

bool VerticalLine::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  // Purely vertical movement changes nothing.
  if (info.x == info.lastX) return false;
  if (const Gpp_BarSeries* s = series()) {
    m_time = s->timeOfIndex(info.bar);
    // The index is read back from the time just stored, so that the two agree rather than keeping
    // the pointer's own position.
    m_bar = s->indexOfTime(m_time);
  }
  return true;
}

// Only the time moves, and the amount passed in is ignored; m_bar, which hit tests use, follows at
// the next drawing.
void VerticalLine::moveLeft(double) { m_time -= Gpp_TimeNudge(series()); }

void VerticalLine::moveRight(double) { m_time += Gpp_TimeNudge(series()); }

bool VerticalLine::editProperties(EL_RunState*) {
  // The dialog edits copies, so a refused dialog leaves the line and the shared pen as they were.
  std::int32_t time = m_time;
  Gpp_Pen pen = m_pen;
  if (!Gpp_ChartDialogs::editVLine(time, pen)) return false;
  m_time = time;
  m_pen = pen;
  Gpp_LastLinePen = pen;
  return true;
}

std::string VerticalLine::menuText() { return RuResString(363).GetText(); }

std::string VerticalLine::displayName() { return RuResString(421).GetText(); }

std::string VerticalLine::firstTimeText() { return Gpp_ListTimeText(m_time); }

void VerticalLine::writeAttributes(XML_Parser::Writer& w) {
  Gpp_ChartObject::writeAttributes(w);
  // The names must match those the constructor taking a tag reads.
  w.WriteIntElement("time", m_time);
  w.WriteDoubleElement("bar", m_bar);
}

HorizontalLine::HorizontalLine(Gpp_Graph* graph, double value, std::int32_t instrument)
    : Gpp_ChartObject(graph, Gpp_LastLinePen, instrument), m_value(value) {}

HorizontalLine::HorizontalLine(Gpp_Graph* graph, const Gpp_Pen& pen, double value)
    : Gpp_ChartObject(graph, pen, 0), m_value(value) {}

HorizontalLine::HorizontalLine(Gpp_Graph* graph, const XML_Parser::Tag* e)
    : Gpp_ChartObject(graph, e), m_value(e->GetDouble("val", 0)) {}

// Inclusive, unlike the vertical line's test: a pointer exactly at the tolerance still hits.
bool HorizontalLine::hitTestImpl(const Gpp_HitPoint& p) { return std::fabs(p.value - m_value) <= p.valueTolerance; }

void HorizontalLine::drawImpl(Gpp_DrawingContext& dc) {
  const int y = static_cast<int>(dc.valueToY(m_value));
  const platform::gdi::RECT& cell = dc.clipRect();
  {
    Gpp_PenGuard pen(dc, m_pen);
    dc.hdc().MoveTo(cell.left, y);
    dc.hdc().LineTo(cell.right, y);
  }
  if (!m_selected) return;
  dc.drawHandle(cell.left, y, 3);
  dc.drawHandle((cell.left + cell.right) / 2, y, 3);
  dc.drawHandle(cell.right, y, 3);
  dc.selectRulerFont();
  const std::string caption = Gpp_OneLine(tooltipText());
  // Right-aligned by its measured width: with the right edge at 500 and a caption 80 wide, the
  // text starts at 420.
  dc.hdc().TextOut(cell.right - dc.textExtent(caption).cx, y + 3, caption);
}

std::string HorizontalLine::tooltipText() {
  // Four decimals are used when the line belongs to no graph.
  return menuText() + "\n" + Gpp_FormatValue(m_value, m_graph ? m_graph->precision() : 4);
}

bool HorizontalLine::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  if (info.y == info.lastY || !dragAllowed(info)) return false;
  // The line takes the pointer's value outright instead of adding a difference, so no beginDrag
  // state is needed.
  m_value = info.value;
  return true;
}

// The step comes from the pane, not from the amount passed in.
void HorizontalLine::moveUp(double) { m_value += Gpp_NudgeStep(m_pane); }

void HorizontalLine::moveDown(double) { m_value -= Gpp_NudgeStep(m_pane); }

bool HorizontalLine::editProperties(EL_RunState*) {
  double value = m_value;
  Gpp_Pen pen = m_pen;
  if (!Gpp_ChartDialogs::editHLine(value, pen)) return false;
  m_value = value;
  m_pen = pen;
  Gpp_LastLinePen = pen;
  return true;
}

std::string HorizontalLine::menuText() { return RuResString(362).GetText(); }

std::string HorizontalLine::displayName() { return RuResString(420).GetText(); }

void HorizontalLine::writeAttributes(XML_Parser::Writer& w) {
  Gpp_ChartObject::writeAttributes(w);
  w.WriteDoubleElement("val", m_value);
}
