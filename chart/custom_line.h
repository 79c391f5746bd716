#pragma once
// The two-point trend line: a segment between two (time, price) points,
// optionally prolonged to the left and the right edge of the pane; either
// end or the whole line can be dragged. The base of the Fibonacci objects.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "chart/data_source.h"
#include "chart/graph_element.h"
#include "foundation/ole_date_time.h"

class CustomLine : public Gpp_ChartObject {
 public:
  // What a drag moves.
  enum class DragMode { None, Point1, Point2, Whole };

  // Both ends at the click with the last line pen; the creating drag moves
  // point 2 (the drawing tool).
  CustomLine(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source, std::int32_t instrument);
  // Between two local date-times, shown on every chart (the script's
  // trend line).
  CustomLine(Gpp_Graph* graph, const OleDateTime& date1, double value1, const OleDateTime& date2, double value2,
             const Gpp_DataSource* source);
  // The older layout of the chart's XML.
  CustomLine(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t time1, double val1, std::int32_t time2, double val2,
             const Gpp_DataSource* source);
  // "instrument", "Pen", then the points and the prolong flags.
  CustomLine(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  // Points, pen and flags; nothing of a drawing or a drag.
  CustomLine(const CustomLine& other);

  bool hitTestImpl(const Gpp_HitPoint& point) override;
  Gpp_Interval valueRangeImpl(const Gpp_Interval& visibleBars) override;
  void drawImpl(Gpp_DrawingContext& dc) override;
  std::string tooltipText() override;
  Gpp_Cursor cursor() override;
  Gpp_Cursor copyCursor() override { return 1016; }
  Gpp_Cursor dragCursor() override { return cursor(); }
  void beginDrag(const Gpp_DragInfo& info) override;
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  bool endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void moveLeft(double) override;
  void moveRight(double) override;
  void moveUp(double) override;
  void moveDown(double) override;
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<CustomLine>(*this); }
  std::int32_t classId() override { return 5; }
  std::string classKey() override { return "CustomLine"; }
  std::string menuText() override;
  std::string displayName() override;
  std::string firstTimeText() override;
  std::string lastTimeText() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  // What the script words call.
  void setBegin(const OleDateTime& date, double value);
  void setEnd(const OleDateTime& date, double value);
  // The line through both points at a date's bar; 0 when the date cannot
  // be converted or both points lie on one bar.
  double valueAt(const OleDateTime& date);

  double val1() const { return m_val1; }
  double val2() const { return m_val2; }
  std::int32_t time1() const { return m_time1; }
  std::int32_t time2() const { return m_time2; }
  double bar1() const { return m_bar1; }
  double bar2() const { return m_bar2; }
  bool prolong1() const { return m_isProlong1 != 0; }
  bool prolong2() const { return m_isProlong2 != 0; }
  void setProlong(bool left, bool right) { m_isProlong1 = left, m_isProlong2 = right; }
  // Both points at times (seconds) and values; the bars follow.
  void setPoints(std::int32_t time1, double val1, std::int32_t time2, double val2);
  DragMode dragMode() const { return m_mode; }

 protected:
  const Gpp_BarSeries* series() const { return m_source ? m_source->series() : nullptr; }
  // The bars of both times, from the series.
  void refreshBars();
  // Draws the line; false when nothing was drawn.
  bool drawLine(Gpp_DrawingContext& dc);
  // The cursors of the point and whole-line modes (the Fibonacci objects
  // have their own).
  void setModeCursors(Gpp_Cursor point1, Gpp_Cursor point2, Gpp_Cursor whole) { m_modeCursors = {point1, point2, whole}; }

  const Gpp_DataSource* m_source;
  double m_val1 = 0, m_val2 = 0;
  std::int32_t m_time1 = 0, m_time2 = 0;
  double m_bar1 = 0, m_bar2 = 0;
  std::int32_t m_isProlong1 = 0, m_isProlong2 = 0;
  // The segment as last drawn, prolongations included (the body's hit
  // test).
  double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;

 private:
  void apply(double bar, double value);

  DragMode m_mode = DragMode::None;
  std::array<Gpp_Cursor, 3> m_modeCursors{347, 347, 346};
  double m_grabBar = 0, m_grabValue = 0;
  bool m_dragging = false;
};
