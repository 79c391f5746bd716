#pragma once
// A pane of the chart and its value axis: the value scale of everything
// drawn in the pane (fitted to the objects, or fixed by the user), rounded
// label steps, the value strip at the pane's right, and its XML element.
#include <functional>
#include <vector>

#include "chart/axis_strip.h"

class PriceRuler : public Gpp_VerticalAxisStrip {
 public:
  explicit PriceRuler(Gpp_Graph* graph);
  // From a "PriceRuler" element.
  PriceRuler(Gpp_Graph* graph, const XML_Parser::Tag* element);

  bool editProperties(EL_RunState* runState) override;
  Gpp_Cursor cursor() override { return 350; }
  Gpp_Cursor dragCursor() override { return 1020; }
  // Up widens the value range, down narrows it; the scale is then manual.
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  // "PriceRuler" with "id" = the pane's position in the graph.
  void saveXML(XML_Parser::Writer& writer) override;
  void makeTransform() override;
  void layoutGrid(Gpp_DrawingContext& dc) override;
  void draw(Gpp_DrawingContext& dc) override;
  void resetRange() override;

  // Called on every pane before the time axis scrolls: a pane that is not
  // fixed fits its scale again.
  void releaseScale();

  // The rounded label step for a raw step, and its decimal exponent: 1, 2,
  // 5 x 10^e at or above the raw step (0.5, 0.2, 0.1, 0.05 ... down to
  // 10^-9 below 1).
  static double niceStep(double raw, int& exponent);

  void setFixed(bool fixed);
  bool isFixed() const { return m_isFixed != 0; }
  bool isManualScale() const { return m_manualScale; }
  void setManualScale(bool manual) { m_manualScale = manual; }
  bool primaryRange() const { return m_primaryRange; }
  void setPrimaryRange(bool mark) { m_primaryRange = mark; }
  int objectCount() const { return m_objectCount; }
  void addObjectRef() { ++m_objectCount; }
  void releaseObjectRef() { --m_objectCount; }
  void clearObjectRefs() { m_objectCount = 0; }

  int decimals() const { return m_decimals; }
  double labelStep() const { return m_labelStep; }
  double firstLabelValue() const { return m_firstLabelValue; }
  // Where the label walk started: the scope's lower end cut to 10^(e+1).
  double startValue() const { return m_startValue; }
  const std::vector<int>& labelPositions() const { return m_labels; }
  // The text of label i as drawn.
  std::string labelText(std::size_t i) const;
  // The strip width its labels need: the tick, the gap before the text,
  // the widest label and a tick's room after it (0 without labels).
  int labelsWidth(Gpp_DrawingContext& dc) const;

  // The properties dialog, installed by the GUI: edits the scope's ends and
  // the fixed flag; true on OK.
  static void setPropertiesEditor(std::function<bool(double& lower, double& upper, bool& fixed)> editor);

 private:
  int m_objectCount = 0;
  int m_tickLength = 4;
  bool m_manualScale = false;
  int m_isFixed = 0;
  double m_dragZoom = 1.1;
  int m_decimals = 4;
  bool m_allPositive = false;
  double m_firstLabelValue = 0;
  double m_labelStep = 0;
  double m_startValue = 0;
  bool m_primaryRange = false;
  std::vector<int> m_labels;
};
