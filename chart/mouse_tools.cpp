/*
 * Turns raw mouse events into calls on graph elements. The hover tool sets cursor and tooltip and
 * may clone the selected object on button down. The drag tool must be started first: start fixes
 * the element, ruler and pane, and each later event refills one shared Gpp_DragInfo before the
 * element sees it.
 */
#include "chart/mouse_tools.h"

#include "chart/graph.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"

bool Gpp_HoverTool::mouseMove(Gpp_GraphElement* hit, int, int, std::string& tooltip, bool ctrl) {
  if (!hit) return false;
  m_graph.setCursor(ctrl ? hit->copyCursor() : hit->cursor());
  tooltip = hit->tooltipText();
  return false;
}

void Gpp_HoverTool::start(Gpp_GraphElement* element, int, int) {
  if (element) m_graph.setCursor(element->cursor());
}

Gpp_GraphElement* Gpp_HoverTool::mouseDown(Gpp_GraphElement* hit, int, int, bool ctrl) {
  Gpp_GraphObject* selected = m_graph.selected();
  if (ctrl && selected) {
    // The copy stays where the object was; the object itself is dragged.
    if (auto copy = selected->clone()) m_graph.addObjectToPaneOf(std::move(copy), selected);
  }
  return hit;
}

void Gpp_DragTool::fill(int x, int y) {
  m_info.startX = m_startX, m_info.startY = m_startY;
  m_info.lastX = m_x, m_info.lastY = m_y;
  m_info.x = x, m_info.y = y;
  m_info.bar = m_ruler ? m_ruler->unmap(x) : 0;
  m_info.value = m_pane ? m_pane->unmap(y) : 0;
  // A turn needs two strict moves in opposite directions: x going 10, 15, 12 reports one at 12,
  // while 10, 15, 15 does not.
  m_info.xReversed = (m_previousX < m_x && x < m_x) || (m_x < m_previousX && m_x < x);
  m_info.yReversed = (m_previousY < m_y && y < m_y) || (m_y < m_previousY && m_y < y);
}

void Gpp_DragTool::start(Gpp_GraphElement* element, int x, int y) {
  m_element = element;
  // A null element stays stored, so mouseMove shows the "no" cursor until the next start.
  if (!element) return;
  m_graph.setCursor(element->dragCursor());
  // Equal positions keep the first fill from reporting a turn.
  m_startX = m_x = m_previousX = x;
  m_startY = m_y = m_previousY = y;
  // Ruler and pane are looked up once, so bar and value keep their scale when the mouse strays
  // over another pane.
  m_ruler = m_graph.timeRulerAt(x);
  m_pane = m_graph.paneAt(y);
  fill(x, y);
  element->beginDrag(m_info);
}

bool Gpp_DragTool::mouseMove(Gpp_GraphElement* hit, int x, int y, std::string& tooltip, bool) {
  if (!m_element) {
    m_graph.setCursor(kCursorNo);
    return false;
  }
  m_graph.setCursor(m_element->dragCursor());
  fill(x, y);
  const bool result = m_element->drag(hit, m_info);
  // Shift the history only after drag, since fill needs the old positions, and save m_x before it
  // is overwritten.
  m_previousX = m_x, m_previousY = m_y;
  m_x = x, m_y = y;
  tooltip.clear();
  return result;
}

bool Gpp_DragTool::mouseUp(Gpp_GraphElement* hit, int x, int y) {
  if (!m_element) return false;
  fill(x, y);
  return m_element->endDrag(hit, m_info);
}
