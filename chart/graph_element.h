#pragma once
// The chart object model: everything drawn in a chart that the mouse can
// touch is a graph element. Rect elements (the graph, rulers, splitters)
// own a strip of pixels; graph objects (price chart, drawing objects,
// indicators, strategies...) belong to a pane and a graph and may be owned
// by another object; system objects are written to the chart's XML;
// instrument objects show only on charts of their instrument; chart objects
// carry a pen.
#include <cstdint>
#include <memory>
#include <string>

#include "chart/bars/interval.h"
#include "platform/gdi/gdi_types.h"

namespace script {
class EL_RunState;
}  // namespace script
using script::EL_RunState;
class Gpp_DrawingContext;
class Gpp_Graph;
class PriceRuler;
namespace XML_Parser {
class Writer;
class Tag;
}  // namespace XML_Parser

// Cursors are ids: the standard ones, or the program's cursor resources.
using Gpp_Cursor = int;
constexpr Gpp_Cursor kCursorArrow = 32512;
constexpr Gpp_Cursor kCursorNo = 32648;
constexpr Gpp_Cursor kCursorSizeAll = 32646;
constexpr Gpp_Cursor kCursorSizeWE = 32644;
constexpr Gpp_Cursor kCursorSizeNS = 32645;

// left, top, width, height in pixels.
struct Gpp_Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Gpp_Rect&) const = default;
  bool containsX(int x) const { return left <= x && x < left + width; }
  bool containsY(int y) const { return top <= y && y < top + height; }
  bool contains(int x, int y) const { return containsX(x) && containsY(y); }
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  int midY() const { return top + height / 2; }
  void setHeight(int h) { height = h; }
  // Only when b lies below the top.
  void setBottom(int b) {
    if (b > top) height = b - top;
  }
  // Only when x lies right of the left edge.
  void setRight(int x) {
    if (x > left) width = x - left;
  }
  void setOrigin(int l, int t) { left = l, top = t; }
  void setSize(int w, int h) { width = w, height = h; }
};

// The point given to hit tests and object factories.
struct Gpp_HitPoint {
  double bar = 0;             // fractional bar index under x
  double value = 0;           // value under y in the object's pane (raw y with an own scale; 0 without a pane)
  double barTolerance = 0;    // 4 pixels in bars
  double valueTolerance = 0;  // 4 pixels in values, positive; 0 without a pane
  int x = 0;
  int y = 0;
};

struct Gpp_DragInfo {
  int startX = 0, startY = 0;  // where the button went down
  int lastX = 0, lastY = 0;    // the previous mouse position
  int x = 0, y = 0;            // the current position
  double bar = 0;              // the current x on the time ruler under the start point
  double value = 0;            // the current y in the pane under the start point
  bool xReversed = false;      // the horizontal movement has just turned
  bool yReversed = false;
};

// A line's look: GDI pen style, width in pixels, colour.
struct Gpp_Pen {
  std::int32_t style = 0;
  std::int32_t width = 0;
  platform::gdi::COLORREF color = 0;

  Gpp_Pen() = default;
  Gpp_Pen(std::int32_t s, std::int32_t w, platform::gdi::COLORREF c) : style(s), width(w), color(c) {}
  bool operator==(const Gpp_Pen&) const = default;
  void set(std::int32_t s, std::int32_t w, platform::gdi::COLORREF c) { style = s, width = w, color = c; }
  // Children "Style", "Width", "Color".
  void writeXml(XML_Parser::Writer& writer) const;
  void readXml(const XML_Parser::Tag* element);
};

class Gpp_GraphElement {
 public:
  virtual ~Gpp_GraphElement() = default;
  virtual bool hitTest(const Gpp_HitPoint& point) { return false; }
  virtual bool editProperties(EL_RunState* runState) = 0;
  virtual std::string tooltipText() { return {}; }
  virtual Gpp_Cursor cursor() { return kCursorArrow; }
  virtual Gpp_Cursor copyCursor() { return cursor(); }
  virtual Gpp_Cursor dragCursor() { return cursor(); }
  virtual bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) { return false; }
  virtual void beginDrag(const Gpp_DragInfo& info) {}
  virtual bool endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) { return false; }
  virtual bool isSelectable() { return false; }
  virtual void saveXML(XML_Parser::Writer& writer) {}
};

class Gpp_RectElement : public Gpp_GraphElement {
 public:
  bool hitTest(const Gpp_HitPoint& p) override { return m_strip.contains(p.x, p.y); }
  const Gpp_Rect& strip() const { return m_strip; }
  Gpp_Rect& strip() { return m_strip; }

 protected:
  Gpp_Rect m_strip;
};

