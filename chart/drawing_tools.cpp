/*
 * Turns a click into a chart object: the pixel is resolved to a pane and a time ruler, unmapped to
 * a bar and a value, and passed through createObject to the graph's factory, whose result is
 * handed over to the graph.
 */
#include "chart/drawing_tools.h"

#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"

namespace {

// Indexed by the numeric value of Gpp_ToolKind, so the order must follow the enum: TickPicker,
// value 3, gets 193.
constexpr Gpp_Cursor kToolCursors[kToolKindCount] = {355, 351, 356, 193, 1021, 1025, 1030, 1037};

}  // namespace

Gpp_DrawingTool::Gpp_DrawingTool(Gpp_PriceGraph& graph, Gpp_ToolKind kind)
    : Gpp_MouseTool(graph), m_priceGraph(graph), m_kind(kind), m_cursor(kToolCursors[static_cast<int>(kind)]) {}

bool Gpp_DrawingTool::mouseMove(Gpp_GraphElement*, int, int, std::string& tooltip, bool) {
  tooltip.clear();
  m_graph.setCursor(m_cursor);
  return false;
}

Gpp_GraphObject* Gpp_DrawingTool::place(int x, int y) {
  Gpp_ToolPoint point;
  point.pane = m_graph.paneAt(y);
  point.ruler = m_graph.timeRulerAt(x);
  if (!point.pane || !point.ruler) return nullptr;
  point.x = x, point.y = y;
  point.bar = point.ruler->unmap(x);
  point.value = point.pane->unmap(y);
  std::unique_ptr<Gpp_GraphObject> object = createObject(m_priceGraph, point);
  if (!object) return nullptr;
  Gpp_GraphObject* placed = object.get();
  // point.pane is read again here because createObject may have cleared it.
  m_graph.attachObject(point.pane, std::move(object));
  return placed;
}

std::unique_ptr<Gpp_GraphObject> Gpp_DrawingTool::createObject(Gpp_PriceGraph& graph, Gpp_ToolPoint& point) {
  return graph.createToolObject(m_kind, point);
}
