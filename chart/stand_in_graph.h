#pragma once
// A graph with plain factories and a rectangle object, used where the
// price graph and the real drawing objects are not wanted: the probe's
// "chart graph" and the graph tests.
#include <memory>
#include <string>

#include "chart/data_source.h"
#include "chart/drawing_context.h"
#include "chart/graph.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"

class Gpp_StandInGraph : public Gpp_Graph {
 public:
  // One time ruler over the source's bars and one main pane.
  explicit Gpp_StandInGraph(const Gpp_DataSource* source);
  std::unique_ptr<TimeRuler> createTimeRuler() override;
  std::unique_ptr<PriceRuler> createPane() override;
  std::unique_ptr<Gpp_DrawingContext> createDrawingContext(const Gpp_ColorScheme& scheme) override;

 private:
  const Gpp_DataSource* m_source;
};

// Bars b1..b2 by values v1..v2, drawn as a rectangle; dragging moves it.
class Gpp_BoxObject : public Gpp_SystemObject {
 public:
  Gpp_BoxObject(Gpp_Graph* graph, std::string name, double b1, double b2, double v1, double v2);
  Gpp_BoxObject(const Gpp_BoxObject& other) = default;

  bool editProperties(EL_RunState*) override { return false; }
  bool hitTest(const Gpp_HitPoint& point) override;
  Gpp_Cursor cursor() override { return kCursorSizeAll; }
  void beginDrag(const Gpp_DragInfo& info) override;
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  Gpp_Interval barRange() override { return Gpp_Interval(m_b1, m_b2, true); }
  Gpp_Interval valueRange(const Gpp_Interval&) override { return Gpp_Interval(m_v1, m_v2, true); }
  void draw(Gpp_DrawingContext& dc) override;
  void onDataUpdate(EL_RunState*) override { ++updates; }
  void onDataReload(EL_RunState*) override {}
  void moveLeft(double amount) override { m_b1 -= amount, m_b2 -= amount; }
  void moveRight(double amount) override { m_b1 += amount, m_b2 += amount; }
  void moveUp(double amount) override { m_v1 += amount, m_v2 += amount; }
  void moveDown(double amount) override { m_v1 -= amount, m_v2 -= amount; }
  std::unique_ptr<Gpp_GraphObject> clone() override;
  bool isDeletable() override { return m_deletable; }
  std::string displayName() override { return m_name; }
  std::string descriptionText() override { return m_name; }
  std::string classKey() override { return "Box"; }
  void writeAttributes(XML_Parser::Writer&) override {}

  const std::string& name() const { return m_name; }
  void setName(std::string name) { m_name = std::move(name); }
  void setCloneable(bool cloneable) { m_cloneable = cloneable; }
  void setDeletable(bool deletable) { m_deletable = deletable; }
  double b1() const { return m_b1; }
  double v1() const { return m_v1; }
  int updates = 0;

 private:
  std::string m_name;
  double m_b1, m_b2, m_v1, m_v2;
  bool m_cloneable = false;
  bool m_deletable = true;
  double m_dragBar = 0, m_dragValue = 0;
};