class Gpp_GraphObject : public Gpp_GraphElement {
 public:
  explicit Gpp_GraphObject(Gpp_Graph* graph) : m_graph(graph) {}
  // A copy shares pane, graph and layer; it starts unselected and unowned.
  Gpp_GraphObject(const Gpp_GraphObject& other) : m_pane(other.m_pane), m_graph(other.m_graph), m_layer(other.m_layer) {}
  Gpp_GraphObject& operator=(const Gpp_GraphObject&) = delete;
  // Tells the owner first.
  ~Gpp_GraphObject() override;

  bool isSelectable() override { return true; }

  virtual void onDependentDestroyed(Gpp_GraphObject* object) {}
  virtual Gpp_Interval barRange() { return {}; }
  virtual Gpp_Interval valueRange(const Gpp_Interval& visibleBars) { return {}; }
  virtual void draw(Gpp_DrawingContext& dc) = 0;
  virtual void onDataUpdate(EL_RunState* runState) = 0;
  virtual void onDataReload(EL_RunState* runState) = 0;
  virtual void onDataReset() {}
  virtual void select() { m_selected = true; }
  virtual void deselect() { m_selected = false; }
  virtual void onRemoved() {}
  virtual void moveLeft(double amount) {}
  virtual void moveRight(double amount) {}
  virtual void moveUp(double amount) {}
  virtual void moveDown(double amount) {}
  virtual std::unique_ptr<Gpp_GraphObject> clone() { return nullptr; }
  virtual bool isDeletable() { return true; }
  virtual std::int32_t classId() { return 0; }
  virtual bool hasOwnScale() { return false; }
  virtual std::string displayName() = 0;
  virtual std::string descriptionText() { return {}; }
  virtual std::string firstTimeText() { return {}; }
  virtual std::string lastTimeText() { return {}; }
  virtual std::string instrumentName() { return {}; }

  PriceRuler* pane() const { return m_pane; }
  void setPane(PriceRuler* pane) { m_pane = pane; }
  Gpp_Graph* graph() const { return m_graph; }
  Gpp_GraphObject* owner() const { return m_owner; }
  void setOwner(Gpp_GraphObject* owner) { m_owner = owner; }
  bool isDependent() const { return m_owner != nullptr; }
  bool isSelected() const { return m_selected; }
  int layer() const { return m_layer; }
  void setLayer(int layer) { m_layer = layer; }

 protected:
  PriceRuler* m_pane = nullptr;
  Gpp_Graph* m_graph;
  Gpp_GraphObject* m_owner = nullptr;
  bool m_selected = false;
  int m_layer = 0;
};

class Gpp_SystemObject : public Gpp_GraphObject {
 public:
  using Gpp_GraphObject::Gpp_GraphObject;
  // The menu text and a line break.
  std::string tooltipText() override { return menuText() + "\n"; }
  // One element named by classKey with "class" and "pane" (the pane's
  // position 1..n, 0 for none), then writeAttributes. Nothing for a
  // dependent object.
  void saveXML(XML_Parser::Writer& writer) override;

  virtual std::string menuText() { return {}; }
  virtual std::string classKey() = 0;
  virtual void writeAttributes(XML_Parser::Writer& writer) = 0;
};

class Gpp_InstrumentObject : public Gpp_SystemObject {
 public:
  Gpp_InstrumentObject(Gpp_Graph* graph, std::int32_t instrument) : Gpp_SystemObject(graph), m_instrument(instrument) {}
  // Reads the child "instrument" (0 when missing).
  Gpp_InstrumentObject(Gpp_Graph* graph, const XML_Parser::Tag* element);

  // Only on a chart of the object's instrument (0: any instrument).
  bool hitTest(const Gpp_HitPoint& point) override;
  Gpp_Interval valueRange(const Gpp_Interval& visibleBars) override;
  void draw(Gpp_DrawingContext& dc) override;
  std::string instrumentName() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  virtual Gpp_Interval valueRangeImpl(const Gpp_Interval& visibleBars) = 0;
  virtual bool hitTestImpl(const Gpp_HitPoint& point) = 0;
  virtual void drawImpl(Gpp_DrawingContext& dc) = 0;

  std::int32_t instrument() const { return m_instrument; }
  bool matchesChart() const;

 protected:
  std::int32_t m_instrument;
};

class Gpp_ChartObject : public Gpp_InstrumentObject {
 public:
  Gpp_ChartObject(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t instrument);
  // Reads "instrument" and the "Pen" child.
  Gpp_ChartObject(Gpp_Graph* graph, const XML_Parser::Tag* element);
  Gpp_ChartObject(const Gpp_ChartObject& other);

  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  void beginDrag(const Gpp_DragInfo&) override { m_dragState = 0; }
  // "instrument", then "Pen".
  void writeAttributes(XML_Parser::Writer& writer) override;

  const Gpp_Pen& pen() const { return m_pen; }
  void setPen(const Gpp_Pen& pen) { m_pen = pen; }

 protected:
  Gpp_Pen m_pen;
  std::uint8_t m_dragState = 0;
};
