#pragma once
// The vertical line (a moment in time, drawn across every pane) and the
// horizontal line (a price level in one pane).
#include <cstdint>
#include <memory>
#include <string>

#include "chart/data_source.h"
#include "chart/graph_element.h"

class VerticalLine : public Gpp_ChartObject {
 public:
  // At a bar, with the last line pen (the drawing tool).
  VerticalLine(Gpp_Graph* graph, double bar, const Gpp_DataSource* source, std::int32_t instrument);
  // At a time with a pen (the older layout of the chart's XML).
  VerticalLine(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t time, const Gpp_DataSource* source);
  // "instrument", "Pen", "time", "bar".
  VerticalLine(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  VerticalLine(const VerticalLine&) = default;

  bool hitTestImpl(const Gpp_HitPoint& point) override;
  Gpp_Interval valueRangeImpl(const Gpp_Interval&) override { return {}; }
  void drawImpl(Gpp_DrawingContext& dc) override;
  std::string tooltipText() override;
  Gpp_Cursor cursor() override { return 349; }
  Gpp_Cursor copyCursor() override { return 1017; }
  Gpp_Cursor dragCursor() override { return 1019; }
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void moveLeft(double) override;
  void moveRight(double) override;
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<VerticalLine>(*this); }
  std::int32_t classId() override { return 3; }
  std::string classKey() override { return "VerticalLine"; }
  std::string menuText() override;
  std::string displayName() override;
  std::string firstTimeText() override;
  std::string lastTimeText() override { return firstTimeText(); }
  void writeAttributes(XML_Parser::Writer& writer) override;

  std::int32_t time() const { return m_time; }
  void setTime(std::int32_t time) { m_time = time; }
  double bar() const { return m_bar; }

 private:
  const Gpp_BarSeries* series() const { return m_source ? m_source->series() : nullptr; }

  const Gpp_DataSource* m_source;
  std::int32_t m_time = 0;
  double m_bar = 0;  // of the time, at the last drawing
};

class HorizontalLine : public Gpp_ChartObject {
 public:
  // With the last line pen (the drawing tool).
  HorizontalLine(Gpp_Graph* graph, double value, std::int32_t instrument);
  // The older layout of the chart's XML.
  HorizontalLine(Gpp_Graph* graph, const Gpp_Pen& pen, double value);
  // "instrument", "Pen", "val".
  HorizontalLine(Gpp_Graph* graph, const XML_Parser::Tag* element);
  HorizontalLine(const HorizontalLine&) = default;

  bool hitTestImpl(const Gpp_HitPoint& point) override;
  // Always the value: the pane's own scale keeps the line in sight.
  Gpp_Interval valueRangeImpl(const Gpp_Interval&) override { return Gpp_Interval(m_value, m_value); }
  void drawImpl(Gpp_DrawingContext& dc) override;
  std::string tooltipText() override;
  Gpp_Cursor cursor() override { return 1013; }
  Gpp_Cursor copyCursor() override { return 1018; }
  Gpp_Cursor dragCursor() override { return 1020; }
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  // Left and Right move the line up and down as Up and Down do.
  void moveLeft(double amount) override { moveUp(amount); }
  void moveRight(double amount) override { moveDown(amount); }
  void moveUp(double) override;
  void moveDown(double) override;
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<HorizontalLine>(*this); }
  std::int32_t classId() override { return 4; }
  std::string classKey() override { return "HorizontalLine"; }
  std::string menuText() override;
  std::string displayName() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  double value() const { return m_value; }
  void setValue(double value) { m_value = value; }

 private:
  double m_value = 0;
};

// A selected object's caption as drawn: the tooltip on one line.
std::string Gpp_OneLine(std::string text);
