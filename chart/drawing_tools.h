#pragma once
// The object-creating mouse tools of a price graph. A drawing tool shows
// its cursor over the chart and, on the first click, has the graph create
// its object at the clicked bar and value and puts it into the clicked pane.
#include <memory>

#include "chart/mouse_tools.h"

class Gpp_PriceGraph;
class PriceRuler;
class TimeRuler;

enum class Gpp_ToolKind { VerticalLine, HorizontalLine, Line, TickPicker, Text, FibonacciRetracement, FibonacciArcs, FibonacciFan };
constexpr int kToolKindCount = 8;

// Where a tool was clicked. A factory may clear the pane: the object then
// belongs to no pane and is drawn across all of them.
struct Gpp_ToolPoint {
  PriceRuler* pane = nullptr;
  TimeRuler* ruler = nullptr;
  int x = 0;
  int y = 0;
  double bar = 0;    // the time ruler's unmap(x), fractional
  double value = 0;  // the pane's unmap(y)
};

class Gpp_DrawingTool : public Gpp_MouseTool {
 public:
  Gpp_DrawingTool(Gpp_PriceGraph& graph, Gpp_ToolKind kind);

  // Empties the tooltip and shows the tool's cursor.
  bool mouseMove(Gpp_GraphElement* hit, int x, int y, std::string& tooltip, bool ctrl) override;
  Gpp_GraphElement* mouseDown(Gpp_GraphElement*, int x, int y, bool) override { return place(x, y); }
  bool isCreatingTool() override { return true; }

  // The new object, attached to the clicked pane; null off the panes or
  // the time rulers, or when the graph makes no object of this kind.
  Gpp_GraphObject* place(int x, int y);
  virtual std::unique_ptr<Gpp_GraphObject> createObject(Gpp_PriceGraph& graph, Gpp_ToolPoint& point);

  Gpp_ToolKind kind() const { return m_kind; }
  Gpp_Cursor toolCursor() const { return m_cursor; }

 private:
  Gpp_PriceGraph& m_priceGraph;
  Gpp_ToolKind m_kind;
  Gpp_Cursor m_cursor;
};
