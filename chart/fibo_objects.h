#pragma once
// The Fibonacci objects: trend lines that also draw percentage levels
// between their two points with a pen of their own. The retracement draws
// them as horizontal lines, the arcs as (half-)ellipses around point 2, the
// fan as rays from point 1. Points, hit test, drags, nudges and tooltips are
// the trend line's.
#include <cstdint>
#include <memory>
#include <string>

#include "chart/chart_dialogs.h"
#include "chart/custom_line.h"
#include "chart/fibo_levels.h"

class Gpp_FiboObject : public CustomLine {
 public:
  const Gpp_Pen& levelPen() const { return m_levelPen; }
  void setLevelPen(const Gpp_Pen& pen) { m_levelPen = pen; }
  const Gpp_FiboLevels& levels() const { return m_levels; }
  Gpp_FiboLevels& levels() { return m_levels; }

  // The trend line's children, then "FiboPen" and "Levels".
  void writeAttributes(XML_Parser::Writer& writer) override;

 protected:
  // The drawing tool's: the trend line's, the last level pen and the
  // standard levels.
  Gpp_FiboObject(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source, std::int32_t instrument);
  // The trend line's children, "FiboPen" and "Levels"; either missing gives
  // the default pen and the standard levels.
  Gpp_FiboObject(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  Gpp_FiboObject(const Gpp_FiboObject& other) = default;

  // What a confirmed sheet gives back: the points, the line pen and the
  // level pen (which also becomes the last level pen).
  void applySheet(const Gpp_LinePoints& points, const Gpp_Pen& linePen, const Gpp_Pen& levelPen);
  // The level pen, the ruler font and the level pen's colour for texts,
  // transparent, with the alignment.
  void selectLevelStyle(Gpp_DrawingContext& dc, unsigned align);

  Gpp_Pen m_levelPen;
  Gpp_FiboLevels m_levels;
};

class FibonacciRetracement : public Gpp_FiboObject {
 public:
  // Continuous when new.
  FibonacciRetracement(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source,
                       std::int32_t instrument);
  // "isContinuous" true only for the text "true".
  FibonacciRetracement(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  FibonacciRetracement(const FibonacciRetracement& other) = default;

  void drawImpl(Gpp_DrawingContext& dc) override;
  Gpp_Cursor copyCursor() override { return 1029; }
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<FibonacciRetracement>(*this); }
  std::int32_t classId() override { return 8; }
  std::string classKey() override { return "FibonacciRetracement"; }
  std::string menuText() override;
  std::string displayName() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  bool isContinuous() const { return m_isContinuous; }
  void setContinuous(bool on) { m_isContinuous = on; }
  // Draws line and levels; false when the levels lie right of the pane.
  bool drawLevels(Gpp_DrawingContext& dc);

 private:
  bool m_isContinuous = false;
};

class FibonacciArcs : public Gpp_FiboObject {
 public:
  // Half-ellipses, scale 1, when new.
  FibonacciArcs(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source, std::int32_t instrument);
  // "isEllipse" (0) and "scale" (0: no arcs).
  FibonacciArcs(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  FibonacciArcs(const FibonacciArcs& other) = default;

  void drawImpl(Gpp_DrawingContext& dc) override;
  Gpp_Cursor copyCursor() override { return 1031; }
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<FibonacciArcs>(*this); }
  std::int32_t classId() override { return 9; }
  std::string classKey() override { return "FibonacciArcs"; }
  std::string menuText() override;
  std::string displayName() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  bool isEllipse() const { return m_isEllipse != 0; }
  double scale() const { return m_scale; }
  void setEllipse(bool on) { m_isEllipse = on; }
  void setScale(double scale) { m_scale = scale; }
  // Draws line and arcs; false when the points lie right of the pane.
  bool drawLevels(Gpp_DrawingContext& dc);

 private:
  std::int32_t m_isEllipse = 0;
  double m_scale = 0;
};

class FibonacciFan : public Gpp_FiboObject {
 public:
  FibonacciFan(Gpp_Graph* graph, double bar, double value, const Gpp_DataSource* source, std::int32_t instrument);
  FibonacciFan(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  FibonacciFan(const FibonacciFan& other) = default;

  void drawImpl(Gpp_DrawingContext& dc) override;
  Gpp_Cursor copyCursor() override { return 1036; }
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<FibonacciFan>(*this); }
  std::int32_t classId() override { return 10; }
  std::string classKey() override { return "FibonacciFan"; }
  std::string menuText() override;
  std::string displayName() override;

  // Draws line and rays; false when the points share one bar or lie right
  // of the pane.
  bool drawLevels(Gpp_DrawingContext& dc);
};
