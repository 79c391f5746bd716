#pragma once
// The mouse tools of a graph: the hover tool (cursors, tooltips,
// Ctrl-copy), the drag tool (feeds the dragged element between button down
// and up) and the base of the object-creating tools. Coordinates are
// relative to the graph's top-left corner.
#include <string>

#include "chart/graph_element.h"

class Gpp_Graph;
class TimeRuler;

class Gpp_MouseTool {
 public:
  explicit Gpp_MouseTool(Gpp_Graph& graph) : m_graph(graph) {}
  virtual ~Gpp_MouseTool() = default;
  virtual bool mouseUp(Gpp_GraphElement* hit, int x, int y) { return false; }
  virtual bool mouseMove(Gpp_GraphElement* hit, int x, int y, std::string& tooltip, bool ctrl) { return false; }
  virtual void start(Gpp_GraphElement* element, int x, int y) {}
  virtual Gpp_GraphElement* mouseDown(Gpp_GraphElement* hit, int x, int y, bool ctrl) { return hit; }
  virtual bool isCreatingTool() { return false; }

 protected:
  Gpp_Graph& m_graph;
};

class Gpp_HoverTool : public Gpp_MouseTool {
 public:
  using Gpp_MouseTool::Gpp_MouseTool;
  bool mouseMove(Gpp_GraphElement* hit, int x, int y, std::string& tooltip, bool ctrl) override;
  void start(Gpp_GraphElement* element, int x, int y) override;
  // Ctrl on a selected object leaves a copy of it in place.
  Gpp_GraphElement* mouseDown(Gpp_GraphElement* hit, int x, int y, bool ctrl) override;
};

class Gpp_DragTool : public Gpp_MouseTool {
 public:
  using Gpp_MouseTool::Gpp_MouseTool;
  void start(Gpp_GraphElement* element, int x, int y) override;
  bool mouseMove(Gpp_GraphElement* hit, int x, int y, std::string& tooltip, bool ctrl) override;
  bool mouseUp(Gpp_GraphElement* hit, int x, int y) override;
  Gpp_GraphElement* element() const { return m_element; }
  // The element stops being dragged (it is being deleted).
  void forget(const Gpp_GraphElement* element) {
    if (m_element == element) m_element = nullptr;
  }
  // The rulers and panes are being replaced: nothing is dragged.
  void reset() { m_element = nullptr, m_ruler = nullptr, m_pane = nullptr; }
  // The pane is being removed.
  void forgetPane(const PriceRuler* pane) {
    if (m_pane == pane) m_pane = nullptr;
  }

 private:
  void fill(int x, int y);

  Gpp_GraphElement* m_element = nullptr;
  int m_startX = 0, m_startY = 0;
  int m_x = 0, m_y = 0;
  int m_previousX = 0, m_previousY = 0;
  Gpp_DragInfo m_info;
  TimeRuler* m_ruler = nullptr;
  PriceRuler* m_pane = nullptr;
};
